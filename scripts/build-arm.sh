#!/usr/bin/env bash
# Cross-builds the Linux aarch64 plug-ins (VST3, LV2, Standalone) and
# gallivant-render on upstream JUCE 7.0.11, the JUCE of the x86-64 release, and
# the tests that run under qemu-aarch64 (engine tests, the probe host, JUCE's
# VST3/LV2 hosting).
#   scripts/build-arm.sh [BUILD_DIR]      (default: build-arm)
# Environment: JOBS (default 2); GALLIVANT_ARM_JUCE_SOURCE, a JUCE 7.0.11
# source tree (default: the archive scripts/juce-upstream.sh unpacks);
# GALLIVANT_ARM_TESTS=0 to build what ships only.
# Exit status 3 when there is no JUCE source tree to build on.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-arm}"
jobs="${JOBS:-2}"

juce="${GALLIVANT_ARM_JUCE_SOURCE:-}"
if [[ -z "$juce" ]] && ! juce="$(bash "$root/scripts/juce-upstream.sh" 7.0.11)"; then
    echo "build-arm: no JUCE 7.0.11 source tree; set GALLIVANT_ARM_JUCE_SOURCE to a clone at tag 7.0.11" >&2
    exit 3
fi

bash "$root/scripts/deps-arm.sh"

tests=ON
[[ "${GALLIVANT_ARM_TESTS:-1}" == 0 ]] && tests=OFF

export GALLIVANT_ARM_JUCE_SOURCE="$juce"
cmake --preset arm -S "$root" -B "$build" -DGALLIVANT_BUILD_TESTS="$tests"
targets=(Gallivant_VST3 Gallivant_LV2 Gallivant_Standalone gallivant-render)
# The CLAP too when the CLAP module is given (GALLIVANT_CLAP_SOURCE).
if cmake --build "$build" --target help | grep '^Gallivant_CLAP:' > /dev/null; then targets+=(Gallivant_CLAP); fi
[[ "$tests" == ON ]] && targets=(all)
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

for format in VST3 LV2; do
    echo "build-arm: $(find "$build" -maxdepth 5 -type d -path "*/$format/*.${format,,}" -prune | head -n1)"
done
