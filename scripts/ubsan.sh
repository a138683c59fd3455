#!/usr/bin/env bash
# Builds the framework-free engine tests with clang's undefined-behaviour sanitizer, including
# float-cast-overflow (not part of -fsanitize=undefined), and runs them: no float reaches an
# integer conversion out of range, at any input level or parameter value.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_UBSAN_BUILD_DIR:-$ROOT/build-ubsan}"
CLANG_VERSION="${GALLIVANT_CLANG_VERSION:-22}"
FLAGS="-fsanitize=undefined,float-cast-overflow -fno-sanitize-recover=all -fdelayed-template-parsing"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" \
    -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=undefined,float-cast-overflow" \
    -DGALLIVANT_BUILD_BENCH=OFF
TARGETS=(gallivant_engine_fast_tests gallivant_engine_chain_tests gallivant_engine_stage_tests)
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in "${TARGETS[@]}"; do
    binary="$(find "$BUILD/tests" -type f -name "$target" -perm -u+x | head -n 1)"
    echo "--- $target under UBSan"
    "$binary" --gtest_brief=1 || status=1
done
exit $status
