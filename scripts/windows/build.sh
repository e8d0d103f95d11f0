# Sourced by the Windows scripts: installs what is missing, finds the
# toolchain (with Qt Widgets) and configures build/windows; the caller builds
# what it needs.
./scripts/windows/setup.sh
source scripts/windows/toolchain.sh
source scripts/windows/widgets.sh
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt_mingw/lib/cmake/mingw-w64-x86_64-posix.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_PREFIX_PATH="$qt_mingw;$zint_mingw;$json_mingw" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_loader" -DQUILLET_BUILD_BENCH=OFF
