#!/usr/bin/env python3
"""Runs the Windows VST3 under wine and the Linux VST3 natively through the same
probe host, and checks that they describe themselves alike, render the same
input with the same settings to within a tight bound, and read each other's
state blobs.

usage: compare_builds.py --win-bundle B --win-probe EXE --linux-bundle B
                         --linux-probe EXE --work DIR [--render TOOL]"""

import argparse
import math
import os
import random
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish, skip  # noqa: E402

# Both builds run the same engine code with -ffp-contract=off; what is left
# are the C libraries' last-bit differences in exp/sin/tanh and friends
# (measured: at most 1.2e-7, one step of a float near 1.0).
MAX_ABS_DIFF = 1e-5     # -100 dBFS, on signals that peak near 0 dBFS
MAX_RMS_DIFF = 1e-7

RATE = 48000
AUDIO_COMPONENT_CID = "ABCDEF019182FAEB51574C5467616C32"  # words 1, 2 and the two codes

# Normalised values, so both builds are given bit-identical settings.
SETTINGS = [
    ("defaults", "2-2", {}),
    ("driven", "2-2", {"Threshold": 0.55, "Attack": 0.2, "Release": 0.3, "Type": 4 / 14, "Gain": 1.0,
                       "Spectrum": 0.62, "StereoTilt": 0.8, "Distortion": 0.9, "HighPass": 0.4, "DryWet": 0.75}),
    ("foldback", "2-2", {"Type": 9 / 14, "Gain": 0.7, "Spectrum": 0.85, "StereoTilt": 0.2, "HighPass": 0.7}),
    ("shred mono-to-stereo", "1-2", {"Type": 12 / 14, "Gain": 0.5, "Threshold": 0.8, "DryWet": 0.5}),
]


