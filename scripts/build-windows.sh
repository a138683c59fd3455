#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 (and the probe host) with mingw-w64 on
# upstream JUCE 7.0.9, which compiles its own zlib, libpng and libjpeg.
#   scripts/build-windows.sh [BUILD_DIR]     (default: build-win)
# Environment: JOBS (default 2); GALLIVANT_WINDOWS_JUCE_SOURCE, a JUCE 7.0.9
# source tree (default: the archive scripts/juce-upstream.sh unpacks).
# Exit status 3 when there is no JUCE source tree to build on.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
jobs="${JOBS:-2}"

juce="${GALLIVANT_WINDOWS_JUCE_SOURCE:-}"
if [[ -z "$juce" ]] && ! juce="$(bash "$root/scripts/juce-upstream.sh" 7.0.9)"; then
    echo "build-windows: no JUCE 7.0.9 source tree; clone it (git clone --depth 1 --branch 7.0.9" \
         "https://github.com/juce-framework/JUCE.git) and set GALLIVANT_WINDOWS_JUCE_SOURCE to it" >&2
    exit 3
fi

# The configuration is the "windows" preset, in the folder asked for.
export GALLIVANT_WINDOWS_JUCE_SOURCE="$juce"
cd "$root"
cmake --preset windows -B "$build"
targets=(Gallivant_VST3 vst3probe)
# The CLAP and its host when the CLAP module is given (GALLIVANT_CLAP_SOURCE).
if cmake --build "$build" --target help | grep '^Gallivant_CLAP:' > /dev/null; then targets+=(Gallivant_CLAP claphost); fi
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

bundle="$(find "$build" -maxdepth 5 -type d -path '*/VST3/*.vst3' -prune | head -n1)"
echo "build-windows: $bundle"
