#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 (and the probe host) with mingw-w64.
#   scripts/build-windows.sh [BUILD_DIR]     (default: build-win)
# Environment: JOBS (default 2), JUCE_DIR (default: Debian's JUCE config),
# GALLIVANT_DEPS_CACHE (see cmake/windows/build-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
jobs="${JOBS:-2}"

if [[ -z "${JUCE_DIR:-}" ]]; then
    # The toolchain file limits package search to the Windows root, which
    # hides the (platform-neutral) JUCE config Debian installs.
    JUCE_DIR="$(ls -d /usr/lib/*/cmake/JUCE-* 2>/dev/null | sort -V | tail -n1)"
fi
[[ -f "$JUCE_DIR/JUCEConfig.cmake" ]] || { echo "build-windows: no JUCEConfig.cmake (install juce-modules-source or set JUCE_DIR)" >&2; exit 1; }

deps="$(bash "$root/cmake/windows/build-deps.sh" | tail -n1)"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the checkout, so a clone in another folder (as in CI)
    # still hits the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$JUCE_DIR" \
    -DGALLIVANT_MINGW_DEPS_PREFIX="$deps" \
    -DGALLIVANT_BUILD_TESTS=OFF \
    -DGALLIVANT_BUILD_BENCH=OFF \
    "${launcher[@]}"
cmake --build "$build" --target Gallivant_VST3 vst3probe -j "$jobs"

bundle="$(find "$build" -maxdepth 5 -type d -path '*/VST3/*.vst3' -prune | head -n1)"
echo "build-windows: $bundle"
