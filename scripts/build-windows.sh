#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3, the CLAP and the AAX (and their hosts) with
# mingw-w64 on upstream JUCE 7.0.9, which compiles its own zlib, libpng and libjpeg.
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

# The AAX from the SDK's archive when there is one (scripts/aax-sdk.sh);
# without it the build has no AAX, and says so.
aax_sdk="" status=0
aax_sdk="$(bash "$root/scripts/aax-sdk.sh")" || status=$?
case "$status" in
    0) ;;
    3) echo "build-windows: AAX SKIPPED: no AAX SDK archive (see scripts/aax-sdk.sh)" >&2 ;;
    *) exit "$status" ;;
esac

# The configuration is the "windows" preset, in the folder asked for.
export GALLIVANT_WINDOWS_JUCE_SOURCE="$juce"
cd "$root"
cmake --preset windows -B "$build" -DGALLIVANT_AAX_SDK_PATH="$aax_sdk"
targets=(Gallivant_VST3 vst3probe)
# The AAX and its host when the SDK is there.
if [[ -n "$aax_sdk" ]]; then
    targets+=(Gallivant_AAX)
    if cmake --build "$build" --target help | grep '^aaxhost:' > /dev/null; then targets+=(aaxhost); fi
fi
# The CLAP and its host when the CLAP module is given (GALLIVANT_CLAP_SOURCE).
if cmake --build "$build" --target help | grep '^Gallivant_CLAP:' > /dev/null; then targets+=(Gallivant_CLAP claphost); fi
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

bundle="$(find "$build" -maxdepth 5 -type d -path '*/VST3/*.vst3' -prune | head -n1)"
echo "build-windows: $bundle"
