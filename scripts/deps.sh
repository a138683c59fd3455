#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    # build
    build-essential cmake ninja-build pkg-config ccache git python3 patch xz-utils
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.0-dev
    zlib1g-dev libjpeg-dev libpng-dev
    # tests and measurements
    libgtest-dev libgmock-dev libbenchmark-dev valgrind llvm
    xvfb xauth x11-utils xdotool lilv-utils
    clang-22 libclang-rt-22-dev
    ardour
    # Windows cross-build, run under wine
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 dpkg-dev
    # fonts and pictures
    fonts-opendin
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
