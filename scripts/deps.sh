#!/usr/bin/env bash
# Installs the Debian packages that building and running the plug-in need
# (scripts/install.sh). Extra package names given as arguments are installed in
# the same step (scripts/deps-test.sh adds the test tools that way).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    zlib1g-dev libjpeg-dev libpng-dev
    # gallivant-render reads and writes FLAC and Ogg Vorbis with the system's codecs
    libflac-dev libvorbis-dev libogg-dev
    libsimde-dev  # the vector kernel on CPUs other than x86
    "$@"
)

# Installed for this machine's architecture (another one's copy, as a cross-build adds, does not count).
native="$(dpkg --print-architecture)"
missing=()
for package in "${PACKAGES[@]}"; do
    status="$(dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$package" 2>/dev/null || true)"
    if ! grep -Eq "^($native|all) ii" <<< "$status"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    echo "deps: all ${#PACKAGES[@]} packages are installed"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
