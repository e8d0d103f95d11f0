# Sourced by the Windows scripts: where the cross toolchain is. QUILLET_QT_MINGW
# names a folder holding qt-6.4.2-mingw64/ and zint-2.11.1-mingw64/; without
# it, the tarballs in ../shared/toolchains/ are unpacked once into build/.
toolchain_root=${QUILLET_QT_MINGW:-$PWD/build/windows-toolchain}
if [ -z "${QUILLET_QT_MINGW:-}" ] && [ ! -d "$toolchain_root/qt-6.4.2-mingw64" ]; then
  tarballs=${QUILLET_TOOLCHAIN_TARBALLS:-$PWD/../shared/toolchains}
  for t in qt-6.4.2-mingw64 zint-2.11.1-mingw64; do
    [ -f "$tarballs/$t.tar.xz" ] || { echo "no $tarballs/$t.tar.xz: set QUILLET_QT_MINGW" >&2; exit 1; }
  done
  mkdir -p "$toolchain_root"
  tar -C "$toolchain_root" -xJf "$tarballs/qt-6.4.2-mingw64.tar.xz"
  tar -C "$toolchain_root" -xJf "$tarballs/zint-2.11.1-mingw64.tar.xz"
fi
qt_mingw=$toolchain_root/qt-6.4.2-mingw64
zint_mingw=$toolchain_root/zint-2.11.1-mingw64
# nlohmann-json is header-only: its headers and CMake package in a prefix of
# their own, as /usr/include would bring glibc's headers into MinGW builds.
json_mingw=$toolchain_root/nlohmann-json
if [ ! -f "$json_mingw/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  mkdir -p "$json_mingw/include" "$json_mingw/share/cmake"
  cp -r /usr/include/nlohmann "$json_mingw/include/"
  cp -r /usr/share/cmake/nlohmann_json "$json_mingw/share/cmake/"
fi
wine_loader=/usr/lib/wine/wine64
mingw_runtime=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
