#!/usr/bin/env bash
# Sanitizer builds with clang 22 (CMakePresets.json, "fuzz" and "tsan"):
#  - libFuzzer targets (address + undefined) for the state blob and preset files,
#    seeded with real blobs and the factory presets, each run for a bounded time;
#  - the preset-path thread test under ThreadSanitizer.
# Any crash, leak, timeout or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
FUZZ_SECONDS="${GALLIVANT_FUZZ_SECONDS:-60}"
JOBS="${JOBS:-$(nproc)}"

# --- fuzzing ---------------------------------------------------------------
cmake --preset fuzz
cmake --build --preset fuzz -j "$JOBS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

FUZZ_BIN="$ROOT/build-fuzz/tests/fuzz"
WORK="$ROOT/build-fuzz/fuzz-run"
rm -rf "$WORK"
# Both targets fuzz at once, one per core, each in its own folder and home.
targets=(state preset)
pids=()
for target in "${targets[@]}"; do
    corpus="$WORK/$target-corpus"
    mkdir -p "$corpus" "$WORK/$target/home"
    # Real inputs: blobs written by the processor, the committed factory presets.
    HOME="$WORK/$target/home" "$FUZZ_BIN/gallivant_fuzz_seeds" "$target" "$corpus" "$ROOT/resources/presets/Factory"
    # Inputs that once failed.
    cp "$ROOT/tests/fuzz/regressions/$target"/* "$corpus"/
    echo "fuzzing $target for ${FUZZ_SECONDS}s, $(ls "$corpus" | wc -l) seeds"
    (cd "$WORK/$target" && HOME="$WORK/$target/home" "$FUZZ_BIN/gallivant_fuzz_$target" \
        -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus" > "$WORK/$target.log" 2>&1) &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    status=0
    wait "${pids[$i]}" || status=$?
    echo "--- fuzz $target (exit $status)"
    tail -n 40 "$WORK/$target.log"
    ((status == 0)) || failed=1
done
((failed == 0)) || { echo "fuzzing found a failure (logs and crash inputs in $WORK)" >&2; exit 1; }

# --- thread sanitizer --------------------------------------------------------
cmake --preset tsan
cmake --build --preset tsan -j "$JOBS"
ctest --preset tsan
