#!/usr/bin/env bash
# Configures and builds the Linux plug-in on upstream JUCE 7.0.11 in its own
# tree: what the Linux release ships, and the suite with the checks whose
# expectations depend on the JUCE release (the VST3 as hosts see it, the
# realtime host, the validators, the Windows and aarch64 builds compared with
# this one).
#   scripts/build-upstream.sh [BUILD_DIR] [TARGET...]   (default: build-juce-7.0.11, all targets)
# Environment: JOBS (default 2); GALLIVANT_WINDOWS_BUILD_DIR and
# GALLIVANT_ARM_BUILD_DIR, the cross-builds its tests compare (default
# build-win, build-arm). Exit status 3 when there is no JUCE 7.0.11 source.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${1:-$ROOT/build-juce-7.0.11}"
shift || true

if ! JUCE="$(bash scripts/juce-upstream.sh 7.0.11)"; then
    echo "build-upstream: no JUCE 7.0.11 archive (see scripts/juce-upstream.sh)" >&2
    exit 3
fi
# The AAX configuration tests run against the JUCE of the Windows deliverables.
JUCE_WINDOWS="$(bash scripts/juce-upstream.sh 7.0.9 2>/dev/null || true)"
# No benchmarks: the Debian build compiles them, and no test runs them.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALLIVANT_BUILD_BENCH=OFF \
    -DGALLIVANT_JUCE_SOURCE="$JUCE" \
    -DGALLIVANT_WINDOWS_BUILD_DIR="${GALLIVANT_WINDOWS_BUILD_DIR:-$ROOT/build-win}" \
    -DGALLIVANT_ARM_BUILD_DIR="${GALLIVANT_ARM_BUILD_DIR:-$ROOT/build-arm}" \
    -DGALLIVANT_AAX_JUCE_SOURCE="$JUCE_WINDOWS"
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$BUILD" -j "${JOBS:-2}" "${targets[@]}"
