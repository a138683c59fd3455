#!/usr/bin/env bash
# Renders the same matrix with a baseline renderer and with the current one and
# requires byte-identical files. Exit 77 (skipped) when no baseline is given.
#   tests/render/compare-with-baseline.sh BASELINE CURRENT WORKDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
baseline="${1:-}"
current="${2:?usage: compare-with-baseline.sh BASELINE CURRENT WORKDIR}"
work="${3:?usage: compare-with-baseline.sh BASELINE CURRENT WORKDIR}"

if [[ -z "$baseline" || ! -x "$baseline" ]]; then
    echo "SKIPPED: no baseline renderer (set GALLIVANT_BASELINE_RENDER to an executable; got '${baseline}')"
    exit 77
fi

rm -rf "$work"
bash "$here/render-matrix.sh" "$baseline" "$work/baseline"
bash "$here/render-matrix.sh" "$current" "$work/current"

different=0
compared=0
for expected in "$work/baseline"/*.wav; do
    actual="$work/current/$(basename "$expected")"
    compared=$((compared + 1))
    if ! cmp -s "$expected" "$actual"; then
        echo "DIFFERENT: $(basename "$expected")"
        different=$((different + 1))
    fi
done
# Both folders must hold the same set of files.
if ! diff <(cd "$work/baseline" && ls) <(cd "$work/current" && ls) >/dev/null; then
    echo "the two renderers wrote different sets of files"
    different=$((different + 1))
fi
echo "compared $compared renders: $different different"
((different == 0))
