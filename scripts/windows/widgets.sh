# Sourced by the Windows scripts after toolchain.sh: the Qt of the toolchain
# in ../shared/toolchains/ has no Qt Widgets, which Quillet's save dialogs
# use (QFileDialog: Windows' own dialog). Builds that module once from
# Debian's source of the same Qt (qt6-base 6.4.2, fetched from Debian's
# archive) with the toolchain's configure line plus Widgets, and installs it
# into the unpacked toolchain, beside the Core and Gui it was made to match.
if [ ! -f "$qt_mingw/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
  work=$PWD/build/windows-qtbase
  mkdir -p "$work/apt/lists/partial" "$work/src"
  if [ ! -d "$work/src/qtbase-everywhere-src-6.4.2" ]; then
    cat > "$work/apt/debian-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt"
                 -o "Dir::State::Lists=$work/apt/lists")
    apt-get "${apt_private[@]}" update >&2
    (cd "$work/src" && apt-get "${apt_private[@]}" source --download-only qt6-base=6.4.2+dfsg-10 >&2)
    tar -C "$work/src" -xJf "$work/src/qt6-base_6.4.2+dfsg.orig.tar.xz"
  fi
  cat > "$work/mingw.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
  mkdir -p "$work/build"
  (cd "$work/build" && "$work/src/qtbase-everywhere-src-6.4.2/configure" \
      -release -prefix "$qt_mingw" -xplatform win32-g++ -qt-host-path /usr \
      -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
      -no-sql-sqlite -no-feature-sql -no-feature-tabletevent \
      -no-dbus -no-feature-printsupport -no-feature-concurrent -no-feature-xml \
      -nomake examples -nomake tests \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
  cmake --build "$work/build" --target Widgets QWindowsVistaStylePlugin >&2
  cmake --install "$work/build/src/widgets" >&2
  cmake --install "$work/build/src/plugins/styles/windowsvista" >&2
  x86_64-w64-mingw32-strip --strip-debug "$qt_mingw/bin/Qt6Widgets.dll" "$qt_mingw/plugins/styles/"*.dll
fi
