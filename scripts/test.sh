#!/usr/bin/env bash
# Builds everything once (Release) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j"$JOBS"

# GUI tests need a display; every test gets a private HOME from CTest.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j2
