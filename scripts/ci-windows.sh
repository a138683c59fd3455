#!/usr/bin/env bash
# CI for the Windows deliverable: cross-builds the VST3 and runs the checks
# labelled "windows" (binary checks, wine run against the Linux build).
#   scripts/ci-windows.sh LINUX_BUILD_DIR
# LINUX_BUILD_DIR is the Linux tree of this project on upstream JUCE 7.0.11,
# whose VST3 shows hosts what the Windows one (on 7.0.9) does (configured and
# built here as far as the checks need it); the Windows tree goes to build-win
# in the checkout unless WINDOWS_BUILD_DIR is set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build="${1:?usage: scripts/ci-windows.sh LINUX_BUILD_DIR}"
mkdir -p "$linux_build"
linux_build="$(cd "$linux_build" && pwd)"
win_build="${WINDOWS_BUILD_DIR:-$root/build-win}"
start=$SECONDS
# Cache entries keyed on paths relative to the checkout: each CI run is a
# fresh clone, possibly in another folder.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 ccache cmake ninja-build python3 xz-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS="${JOBS:-2}" bash "$root/scripts/build-windows.sh" "$win_build"
echo "ci-windows: built in $((SECONDS - start)) s"

# Point the Linux tree's checks at this Windows build and make them required;
# they run the Linux VST3, the probe host and the offline renderer.
juce="$(bash "$root/scripts/juce-upstream.sh" 7.0.11)"
cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALLIVANT_JUCE_SOURCE="$juce" \
    -DGALLIVANT_WINDOWS_BUILD_DIR="$win_build" >/dev/null
linux_targets=(Gallivant_VST3 vst3probe)
[[ -f "$root/tools/render/CMakeLists.txt" ]] && linux_targets+=(gallivant-render)
cmake --build "$linux_build" --target "${linux_targets[@]}" -j "${JOBS:-2}"
GALLIVANT_REQUIRE_WINDOWS=1 ctest --test-dir "$linux_build" -L windows --output-on-failure
echo "ci-windows: done in $((SECONDS - start)) s"
