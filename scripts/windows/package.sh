#!/usr/bin/env bash
# Makes build/windows/quillet-<version>-windows-x64.zip: quillet.exe with the
# DLLs, Qt plugins and QML modules it loads, runnable on a Windows machine
# with nothing installed. Builds the program first (as test.sh does).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/build.sh
cmake --build build/windows --target quillet

version=$(sed -n 's/^project(Quillet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=quillet-$version-windows-x64
out=build/windows/$name
rm -rf "$out" "$out.zip"
mkdir -p "$out/plugins/platforms" "$out/plugins/styles" "$out/qml" "$out/licences"
cp build/windows/src/app/quillet.exe "$out/"
x86_64-w64-mingw32-strip "$out/quillet.exe"
for dll in Core Gui Network Widgets OpenGL Qml QmlModels QmlWorkerScript Quick QuickControls2 \
           QuickControls2Impl QuickTemplates2 QuickLayouts Core5Compat ShaderTools; do
  cp "$qt_mingw/bin/Qt6$dll.dll" "$out/"
done
cp "$zint_mingw/bin/libzint.dll" "$out/"
cp "$mingw_runtime/libstdc++-6.dll" "$mingw_runtime/libgcc_s_seh-1.dll" "$out/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$out/"
# offscreen: the headless mode and render draw without a display.
cp "$qt_mingw/plugins/platforms/qwindows.dll" "$qt_mingw/plugins/platforms/qoffscreen.dll" "$out/plugins/platforms/"
cp "$qt_mingw/plugins/styles/qwindowsvistastyle.dll" "$out/plugins/styles/"
# The QML modules the window imports, and those they import in turn.
for module in QtQml QtQuick Qt5Compat; do
  cp -r "$qt_mingw/qml/$module" "$out/qml/"
done
cat > "$out/qt.conf" <<'CONF'
[Paths]
Prefix = .
Plugins = plugins
QmlImports = qml
CONF
cp resources/fonts/*LICENCE*.txt resources/fonts/Apache-2.0.txt resources/fonts/README.md "$out/licences/"
(cd build/windows && zip -qr "$name.zip" "$name")
echo "package.sh: build/windows/$name.zip"
