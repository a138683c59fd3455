#!/usr/bin/env bash
# Instructions per stereo frame inside the processor's processBlock, per block size, under
# callgrind: the deterministic side of the block-size benchmark.
#   bench/callgrind-blocks.sh [build-dir] [sse2|avx2] [curve] [steady|automated]
set -euo pipefail
BUILD="${1:-build}"
PATH_NAME="${2:-avx2}"
CURVE="${3:-0}"
MODE="${4:-steady}"
BENCH="$BUILD/bench/gallivant_processor_bench"
[ -x "$BENCH" ] || { echo "build gallivant_processor_bench in $BUILD first" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
FRAMES=8192
printf "instructions per stereo frame in processBlock (%s, curve %s, %s, %d frames)\n" "$PATH_NAME" "$CURVE" "$MODE" "$FRAMES"
printf "%6s %12s %8s\n" block per-frame "to 512"
declare -A counts
for block in 512 16 32 64 128 2048; do
    file="$OUT/$block.out"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect='QuillwortTemplateAudioProcessor::processBlock*' \
        "$BENCH" --workload "$PATH_NAME" "$CURVE" "$MODE" "$block" "$FRAMES" > /dev/null 2>&1
    counts[$block]=$(awk -v frames="$FRAMES" '/^summary:/ { printf "%.1f", $2 / frames }' "$file")
    printf "%6d %12s %8s\n" "$block" "${counts[$block]}" "$(awk -v a="${counts[$block]}" -v b="${counts[512]}" 'BEGIN { printf "%.3f", a / b }')"
done
