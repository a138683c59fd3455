#!/usr/bin/env bash
# Runs every test: builds the Linux configuration (Release) and runs its CTest
# suite under a virtual X display, then the Windows cross-build, the Linux
# plug-in on upstream JUCE with the checks that depend on the JUCE release, the
# clang sanitizer configurations (realtime safety, undefined behaviour), the
# aarch64 cross-build under emulation, the rest of the suite on upstream JUCE,
# and last fuzzing with the thread sanitizer.
#
# On a cold compiler cache every configuration compiles the framework once
# more, so each optional step starts only while the run is inside its budget
# (below) and prints NOT RUN otherwise; with a warm cache all of them run. The
# order is the order of importance when a cold run has to leave some out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="$ROOT/build" # the release preset's folder
JOBS="$(nproc)"
START=$SECONDS
UPSTREAM_DEADLINE="${GALLIVANT_UPSTREAM_DEADLINE:-1800}"   # Windows on 7.0.9, Linux on 7.0.11
SANITIZER_DEADLINE="${GALLIVANT_SANITIZER_DEADLINE:-2400}" # realtime, undefined behaviour
ARM_DEADLINE="${GALLIVANT_ARM_DEADLINE:-2100}"             # aarch64 cross-build and emulated tests
REST_DEADLINE="${GALLIVANT_UPSTREAM_REST_DEADLINE:-2160}"  # the rest of the suite on 7.0.11
FUZZ_DEADLINE="${GALLIVANT_FUZZ_DEADLINE:-2000}"           # libFuzzer and the thread sanitizer

step() { echo; echo "=== $* ($((SECONDS - START)) s)"; }
inBudget() { (( SECONDS - START < $1 )); }

step "Packages for building and testing"
bash scripts/deps-test.sh

# The CLAP module (CMake reads the variable); only a missing archive leaves the CLAP out.
CLAP_SOURCE="${GALLIVANT_CLAP_SOURCE:-}"
if [[ -z "$CLAP_SOURCE" ]]; then
    status=0
    CLAP_SOURCE="$(bash scripts/clap-module.sh)" || status=$?
    case "$status" in
        0) ;;
        3) echo "CLAP SKIPPED: no module archive (see scripts/clap-module.sh)" ;;
        *) exit "$status" ;;
    esac
fi

step "Linux build"
GALLIVANT_CLAP_SOURCE="$CLAP_SOURCE" cmake --preset release
cmake --build --preset release -j "$JOBS"

step "CTest"
# GUI tests need a display large enough for the Standalone window. The Windows
# checks run in the upstream tree, the aarch64 comparison after its build.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j2 -LE '^(windows|arm)$'

# The Windows VST3 is built on upstream JUCE 7.0.9 and checked against the
# Linux build on upstream JUCE 7.0.11, whose wrapper shows hosts the same classes.
export GALLIVANT_REQUIRE_WINDOWS=0
if inBudget "$UPSTREAM_DEADLINE"; then
    step "Windows cross-build (JUCE 7.0.9)"
    status=0
    JOBS="$JOBS" bash scripts/build-windows.sh "$ROOT/build-win" || status=$?
    if ((status == 3)); then
        step "Windows cross-build SKIPPED: no JUCE 7.0.9 source tree"
    elif ((status != 0)); then
        exit "$status"
    else
        GALLIVANT_REQUIRE_WINDOWS=1
    fi
else
    step "Windows cross-build NOT RUN: past ${UPSTREAM_DEADLINE} s of this run"
fi

if inBudget "$UPSTREAM_DEADLINE"; then
    step "Linux build on upstream JUCE 7.0.11: release-dependent checks"
    GALLIVANT_WINDOWS_BUILD_DIR="$ROOT/build-win" JOBS="$JOBS" bash scripts/test-upstream.sh first
else
    step "Linux build on upstream JUCE 7.0.11 NOT RUN: past ${UPSTREAM_DEADLINE} s of this run"
fi

if ((GALLIVANT_REQUIRE_WINDOWS)); then
    step "Windows installer"
    bash scripts/build-installer.sh "$ROOT/build-win"
else
    step "Windows installer SKIPPED: no Windows build"
fi

for suite in rtsan ubsan; do
    if inBudget "$SANITIZER_DEADLINE"; then
        step "Sanitizer suite: $suite"
        bash "scripts/$suite.sh"
    else
        step "Sanitizer suite $suite NOT RUN: past ${SANITIZER_DEADLINE} s of this run"
    fi
done

# --- Linux aarch64: cross-build, tests under qemu-aarch64 -------------------
if inBudget "$ARM_DEADLINE"; then
    step "Linux aarch64 cross-build"
    ARM_START=$SECONDS
    JOBS="$JOBS" bash scripts/build-arm.sh "$ROOT/build-arm"
    step "Linux aarch64 tests under qemu-aarch64 (built in $((SECONDS - ARM_START)) s)"
    ARM_TESTS_START=$SECONDS
    ctest --test-dir "$ROOT/build-arm" --output-on-failure -j2
    # The renders of the aarch64 VST3 against this machine's.
    GALLIVANT_REQUIRE_ARM=1 ctest --test-dir "$BUILD" --output-on-failure -L '^arm$'
    echo "aarch64: build $((ARM_TESTS_START - ARM_START)) s, emulated tests $((SECONDS - ARM_TESTS_START)) s"
else
    step "Linux aarch64 suite NOT RUN: past ${ARM_DEADLINE} s of this run"
fi
# --- end of Linux aarch64 ---------------------------------------------------

step "Linux build on upstream JUCE 7.0.11: the rest of the suite"
GALLIVANT_RUN_ELAPSED=$((SECONDS - START)) GALLIVANT_UPSTREAM_REST_DEADLINE="$REST_DEADLINE" JOBS="$JOBS" \
    bash scripts/test-upstream.sh rest

if inBudget "$FUZZ_DEADLINE"; then
    step "Sanitizer suite: fuzz"
    bash scripts/fuzz.sh
else
    step "Sanitizer suite fuzz NOT RUN: past ${FUZZ_DEADLINE} s of this run"
fi
step "Done"
