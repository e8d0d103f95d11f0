#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quillet needs,
# or the packages given as arguments.
# Does nothing (and needs no network) when all of them are already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build
  # Qt Core/Network
  qt6-base-dev qt6-qpa-plugins
  nlohmann-json3-dev
  # QR codes and bar codes drawn as a real printer draws them
  libzint-dev
  # the system printer listing: the CUPS destinations
  libcups2-dev
  # the window: Qt Quick and every QML module it imports (they do not
  # depend on each other, so each one is listed)
  qt6-declarative-dev qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtqml
  qt6-5compat-dev qml6-module-qt5compat-graphicaleffects
  # fonts: icons, Azerbaijani letters and the receipt font (built into the
  # program), the banknote emoji
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-noto-color-emoji
  # the .deb (scripts/linux/package.sh): cpack's dependency list
  dpkg-dev
  # benchmarks and fuzzing
  libbenchmark-dev hyperfine clang-14 libclang-rt-14-dev
  # reading printed QR codes and bar codes back in the tests
  zbar-tools
)

# Given packages, installs those instead (as the cross builds' scripts do).
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
