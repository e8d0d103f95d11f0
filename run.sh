#!/usr/bin/env bash
# Installs what is missing, builds Quillet in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF
cmake --build build/release --target quillet
exec ./build/release/src/app/quillet "$@"
