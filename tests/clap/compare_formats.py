#!/usr/bin/env python3
"""The CLAP against the VST3 and the offline renderer: the same settings, typed
as texts into each, must give the same samples bit for bit, at every rate and,
through the CLAP, at every block pattern (claphost renders each pattern and
fails unless they agree); the parameters read the same; and each format
restores the other's saved state.

With --wine the CLAP and the VST3 are Windows builds run under wine, with
--qemu aarch64 builds run under qemu-aarch64: fewer cases (both start slowly),
no renderer.

usage: compare_formats.py --claphost EXE --clap FILE --vst3probe EXE --vst3 BUNDLE
                          --work DIR [--render TOOL] [--wine WINE | --qemu QEMU] [--check]"""

import argparse
import math
import os
import random
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "windows"), os.path.join(here, "..", "arm")]
from compare_arm import EmulatedProbe, sample_bits as samples  # noqa: E402
from compare_builds import Probe, check, finish, write_wav  # noqa: E402

RATES = [44100, 48000, 96000, 192000]
SECONDS = 0.15
CURVES = ["Exponential", "Parabolic", "Sine Clip", "S-Curve", "Soft Clip", "Hard Clip", "Triangle Clip",
          "Triangle Foldback", "Single Foldback", "Multi Foldback", "Sine Bend", "Sine Foldback", "Sine Shred",
          "Binary Shred", "Symmetric Warp"]
# Texts as a user types them; every tool reads them with the plug-in's own parser.
SETTINGS = [("curve %s" % c, {"Type": c, "Gain": "16", "Spectrum": "9000"}) for c in CURVES] + [
    ("gate", {"Type": "Soft Clip", "Threshold": "-18", "Attack": "30", "Release": "200", "Gain": "20"}),
    ("clean path", {"HighPass": "150", "Spectrum": "700", "Distortion": "30", "Type": "Sine Foldback"}),
    ("mix", {"DryWet": "40", "StereoTilt": "-15", "Gain": "12", "Type": "Multi Foldback"}),
]
BLOCKS = ["512", "1", "32", "37", "random"]

def test_signal(rate):
    """A sweep on the left, tone bursts over noise on the right."""
    rng = random.Random(rate)
    n = int(SECONDS * rate)
    left, right, phase = [], [], 0.0
    for i in range(n):
        t = i / rate
        phase += 2 * math.pi * 40.0 * math.exp(math.log(300.0) * t / SECONDS) / rate
        left.append(0.8 * math.sin(phase))
        burst = 0.9 if int(t * 25) % 2 == 0 else 0.01
        right.append(burst * math.sin(2 * math.pi * 220.0 * t) + 0.05 * (rng.random() * 2 - 1))
    return [left, right]


def typed(texts):
    return sum((["--set", "%s=%s" % kv] for kv in texts.items()), [])


