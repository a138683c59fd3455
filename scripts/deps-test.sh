#!/usr/bin/env bash
# Installs what building needs plus everything the tests and measurements use
# (scripts/test.sh runs this first, so it works on a new machine on its own).
set -euo pipefail

TEST_PACKAGES=(
    ccache git python3
    libgtest-dev libgmock-dev libbenchmark-dev valgrind llvm
    xvfb xauth x11-utils xdotool lilv-utils fonts-opendin
    # the host-preset tests host the LV2 through lilv
    liblilv-dev
    clang-22 libclang-rt-22-dev
    ardour
    # the LV2 in Audacity, driven through its scripting module (tests/audacity),
    # in the programs that apply one to a file and in jalv's GTK 3 host (tests/lv2hosts)
    audacity lv2file ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-bad jalv jackd2
    # Windows cross-build (upstream JUCE compiles its own image libraries; the
    # archives are xz), run under wine; the installer is built with NSIS
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 xz-utils
    nsis
    # gallivant-render's format tests compare with an independent decoder
    flac vorbis-tools
    # the engine and the renderer on an x86-64 CPU without AVX (qemu-x86_64 -cpu Westmere)
    qemu-user
)

bash "$(dirname "$0")/deps.sh" "${TEST_PACKAGES[@]}"