def write_wav(path, channels, rate=RATE):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for c in channels:
            data += struct.pack("<f", c[i])
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, len(channels),
                         rate, rate * 4 * len(channels), 4 * len(channels), 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_wav(path):
    """32-bit float WAV, as both the probe and the offline renderer write it."""
    with open(path, "rb") as f:
        blob = f.read()
    chunks, pos = {}, 12
    while pos + 8 <= len(blob):
        tag, size = struct.unpack_from("<4sI", blob, pos)
        chunks.setdefault(tag, (pos + 8, size))
        pos += 8 + size + (size & 1)
    fmt, _ = chunks[b"fmt "]
    tag, channels = struct.unpack_from("<HH", blob, fmt)
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", blob, fmt + 24)[0]  # the sub-format GUID starts with the plain tag
    if tag != 3 or struct.unpack_from("<H", blob, fmt + 14)[0] != 32:
        raise ValueError(path + " is not 32-bit float")
    start, size = chunks[b"data"]
    samples = struct.unpack_from("<%df" % (size // 4), blob, start)
    return [samples[c::channels] for c in range(channels)]


def test_signal(seconds=1.5):
    """A sweep on the left, tone bursts with noise on the right: the gate opens
    and closes, and every band of the filters is visited."""
    rng = random.Random(7)
    n = int(seconds * RATE)
    left, right = [], []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 40.0 * math.exp(math.log(12000.0 / 40.0) * t / seconds)
        phase += 2 * math.pi * freq / RATE
        left.append(0.8 * math.sin(phase))
        burst = 1.0 if int(t * 6) % 2 == 0 else 0.02
        right.append(burst * 0.9 * math.sin(2 * math.pi * 220.0 * t) + 0.05 * (rng.random() * 2 - 1))
    return [left, right]


class Probe:
    def __init__(self, exe, bundle, wine=None, wineprefix=None):
        self.exe, self.bundle, self.wine = exe, bundle, wine
        self.env = dict(os.environ)
        if wine:
            self.env.update(WINEPREFIX=wineprefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")

    def path(self, p):
        # wine maps the Unix root to drive Z:
        return "Z:" + os.path.abspath(p).replace("/", "\\") if self.wine else os.path.abspath(p)

    def run(self, *args, params=None, layout="2-2"):
        cmd = ([self.wine] if self.wine else []) + [self.exe, self.path(self.bundle), "--layout", layout]
        for name, value in (params or {}).items():
            cmd += ["--setn", "%s=%.17g" % (name, value)]
        for a in args:
            cmd.append(self.path(a[1:]) if isinstance(a, str) and a.startswith("@") else a)
        proc = subprocess.run(cmd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        if proc.returncode != 0:
            raise RuntimeError("%s failed (%d):\n%s" % (" ".join(cmd), proc.returncode, proc.stderr))
        return dict(line.split("=", 1) for line in proc.stdout.splitlines() if "=" in line)


def difference(a, b):
    if len(a) != len(b) or any(len(ca) != len(cb) for ca, cb in zip(a, b)):
        return math.inf, math.inf
    worst, total, count = 0.0, 0.0, 0
    for ca, cb in zip(a, b):
        for x, y in zip(ca, cb):
            d = abs(x - y)
            worst = max(worst, d)
            total += d * d
            count += 1
    return worst, math.sqrt(total / max(count, 1))


def rms(channels):
    values = [x for c in channels for x in c]
    return math.sqrt(sum(x * x for x in values) / len(values))


def param_values(info):
    return {info["param[%d].title" % i]: info["param[%d].value" % i] for i in range(int(info.get("param.count", 0)))}


def missing_build(path):
    """The Windows build is optional locally and required in CI."""
    if os.path.exists(path):
        return None
    return skip("no Windows build at %s (scripts/build-windows.sh makes it)" % path, "GALLIVANT_REQUIRE_WINDOWS")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--win-bundle", required=True)
    ap.add_argument("--win-probe", required=True)
    ap.add_argument("--linux-bundle", required=True)
    ap.add_argument("--linux-probe", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--wine", default="/usr/lib/wine/wine64")
    ap.add_argument("--render", help="the Linux offline renderer, compared as well when given")
    args = ap.parse_args()
    for path in (args.win_bundle, args.win_probe):
        status = missing_build(path)
        if status is not None:
            return status

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    win = Probe(args.win_probe, args.win_bundle, args.wine, os.path.join(work, "wineprefix"))
    linux = Probe(args.linux_probe, args.linux_bundle)
    f = lambda name: os.path.join(work, name)

    # What hosts are told, read from both binaries.
    win_info = win.run("--info")
    linux_info = linux.run("--info")
    print("Windows build: %s classes, SDK %s; Linux build: %s classes, SDK %s" % (
        win_info.get("factory.classes"), win_info.get("class[0].sdk"), linux_info.get("factory.classes"), linux_info.get("class[0].sdk")))
    check("Windows audio component has the class ID of the codes",
          win_info.get("class[0].cid") == AUDIO_COMPONENT_CID, win_info.get("class[0].cid"))
    differing = sorted(k for k in set(win_info) | set(linux_info) if win_info.get(k) != linux_info.get(k))
    check("factory, classes, buses and parameters read the same on both builds", not differing,
          "; ".join("%s: %r vs %r" % (k, win_info.get(k), linux_info.get(k)) for k in differing[:8]))

    stereo = test_signal()
    write_wav(f("in-2.wav"), stereo)
    write_wav(f("in-1.wav"), stereo[1:])

    rendered = {}
    for name, layout, params in SETTINGS:
        source = f("in-%s.wav" % layout[0])
        key = name.replace(" ", "-")
        win.run("--in", "@" + source, "--out", "@" + f("win-%s.wav" % key), params=params, layout=layout)
        linux.run("--in", "@" + source, "--out", "@" + f("linux-%s.wav" % key), params=params, layout=layout)
        w, l = read_wav(f("win-%s.wav" % key)), read_wav(f("linux-%s.wav" % key))
        rendered[name] = l
        worst, rms_diff = difference(w, l)
        check("%s: Windows and Linux renders agree" % name,
              len(w) == len(l) == 2 and len(w[0]) == len(l[0]) == len(stereo[0])
              and worst <= MAX_ABS_DIFF and rms_diff <= MAX_RMS_DIFF,
              "max |diff| %.3g, rms diff %.3g, output rms %.3g" % (worst, rms_diff, rms(l)))

    # The comparison means something only if the plug-in did work on the signal.
    driven = rendered["driven"]
    worst_vs_input, _ = difference(driven, stereo)
    check("the driven setting changes the signal", rms(driven) > 1e-3 and worst_vs_input > 1e-2,
          "output rms %.3g, max |out - in| %.3g" % (rms(driven), worst_vs_input))

    # State blobs cross between the builds without loss.
    params = SETTINGS[1][2]
    saved = linux.run("--info", "--state-out", "@" + f("state-linux.bin"), params=params)
    restored = win.run("--info", "--state-in", "@" + f("state-linux.bin"), "--state-out", "@" + f("state-win.bin"),
                       "--in", "@" + f("in-2.wav"), "--out", "@" + f("win-from-state.wav"))
    back = linux.run("--info", "--state-in", "@" + f("state-win.bin"), "--state-out", "@" + f("state-linux-again.bin"))
    check("Windows restores the parameters of a Linux state", param_values(restored) == param_values(saved),
          str(sorted(set(param_values(restored).items()) ^ set(param_values(saved).items()))[:300]))
    check("Linux restores the parameters of a Windows state", param_values(back) == param_values(saved))
    read = lambda name: open(f(name), "rb").read()
    check("a Linux state saved again by Windows is unchanged", read("state-win.bin") == read("state-linux.bin"),
          "%d vs %d bytes" % (len(read("state-win.bin")), len(read("state-linux.bin"))))
    check("and unchanged again after Linux", read("state-linux-again.bin") == read("state-linux.bin"))
    worst, rms_diff = difference(read_wav(f("win-from-state.wav")), driven)
    check("Windows renders a Linux state as Linux renders its settings",
          worst <= MAX_ABS_DIFF and rms_diff <= MAX_RMS_DIFF, "max |diff| %.3g, rms diff %.3g" % (worst, rms_diff))

    if args.render:
        # The renderer takes real values; the probe gives the same texts to the
        # plug-in's own parser.
        real = {"Gain": "18", "Type": "Hard Clip", "Spectrum": "4000", "Distortion": "80", "DryWet": "100"}
        cmd_args = sum((["--set", "%s=%s" % kv] for kv in real.items()), [])
        subprocess.run([args.render, "--quiet", f("in-2.wav"), f("render.wav")] + cmd_args, check=True, timeout=300)
        win.run("--in", "@" + f("in-2.wav"), "--out", "@" + f("win-render.wav"), *cmd_args)
        worst, rms_diff = difference(read_wav(f("win-render.wav")), read_wav(f("render.wav")))
        check("Windows VST3 agrees with the Linux offline renderer",
              worst <= MAX_ABS_DIFF and rms_diff <= MAX_RMS_DIFF, "max |diff| %.3g, rms diff %.3g" % (worst, rms_diff))

    return finish()


if __name__ == "__main__":
    sys.exit(main())