def parameters(info, name_key, count=10):
    return [(info["param[%d].%s" % (i, name_key)], info["param[%d].text" % i]) for i in range(count)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--claphost", required=True)
    ap.add_argument("--clap", required=True)
    ap.add_argument("--vst3probe", required=True)
    ap.add_argument("--vst3", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--render")
    ap.add_argument("--wine")
    ap.add_argument("--qemu")
    ap.add_argument("--check", action="store_true", help="run the host checks (claphost --check) first")
    args = ap.parse_args()
    emulated = args.wine or args.qemu
    if emulated:
        missing = [p for p in (args.claphost, args.clap, args.vst3probe, args.vst3, args.qemu)
                   if p and not os.path.exists(p)]
        build, required = (("Windows", "WINDOWS") if args.wine else ("aarch64", "ARM"))
        if missing:
            print("no %s CLAP build: missing %s (scripts/build-%s.sh makes it)" % (
                build, ", ".join(missing), "windows" if args.wine else "arm"))
            return 1 if os.environ.get("GALLIVANT_REQUIRE_" + required) == "1" else 77

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    f = lambda name: os.path.join(work, name)
    prefix = f("wineprefix")
    if args.qemu:
        clap = EmulatedProbe(args.qemu, args.claphost, args.clap)
        vst3 = EmulatedProbe(args.qemu, args.vst3probe, args.vst3)
    else:
        clap = Probe(args.claphost, args.clap, args.wine, prefix)
        vst3 = Probe(args.vst3probe, args.vst3, args.wine, prefix)

    if args.check:
        cmd = ([emulated] if emulated else []) + [args.claphost, clap.path(args.clap), "--check"]
        proc = subprocess.run(cmd, env=clap.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
        print(proc.stdout.strip())
        check("the host checks pass", proc.returncode == 0, "exit %d" % proc.returncode)

    # What hosts are shown: the same names and value texts, at the defaults and elsewhere.
    driven = dict(SETTINGS[-1][1])
    for texts in ({}, driven):
        c, v = clap.run("--info", *typed(texts)), vst3.run("--info", *typed(texts))
        same = parameters(c, "name") == parameters(v, "title")
        check("parameter names and texts as the VST3 shows them%s" % (" (changed)" if texts else ""), same,
              "" if same else "CLAP %s, VST3 %s" % (parameters(c, "name"), parameters(v, "title")))

    settings = SETTINGS if not emulated else [SETTINGS[5], SETTINGS[13], SETTINGS[15], SETTINGS[16], SETTINGS[17]]
    rates = RATES if not emulated else [44100, 192000]
    blocks = BLOCKS if not emulated else ["512", "37", "random"]
    for rate in rates:
        source = f("in-%d.wav" % rate)
        write_wav(source, test_signal(rate), rate)
        for name, texts in settings:
            key = "%s-%d" % (name.replace(" ", "-"), rate)
            clap_args = sum((["--block", b] for b in blocks), [])
            clap.run("--in", "@" + source, "--out", "@" + f("clap-%s.wav" % key), *clap_args, *typed(texts))
            vst3.run("--in", "@" + source, "--out", "@" + f("vst3-%s.wav" % key), *typed(texts))
            outputs = {"VST3": samples(f("vst3-%s.wav" % key))}
            if args.render:
                cmd = [args.render, "--quiet", "--block", "512", source, f("render-%s.wav" % key)]
                subprocess.run(cmd + typed(texts), check=True, timeout=300)
                outputs["gallivant-render"] = samples(f("render-%s.wav" % key))
            ours = samples(f("clap-%s.wav" % key))
            differing = [k for k, other in outputs.items() if other != ours]
            check("%s at %d Hz: the CLAP at blocks %s renders what %s render%s" % (
                  name, rate, "/".join(blocks), " and ".join(outputs), "s" if len(outputs) == 1 else ""),
                  not differing and ours != samples(source), ("differs from %s" % ", ".join(differing)) if differing else "")

    # States cross between the formats: each restores the other's settings and sound.
    texts = SETTINGS[16][1]
    source = f("in-%d.wav" % rates[0])
    clap.run("--state-out", "@" + f("clap.state"), *typed(texts))
    vst3.run("--state-out", "@" + f("vst3.state"), *typed(texts))
    clap.run("--in", "@" + source, "--out", "@" + f("clap-set.wav"), *typed(texts))
    vst3.run("--in", "@" + source, "--out", "@" + f("vst3-set.wav"), *typed(texts))
    for saver, loader, out in (("clap", vst3, "vst3-from-clap.wav"), ("vst3", clap, "clap-from-vst3.wav")):
        info = loader.run("--info", "--state-in", "@" + f(saver + ".state"), "--in", "@" + source, "--out", "@" + f(out))
        expected = loader.run("--info", *typed(texts))
        key = "name" if loader is clap else "title"
        check("the %s restores a state the %s saved: the same parameters" % (out[:4].upper(), saver.upper()),
              parameters(info, key) == parameters(expected, key))
        check("and the same sound", samples(f(out)) == samples(f(out[:4] + "-set.wav")))
    clap_bytes, vst3_bytes = open(f("clap.state"), "rb").read(), open(f("vst3.state"), "rb").read()
    print("state: CLAP %d bytes, VST3 %d bytes; the CLAP's is the start of the VST3's: %s" % (
        len(clap_bytes), len(vst3_bytes), vst3_bytes.startswith(clap_bytes)))

    return finish()


if __name__ == "__main__":
    sys.exit(main())
