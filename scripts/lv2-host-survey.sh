#!/usr/bin/env bash
# Tries the built LV2 in the Linux programs that host LV2 plug-ins outside a DAW
# and says, for each, what it offers a plug-in and whether Gallivant gets an
# instance. A small plug-in that asks for nothing (tests/lv2hosts/offer-logger.c)
# writes down what each program offers at instantiation; the same programs then
# load Gallivant. The host notes in README.md come from this run.
#   scripts/lv2-host-survey.sh [BUILD_DIR]      (default: build)
# Runs what is installed of: lv2file, ffmpeg (its lv2 filter), gst-launch-1.0
# (GStreamer's lv2 plug-in), audacity (under xvfb-run), jalv (with a dummy JACK
# server, jackd2). Install them with apt to try them; nothing of the user's is
# touched (a temporary HOME and LV2_PATH).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
lv2="$build/Gallivant_artefacts/Release/LV2/QuillwortGallivant2.lv2"
presets="$build/HostPresets/LV2/QuillwortGallivant2Presets.lv2"
uri="https://quillwort.audio/plugins/gallivant2"
logger_uri="https://quillwort.audio/test/offer-logger"
[[ -d "$lv2" ]] || { echo "no LV2 bundle at $lv2 (build Gallivant_LV2 first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" LV2_PATH="$work/lv2" GST_REGISTRY="$work/gst-registry.bin"
mkdir -p "$HOME" "$LV2_PATH/offer-logger.lv2"
cp -r "$lv2" "$LV2_PATH/"
[[ -d "$presets" ]] && cp -r "$presets" "$LV2_PATH/"
cc -shared -fPIC -O1 -o "$LV2_PATH/offer-logger.lv2/offer-logger.so" "$root/tests/lv2hosts/offer-logger.c" || exit 1
cp "$root/tests/lv2hosts/manifest.ttl" "$LV2_PATH/offer-logger.lv2/"
python3 - "$work/in.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(i / 20)), int(9000 * math.sin(i / 27))) for i in range(48000)))
PY

export GALLIVANT_OFFER_LOG="$work/offer.log"
# offered PROGRAM: what the logger saw the last time it was instantiated
offered() {
    echo "  $1 offers:"
    if [[ -s "$GALLIVANT_OFFER_LOG" ]]; then sed 's/^/    /' "$GALLIVANT_OFFER_LOG"; else echo "    (the logger was never instantiated)"; fi
    rm -f "$GALLIVANT_OFFER_LOG"
}
result() { # result PROGRAM STATUS OUTPUT
    if [[ "$2" == 0 ]]; then echo "  Gallivant in $1: runs"; else echo "  Gallivant in $1: fails ($2)"; fi
    [[ -n "$3" ]] && echo "$3" | tail -n 4 | sed 's/^/    | /'
}
have() { command -v "$1" > /dev/null || { echo "== $1: not installed"; return 1; }; }

if have lv2file; then
    echo "== lv2file $(dpkg-query -W -f '${Version}' lv2file 2>/dev/null)"
    lv2file -i "$work/in.wav" -o "$work/out.wav" "$logger_uri" > /dev/null 2>&1; offered lv2file
    out="$(lv2file -i "$work/in.wav" -o "$work/out.wav" "$uri" 2>&1)"; result lv2file $? "$out"
fi

if have ffmpeg; then
    echo "== ffmpeg $(dpkg-query -W -f '${Version}' ffmpeg 2>/dev/null)"
    escape() { echo "${1//:/\\\\\\:}"; }
    ffmpeg -hide_banner -loglevel error -y -i "$work/in.wav" -af "lv2=p=$(escape "$logger_uri")" "$work/out.wav"; offered ffmpeg
    out="$(ffmpeg -hide_banner -loglevel error -y -i "$work/in.wav" -af "lv2=p=$(escape "$uri")" "$work/out.wav" 2>&1)"
    result "ffmpeg's lv2 filter" $? "$out"
fi

if have gst-launch-1.0; then
    echo "== GStreamer $(dpkg-query -W -f '${Version}' gstreamer1.0-plugins-bad 2>/dev/null)"
    listed="$(GST_DEBUG=lv2:4 GST_DEBUG_NO_COLOR=1 gst-inspect-1.0 lv2 2>&1)"
    # GStreamer 1.22 names an element after the plug-in's URI without its scheme ("  NAME: label").
    echo "  its lv2 plug-in registers: $(sed -n 's/^  \([a-z0-9-]*\): .*/\1/p' <<< "$listed" | sort -u | tr '\n' ' ')"
    grep -o 'unhandled port .*' <<< "$listed" | sed 's/^/    /'
    grep -o 'plugin [^ ]* is not a GstAudioFilter.*\|plugin [^ ]* needs host feature: .*' <<< "$listed" | sed 's/^/    /'
    element="$(sed -n 's/^  \([a-z0-9-]*gallivant2\): .*/\1/p' <<< "$listed" | head -n1)"
    if [[ -n "$element" ]]; then
        # GStreamer makes a toggle's property false whatever its default, so the
        # plug-in's enabled port (its bypass) is switched on by hand.
        out="$(timeout 60 gst-launch-1.0 -q filesrc location="$work/in.wav" ! wavparse ! audioconvert ! "$element" enabled=true \
               ! audioconvert ! wavenc ! filesink location="$work/out.wav" 2>&1)"
        status=$?; offered GStreamer; result "GStreamer ($element)" $status "$out"
    else
        echo "  Gallivant in GStreamer: not registered as an element"
    fi
fi

if have audacity && have xvfb-run; then
    echo "== Audacity $(dpkg-query -W -f '${Version}' audacity 2>/dev/null)"
    # Audacity registers new LV2 plug-ins at start-up by instantiating them. Its
    # LV2 search also reads the working folder, where lilv can crash on folders
    # that are not bundles: it starts in an empty one.
    mkdir -p "$work/empty"
    (cd "$work/empty" && timeout 60 xvfb-run -a audacity > "$work/audacity.log" 2>&1)
    offered Audacity
    registry="$HOME/.config/audacity/pluginregistry.cfg"
    if grep -q "Path=$uri" "$registry" 2>/dev/null; then
        echo "  Gallivant in Audacity's registry:"
        grep -B2 -A12 "Path=$uri" "$registry" | grep -E '^(Valid|Enabled|Name|Path)=' | sed 's/^/    /'
    else
        echo "  Gallivant in Audacity: not registered"
    fi
fi

if have jalv && have jackd; then
    echo "== jalv $(dpkg-query -W -f '${Version}' jalv 2>/dev/null) (JACK dummy driver, 48 kHz, 256 frames)"
    jackd -n gallivant-survey -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
    sleep 2
    out="$(printf 'presets\n' | JACK_DEFAULT_SERVER=gallivant-survey timeout 10 jalv -n logger "$logger_uri" 2>&1)"; offered jalv
    # jalv's console: list the presets, recall one.
    out="$(printf 'presets\npreset %s\n' "$uri/presets/hard-clip-crunch" \
           | JACK_DEFAULT_SERVER=gallivant-survey timeout 10 jalv -n gallivant "$uri" 2>&1)"
    echo "  Gallivant in jalv: $(grep -cE '^(> )?https?://.* \(.*\)$' <<< "$out" || true) presets listed"
    grep -E '^(> )?https?://.* \(.*\)$|Failed|rror' <<< "$out" | sed 's/^> //; s/^/    | /'
fi
