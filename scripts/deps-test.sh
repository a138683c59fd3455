#!/usr/bin/env bash
# Installs what building needs plus everything the tests and measurements use
# (scripts/test.sh runs this first, so it works on a new machine on its own).
set -euo pipefail

TEST_PACKAGES=(
    ccache git python3
    libgtest-dev libgmock-dev libbenchmark-dev valgrind llvm
    xvfb xauth x11-utils xdotool lilv-utils fonts-opendin
    clang-22 libclang-rt-22-dev
    ardour
    # Windows cross-build and its dependencies' Debian sources, run under wine;
    # the installer is built with NSIS
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 dpkg-dev patch xz-utils
    nsis
    # gallivant-render's format tests compare with an independent decoder
    flac vorbis-tools
)

bash "$(dirname "$0")/deps.sh" "${TEST_PACKAGES[@]}"
