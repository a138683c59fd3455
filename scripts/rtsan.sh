#!/usr/bin/env bash
# Builds the realtime-safety test with clang's realtime sanitizer in its own
# folder (build-rtsan) and runs it. Every target there is compiled with
# -fsanitize=realtime, which turns on [[clang::nonblocking]] for processBlock.
# Debian's JUCE 7.0.5 has a constructor template (AudioPluginInstance) that
# clang 22 rejects before it is ever used; delayed template parsing lets it be.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_RTSAN_BUILD_DIR:-$ROOT/build-rtsan}"
CLANG_VERSION="${GALLIVANT_CLANG_VERSION:-22}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" \
    -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
    -DCMAKE_CXX_FLAGS="-fsanitize=realtime -fdelayed-template-parsing" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=realtime" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=realtime" \
    -DGALLIVANT_RTSAN=ON \
    -DGALLIVANT_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)" --target gallivant_rtsan_tests

ctest --test-dir "$BUILD" -L rtsan --output-on-failure
