#!/usr/bin/env bash
# Cross-builds Quillet and its tests for Windows x86-64 (MinGW-w64, Qt 6.4.2
# of ../shared/toolchains/ or of QUILLET_QT_MINGW) and runs the whole suite
# under Wine, as ctest runs it natively.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/build.sh
cmake --build build/windows

source scripts/windows/wine.sh
ctest --test-dir build/windows --output-on-failure --timeout 900 "$@"
