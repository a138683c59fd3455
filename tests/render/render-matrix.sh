#!/usr/bin/env bash
# Renders a fixed set of inputs through every curve, a few settings, block sizes and
# layouts, one output file per case, so that renders can be compared byte for byte
# (check-render-checksums.sh):
#   tests/render/render-matrix.sh RENDERER OUTDIR
# The inputs are generated here (same bytes on every run) and kept in OUTDIR/input.
# GALLIVANT_RENDER_RUNNER, when set, is the command that runs the renderer (an emulator).
set -euo pipefail

renderer="${1:?usage: render-matrix.sh RENDERER OUTDIR}"
out="${2:?usage: render-matrix.sh RENDERER OUTDIR}"
[[ -x "$renderer" ]] || { echo "render-matrix: $renderer is not an executable" >&2; exit 2; }
read -r -a runner <<<"${GALLIVANT_RENDER_RUNNER:-}"

mkdir -p "$out/input"
# Stereo at 48 kHz and mono at 44.1 kHz: loud and near-silent stretches (so the gate
# opens and closes), two tones and a fixed pseudo-random noise, as 24-bit PCM.
python3 - "$out/input" <<'EOF'
import math, struct, sys, wave

def write(path, rate, channels, seconds):
    seed = 12345
    frames = bytearray()
    for i in range(int(rate * seconds)):
        t = i / rate
        level = 0.9 if (i // 6000) % 3 != 2 else 0.003
        for c in range(channels):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = seed / 0x7FFFFFFF - 0.5
            x = level * (0.55 * math.sin(2 * math.pi * (110 + 330 * c) * t)
                         + 0.3 * math.sin(2 * math.pi * 2750 * t) + 0.15 * noise)
            v = max(-8388608, min(8388607, int(round(x * 8388607))))
            frames += struct.pack("<i", v)[:3]
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(bytes(frames))

write(sys.argv[1] + "/stereo48k.wav", 48000, 2, 0.75)
write(sys.argv[1] + "/mono44k.wav", 44100, 1, 0.5)
EOF

# name|--set arguments (Type is added per curve)
settings=(
    "default|"
    "hot|Gain=24 Spectrum=900 Distortion=85 HighPass=120 StereoTilt=15 DryWet=70"
    "gated|Threshold=-18 Attack=3 Release=120 Gain=14 Spectrum=4000 StereoTilt=-20 HighPass=40"
)

count=0
for curve in $(seq 0 14); do
    for entry in "${settings[@]}"; do
        name="${entry%%|*}"
        args=(--set "Type=$curve")
        for s in ${entry#*|}; do args+=(--set "$s"); done
        for block in 7 32 512; do
            for input in stereo48k mono44k; do
                # The mono file is rendered at one setting per curve: it checks the layout, not the
                # curves; blocks under 8 frames (their own path in the kernel) at one setting too.
                [[ "$input" == mono44k && "$name" != hot ]] && continue
                [[ "$block" == 7 && ( "$name" != hot || "$input" != stereo48k ) ]] && continue
                "${runner[@]}" "$renderer" --quiet --block "$block" "${args[@]}" \
                    "$out/input/$input.wav" "$out/curve$curve-$name-block$block-$input.wav"
                count=$((count + 1))
            done
        done
    done
done
echo "render-matrix: $count files in $out"
