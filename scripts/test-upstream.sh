#!/usr/bin/env bash
# Builds and tests the Linux plug-in on upstream JUCE 7.0.11 in its own tree
# (build-juce-7.0.11). The checks that depend on the JUCE release come first:
# the VST3 and LV2 seen by the host tests, the realtime host, the validators
# and the Windows build (on 7.0.9, from scripts/build-windows.sh) compared with
# this one: phase "first". Phase "rest" builds and runs the rest of the suite
# while the run stays inside its budget.
#   scripts/test-upstream.sh first|rest
# Environment: GALLIVANT_UPSTREAM_BUILD_DIR, GALLIVANT_WINDOWS_BUILD_DIR (the
# Windows build to compare, default build-win; GALLIVANT_REQUIRE_WINDOWS=1
# makes its checks fail rather than skip when it is missing),
# GALLIVANT_UPSTREAM_REST_DEADLINE (default 2700: past that many seconds of
# the whole run, the rest of the suite is not started), GALLIVANT_RUN_ELAPSED (seconds the caller had used).
# Prints SKIPPED and succeeds when no JUCE 7.0.11 source is available.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_UPSTREAM_BUILD_DIR:-$ROOT/build-juce-7.0.11}"
WIN_BUILD="${GALLIVANT_WINDOWS_BUILD_DIR:-$ROOT/build-win}"
DEADLINE="${GALLIVANT_UPSTREAM_REST_DEADLINE:-2700}"
JOBS="${JOBS:-2}"
# SECONDS counts from this script's start; the caller's run started earlier.
elapsed() { echo $((SECONDS + ${GALLIVANT_RUN_ELAPSED:-0})); }

PHASE="${1:?usage: scripts/test-upstream.sh first|rest}"
if ! JUCE="$(bash scripts/juce-upstream.sh 7.0.11)"; then
    echo "upstream JUCE: SKIPPED: no JUCE 7.0.11 archive (see scripts/juce-upstream.sh)"
    exit 0
fi

FIRST_LABELS='^(host|rtsan|windows|validate)$'

if [[ "$PHASE" == rest ]]; then
    if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
        echo "upstream JUCE: rest of the suite NOT RUN: the first phase did not configure $BUILD"
        exit 0
    fi
    if (( $(elapsed) >= DEADLINE )); then
        echo "upstream JUCE: rest of the suite NOT RUN: past ${DEADLINE} s of this run"
        exit 0
    fi
    cmake --build "$BUILD" -j"$JOBS"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$BUILD" --output-on-failure -j2 -LE "$FIRST_LABELS"
    exit 0
fi

# The AAX configuration tests run against the JUCE of the Windows deliverables.
JUCE_WINDOWS="$(bash scripts/juce-upstream.sh 7.0.9 2>/dev/null || true)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGALLIVANT_JUCE_SOURCE="$JUCE" -DGALLIVANT_WINDOWS_BUILD_DIR="$WIN_BUILD" \
    -DGALLIVANT_AAX_JUCE_SOURCE="$JUCE_WINDOWS"

first=(Gallivant_VST3 Gallivant_LV2 gallivant_host_tests vst3probe gallivant-render gallivant_hostpreset_tests gallivant-lv2-offer)
cmake --build "$BUILD" -j"$JOBS" --target "${first[@]}" \
    $(cmake --build "$BUILD" --target help | grep -oE '^(gallivant_rtsan_host|gallivant_rtsan_clap_host|Gallivant_CLAP|claphost):' | tr -d : || true)

xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$BUILD" --output-on-failure -j2 -L "$FIRST_LABELS"

