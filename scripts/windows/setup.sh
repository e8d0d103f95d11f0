#!/usr/bin/env bash
# Installs the Debian packages a Windows cross build and its test run under
# Wine need: MinGW-w64 with POSIX threads, Wine, and the host's Qt tools
# (moc, rcc, qmlcachegen, qsb) that the cross build runs.
set -euo pipefail
exec "$(dirname "$0")/../setup-debian.sh" \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine \
  qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-shadertools-dev \
  cmake ninja-build nlohmann-json3-dev xz-utils zip \
  xvfb x11-apps # trying the packaged program as a user: a display for its window
