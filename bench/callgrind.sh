#!/usr/bin/env bash
# Instructions per stereo frame of SignalChain::process under callgrind: a deterministic figure
# on machines too noisy for stable timings. Runs the benchmark's fixed workload (48 kHz stereo,
# 512-frame blocks) per path and curve; prints a table and the ratio to the straightforward chain.
#   bench/callgrind.sh [build-dir] [curves...] [steady|moving]
set -euo pipefail
BUILD="${1:-build}"
shift || true
MODE=steady
CURVES=()
for arg in "$@"; do
    case "$arg" in
        steady|moving) MODE="$arg" ;;
        *) CURVES+=("$arg") ;;
    esac
done
[ ${#CURVES[@]} -gt 0 ] || CURVES=(0 1 2 3 4 5 6 7 8 9 10 11 12 13 14)
WORKLOAD="$BUILD/bench/gallivant_workload"
[ -x "$WORKLOAD" ] || { echo "build gallivant_workload in $BUILD first" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }

BLOCKS=6
FRAMES=$((BLOCKS * 512))
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

count() { # path curve -> instructions inside SignalChain::process per frame
    local file="$OUT/$1-$2.out"
    if ! valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect='quillwort::SignalChain::process*' \
        "$WORKLOAD" "$1" "$2" "$MODE" "$BLOCKS" > /dev/null 2>&1; then
        echo "-"
        return
    fi
    awk -v frames="$FRAMES" '/^summary:/ { printf "%.0f", $2 / frames }' "$file"
}

printf "instructions per stereo frame (%s Gain/Spectrum, %d frames)\n" "$MODE" "$FRAMES"
printf "%-6s %16s %10s %8s %10s %8s\n" curve straightforward sse2 x avx2 x
for curve in "${CURVES[@]}"; do
    s=$(count straightforward "$curve")
    b=$(count sse2 "$curve")
    a=$(count avx2 "$curve")
    ratio() { [[ "$2" =~ ^[0-9]+$ ]] && awk -v s="$1" -v f="$2" 'BEGIN { printf "%.2f", s / f }' || echo "-"; }
    printf "%-6s %16s %10s %8s %10s %8s\n" "$curve" "$s" "$b" "$(ratio "$s" "$b")" "$a" "$(ratio "$s" "$a")"
done
