#!/usr/bin/env bash
# Cross-builds Quillet and its tests for Windows x86-64 (MinGW-w64, Qt 6.4.2
# of ../shared/toolchains/ or of QUILLET_QT_MINGW) and runs the whole suite
# under Wine, as ctest runs it natively.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/windows/setup.sh
source scripts/windows/toolchain.sh
source scripts/windows/widgets.sh

cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt_mingw/lib/cmake/mingw-w64-x86_64-posix.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_PREFIX_PATH="$qt_mingw;$zint_mingw;$json_mingw" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_loader" -DQUILLET_BUILD_BENCH=OFF
cmake --build build/windows

source scripts/windows/wine.sh
ctest --test-dir build/windows --output-on-failure --timeout 900 "$@"
