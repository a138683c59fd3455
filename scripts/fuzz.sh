#!/usr/bin/env bash
# Sanitizer builds with clang 22, each in its own build folder:
#  - libFuzzer targets (address + undefined) for the state blob and preset files,
#    seeded with real blobs and the factory presets, each run for a bounded time;
#  - the preset-path thread test under ThreadSanitizer.
# Any crash, leak, timeout or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
FUZZ_BUILD="${GALLIVANT_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
TSAN_BUILD="${GALLIVANT_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
FUZZ_SECONDS="${GALLIVANT_FUZZ_SECONDS:-60}"
JOBS="$(nproc)"

CLANG_OPTIONS=(
    -G Ninja
    -DCMAKE_C_COMPILER=clang-22
    -DCMAKE_CXX_COMPILER=clang++-22
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
    -DGALLIVANT_BUILD_BENCH=OFF
)

# Debian's JUCE 7.0.5 headers hold a template constructor that clang 22 rejects
# when it checks template bodies eagerly.
CLANG_FLAGS="-fdelayed-template-parsing -fno-omit-frame-pointer"

# --- fuzzing ---------------------------------------------------------------
FUZZ_FLAGS="$CLANG_FLAGS -fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all"
cmake -S "$ROOT" -B "$FUZZ_BUILD" "${CLANG_OPTIONS[@]}" \
    -DGALLIVANT_FUZZ=ON \
    "-DCMAKE_C_FLAGS=$FUZZ_FLAGS" "-DCMAKE_CXX_FLAGS=$FUZZ_FLAGS"
cmake --build "$FUZZ_BUILD" -j"$JOBS" --target gallivant_fuzz_state gallivant_fuzz_preset gallivant_fuzz_seeds

SYMBOLIZER="$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)"
if [ -n "$SYMBOLIZER" ]; then export ASAN_SYMBOLIZER_PATH="$SYMBOLIZER"; fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

WORK="$FUZZ_BUILD/fuzz-run"
rm -rf "$WORK"
mkdir -p "$WORK/home"
for target in state preset; do
    corpus="$WORK/$target-corpus"
    mkdir -p "$corpus"
    # Real inputs: blobs written by the processor, the committed factory presets.
    HOME="$WORK/home" "$FUZZ_BUILD/tests/fuzz/gallivant_fuzz_seeds" "$target" "$corpus" "$ROOT/resources/presets/Factory"
    # Inputs that once failed.
    cp "$ROOT/tests/fuzz/regressions/$target"/* "$corpus"/
    echo "fuzzing $target for ${FUZZ_SECONDS}s, $(ls "$corpus" | wc -l) seeds"
    (cd "$WORK" && HOME="$WORK/home" "$FUZZ_BUILD/tests/fuzz/gallivant_fuzz_$target" \
        -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus")
done

# --- thread sanitizer --------------------------------------------------------
TSAN_FLAGS="$CLANG_FLAGS -fsanitize=thread"
cmake -S "$ROOT" -B "$TSAN_BUILD" "${CLANG_OPTIONS[@]}" \
    "-DCMAKE_C_FLAGS=$TSAN_FLAGS" "-DCMAKE_CXX_FLAGS=$TSAN_FLAGS"
cmake --build "$TSAN_BUILD" -j"$JOBS" --target gallivant_state_thread_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${SYMBOLIZER:+:external_symbolizer_path=$SYMBOLIZER}" \
    ctest --test-dir "$TSAN_BUILD" --output-on-failure -R "^PresetPathThreads\."
