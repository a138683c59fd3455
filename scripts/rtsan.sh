#!/usr/bin/env bash
# The realtime-safety test in its own clang build (CMakePresets.json, "rtsan"):
# every target is compiled with -fsanitize=realtime, which turns on
# [[clang::nonblocking]] for processBlock.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset rtsan
cmake --build --preset rtsan -j "${JOBS:-$(nproc)}"
ctest --preset rtsan
