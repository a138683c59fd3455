#!/usr/bin/env bash
# Renders the matrix of render-matrix.sh on every instruction set of the vector kernel and
# requires every file to match the recorded checksums, so that no change moves the sound
# unnoticed. Both instruction sets give the same samples, so one list serves both.
#   tests/render/check-render-checksums.sh RENDERER CHECKSUMS WORKDIR [ENGINE...]
# ENGINE is widest (the path the CPU check picks: AVX2 where the CPU has it) or sse2; default
# both. GALLIVANT_RENDER_RUNNER runs the renderer under an emulator (for example
# "qemu-x86_64 -cpu Westmere"). After a deliberate change of the sound,
# GALLIVANT_WRITE_CHECKSUMS=1 with ENGINE sse2 records the list again from its renders.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
usage="usage: check-render-checksums.sh RENDERER CHECKSUMS WORKDIR [widest|sse2...]"
renderer="${1:?$usage}"
checksums="${2:?$usage}"
work="${3:?$usage}"
shift 3
engines=("$@")
((${#engines[@]})) || engines=(widest sse2)

rm -rf "$work"
failed=0
for engine in "${engines[@]}"; do
    if [[ -n "${GALLIVANT_RENDER_RUNNER:-}" ]]; then
        echo "$engine: under $GALLIVANT_RENDER_RUNNER"
    elif [[ "$engine" == widest ]]; then
        echo "$engine: $(grep -qw avx2 /proc/cpuinfo && echo AVX2 || echo "SSE2 (no AVX2 on this CPU)")"
    fi
    if [[ "$engine" == widest ]]; then
        (unset GALLIVANT_ENGINE; bash "$here/render-matrix.sh" "$renderer" "$work/$engine" >/dev/null)
    else
        GALLIVANT_ENGINE="$engine" bash "$here/render-matrix.sh" "$renderer" "$work/$engine" >/dev/null
    fi
    if [[ "${GALLIVANT_WRITE_CHECKSUMS:-0}" == 1 && "$engine" == sse2 ]]; then
        (cd "$work/$engine" && sha256sum -- *.wav) >"$checksums"
        echo "recorded $(wc -l <"$checksums") checksums in $checksums"
    fi
    # Every recorded file must be rendered alike, and no render may be missing from the list.
    if ! result="$(cd "$work/$engine" && sha256sum --check --strict "$checksums" 2>&1)"; then
        grep -v ': OK$' <<<"$result" || true
        failed=1
    fi
    if ! diff <(cd "$work/$engine" && ls -- *.wav) <(awk '{ print $2 }' "$checksums") >/dev/null; then
        echo "$engine: the renders and the recorded list name different files"
        failed=1
    fi
    echo "$engine: $(grep -c ': OK$' <<<"$result") of $(wc -l <"$checksums") renders match their checksums"
done
exit "$failed"
