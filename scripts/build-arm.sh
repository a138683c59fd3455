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

if [[ -z "${JUCE_DIR:-}" ]]; then
    # Debian installs JUCE's CMake files under the build machine's library
    # folder only; they and juceaide serve every target.
    JUCE_DIR="$(ls -d /usr/lib/*/cmake/JUCE-* 2>/dev/null | sort -V | tail -n1)"
fi
[[ -f "$JUCE_DIR/JUCEConfig.cmake" ]] || { echo "build-arm: no JUCEConfig.cmake (install juce-modules-source or set JUCE_DIR)" >&2; exit 1; }

tests=ON
[[ "${GALLIVANT_ARM_TESTS:-1}" == 0 ]] && tests=OFF

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$JUCE_DIR" \
    -DGALLIVANT_BUILD_TESTS="$tests" \
    -DGALLIVANT_BUILD_BENCH=OFF
targets=(Gallivant_VST3 Gallivant_LV2)
[[ "$tests" == ON ]] && targets=(all)
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

for format in VST3 LV2; do
    echo "build-arm: $(find "$build" -maxdepth 5 -type d -path "*/$format/*.${format,,}" -prune | head -n1)"
done
