#!/usr/bin/env bash
# Builds build/package/quillet_<version>_<arch>.deb and checks it: the files a
# desktop needs are in it, its dependencies are named, and the program it
# holds starts (quillet --version) from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/setup-debian.sh
command -v dpkg-shlibdeps >/dev/null || { echo "package.sh: needs dpkg-dev (dpkg-shlibdeps)" >&2; exit 1; }
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCH=OFF
cmake --build build/package --target quillet
(cd build/package && cpack -G DEB)
deb=$(ls build/package/quillet_*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for wanted in ./usr/bin/quillet ./usr/share/applications/quillet.desktop \
    ./usr/share/icons/hicolor/256x256/apps/quillet.png ./usr/share/icons/hicolor/scalable/apps/quillet.svg \
    ./usr/share/doc/quillet/DejaVu-LICENCE.txt ./usr/share/doc/quillet/MaterialIcons-LICENCE.txt; do
    grep -qxF "$wanted" <<<"$contents" || { echo "package.sh: $deb lacks $wanted" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt6core6 libqt6quick6 libzint qml6-module-qtquick-controls; do
    grep -q "$wanted" <<<"$depends" || { echo "package.sh: $deb does not depend on $wanted" >&2; exit 1; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
version=$("$root/usr/bin/quillet" --version)
expected="quillet $(sed -n 's/^project(Quillet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ "$version" = "$expected" ] || { echo "package.sh: the package's program says '$version', not '$expected'" >&2; exit 1; }
echo "package.sh: $deb checked ($version)"
