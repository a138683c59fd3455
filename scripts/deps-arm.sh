#!/usr/bin/env bash
# Installs what the Linux aarch64 cross-build and its emulated tests need: the
# cross compiler, user-mode qemu, SIMDe, and the arm64 -dev packages the build
# links (through multiarch, beside the build machine's own). Installs nothing
# when everything is there already.
#
# Not lilv-utils:arm64: it would replace the build machine's lv2ls/lv2info,
# which the native tests use (and which read an aarch64 bundle as well).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    g++-aarch64-linux-gnu qemu-user libsimde-dev pkg-config
    libc6-dev:arm64 libstdc++6:arm64
    # JUCE's modules as the plug-in uses them (no web view, no curl, no JACK);
    # upstream JUCE compiles its own image and compression code
    libasound2-dev:arm64 libfreetype-dev:arm64
    libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64
    libxcursor-dev:arm64 libxrender-dev:arm64 libxcomposite-dev:arm64
    # the emulated tests
    libgtest-dev:arm64
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
fi
$SUDO apt-get -o DPkg::Lock::Timeout=900 update
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
