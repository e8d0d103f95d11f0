#!/usr/bin/env bash
# Installs what is missing, builds Quillet in Release and starts it. Without a
# display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it starts headless.
set -euo pipefail
cd "$(dirname "$0")"
# Set-up and build talk on standard error: in headless mode standard output
# carries nothing but the JSON lines of the prints.
{
    ./scripts/setup-debian.sh
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF
    cmake --build build/release --target quillet
} >&2

args=("$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]] \
    && [[ "${1:-}" != decode ]] && ! printf '%s\n' "$@" | grep -qxE -- '--headless|--help|-h|--version'; then
    echo "run.sh: no display found; starting Quillet headless (--headless)" >&2
    args=(--headless "$@")
fi
exec ./build/release/src/app/quillet "${args[@]}"
