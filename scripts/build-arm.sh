#!/usr/bin/env bash
# Cross-builds the Linux aarch64 VST3 and LV2, and the tests that run under
# qemu-aarch64 (engine tests, the probe host, JUCE's VST3/LV2 hosting).
#   scripts/build-arm.sh [BUILD_DIR]      (default: build-arm)
# Environment: JOBS (default 2), JUCE_DIR (default: Debian's JUCE config),
# GALLIVANT_ARM_TESTS=0 to build the two plug-ins only.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-arm}"
jobs="${JOBS:-2}"

bash "$root/scripts/deps-arm.sh"

tests=ON
[[ "${GALLIVANT_ARM_TESTS:-1}" == 0 ]] && tests=OFF
juce=()
[[ -n "${JUCE_DIR:-}" ]] && juce=(-DJUCE_DIR="$JUCE_DIR")

# The "arm" preset names the toolchain file, which finds Debian's JUCE itself.
cmake --preset arm -S "$root" -B "$build" -DGALLIVANT_BUILD_TESTS="$tests" "${juce[@]}"
targets=(Gallivant_VST3 Gallivant_LV2)
# The CLAP too when the CLAP module is given (GALLIVANT_CLAP_SOURCE).
if cmake --build "$build" --target help | grep '^Gallivant_CLAP:' > /dev/null; then targets+=(Gallivant_CLAP); fi
[[ "$tests" == ON ]] && targets=(all)
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

for format in VST3 LV2; do
    echo "build-arm: $(find "$build" -maxdepth 5 -type d -path "*/$format/*.${format,,}" -prune | head -n1)"
done
