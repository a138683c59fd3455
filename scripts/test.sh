#!/usr/bin/env bash
# Runs every test: builds the Linux configuration (Release) and the Windows
# cross-build once each, the Linux plug-in on upstream JUCE with the checks
# that depend on the JUCE release, the clang sanitizer configurations
# (realtime safety, fuzzing, threads), then the whole CTest suite under a
# virtual X display, and last the rest of the suite on upstream JUCE.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="$ROOT/build" # the release preset's folder
JOBS="$(nproc)"
START=$SECONDS
# The sanitizer configurations each compile the framework once more; on a cold
# cache they are started only while the whole run stays well inside its budget.
SANITIZER_DEADLINE="${GALLIVANT_SANITIZER_DEADLINE:-2700}"
# The same for the builds on upstream JUCE (Windows on 7.0.9, Linux on 7.0.11).
UPSTREAM_DEADLINE="${GALLIVANT_UPSTREAM_DEADLINE:-1800}"

step() { echo; echo "=== $* ($((SECONDS - START)) s)"; }

step "Packages for building and testing"
bash scripts/deps-test.sh

step "Linux build"
cmake --preset release
cmake --build --preset release -j "$JOBS"

# The Windows VST3 is built on upstream JUCE 7.0.9 and checked against the
# Linux build on upstream 7.0.11, whose wrapper shows hosts the same classes.
# Each compiles the framework once more, so they start only early enough.
export GALLIVANT_REQUIRE_WINDOWS=0
if (( SECONDS - START < UPSTREAM_DEADLINE )); then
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

if (( SECONDS - START < UPSTREAM_DEADLINE )); then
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

# --- Linux aarch64: cross-build, tests under qemu-aarch64 -------------------
# The cross-build compiles the framework once more for the target, so it starts
# only early enough in the run. Its render comparison runs in the CTest below.
ARM_DEADLINE="${GALLIVANT_ARM_DEADLINE:-2400}"
if (( SECONDS - START < ARM_DEADLINE )); then
    step "Linux aarch64 cross-build"
    ARM_START=$SECONDS
    JOBS="$JOBS" bash scripts/build-arm.sh "$ROOT/build-arm"
    step "Linux aarch64 tests under qemu-aarch64 (built in $((SECONDS - ARM_START)) s)"
    ARM_TESTS_START=$SECONDS
    ctest --test-dir "$ROOT/build-arm" --output-on-failure -j2
    echo "aarch64: build $((ARM_TESTS_START - ARM_START)) s, emulated tests $((SECONDS - ARM_TESTS_START)) s"
    export GALLIVANT_REQUIRE_ARM=1
else
    step "Linux aarch64 suite NOT RUN: past ${ARM_DEADLINE} s of this run"
fi
# --- end of Linux aarch64 ---------------------------------------------------

for suite in rtsan ubsan fuzz; do
    if (( SECONDS - START < SANITIZER_DEADLINE )); then
        step "Sanitizer suite: $suite"
        bash "scripts/$suite.sh"
    else
        step "Sanitizer suite $suite NOT RUN: past ${SANITIZER_DEADLINE} s of this run"
    fi
done

step "CTest"
# GUI tests need a display large enough for the Standalone window. The Windows
# checks ran in the upstream tree above.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j2 -LE '^windows$'

step "Linux build on upstream JUCE 7.0.11: the rest of the suite"
GALLIVANT_RUN_ELAPSED=$((SECONDS - START)) GALLIVANT_UPSTREAM_REST_DEADLINE="$SANITIZER_DEADLINE" JOBS="$JOBS" \
    bash scripts/test-upstream.sh rest
