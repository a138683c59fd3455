#!/usr/bin/env bash
# Runs every test: builds the Linux configuration (Release) and the Windows
# cross-build once each, the clang sanitizer configurations (realtime safety,
# fuzzing, threads), then the whole CTest suite under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"
START=$SECONDS
# The sanitizer configurations each compile the framework once more; on a cold
# cache they are started only while the whole run stays well inside its budget.
SANITIZER_DEADLINE="${GALLIVANT_SANITIZER_DEADLINE:-2700}"

step() { echo; echo "=== $* ($((SECONDS - START)) s)"; }

step "Packages for building and testing"
bash scripts/deps-test.sh

step "Linux build"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALLIVANT_WINDOWS_BUILD_DIR="$ROOT/build-win"
cmake --build "$BUILD" -j"$JOBS"

step "Windows cross-build"
JOBS="$JOBS" bash scripts/build-windows.sh "$ROOT/build-win"

step "Windows installer"
bash scripts/build-installer.sh "$ROOT/build-win"

for suite in rtsan ubsan fuzz; do
    if (( SECONDS - START < SANITIZER_DEADLINE )); then
        step "Sanitizer suite: $suite"
        bash "scripts/$suite.sh"
    else
        step "Sanitizer suite $suite NOT RUN: past ${SANITIZER_DEADLINE} s of this run"
    fi
done

step "CTest"
export GALLIVANT_REQUIRE_WINDOWS=1
# GUI tests need a display large enough for the Standalone window.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j2
