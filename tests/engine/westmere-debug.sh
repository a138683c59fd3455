#!/usr/bin/env bash
# The engine tests and the renderer built for Debug, run on an x86-64 CPU without AVX
# (qemu-x86_64 -cpu Westmere). Unoptimised code emits the inline functions that optimised code
# inlines, so this is where an AVX copy of a shared function would show: no illegal
# instruction, and the recorded samples. Only these programs are built.
#   tests/engine/westmere-debug.sh [BUILD_DIR]   (default: build-debug)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-debug}"
command -v qemu-x86_64 >/dev/null || { echo "qemu-x86_64 is missing (scripts/deps-test.sh installs qemu-user)"; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGALLIVANT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target gallivant-render \
    gallivant_engine_reference_tests gallivant_engine_stage_tests gallivant_engine_chain_tests gallivant_engine_fast_tests
ctest --test-dir "$build" -L '^westmere$' --output-on-failure -j "${JOBS:-$(nproc)}"
