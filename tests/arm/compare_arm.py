#!/usr/bin/env python3
"""Runs the aarch64 VST3 through the aarch64 probe host under qemu-aarch64 and
the native x86-64 VST3 through the native probe on both of its vector paths
(the widest the CPU runs, and GALLIVANT_ENGINE=sse2), and checks that every
curve and a few settings render bit for bit the same, that both builds describe
themselves alike (apart from what the JUCE release decides) and that a state
saved on one is rendered alike by the other.

usage: compare_arm.py --arm-bundle B --arm-probe EXE --native-bundle B
                      --native-probe EXE --work DIR [--qemu EXE]"""

import argparse
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish, skip  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from compare_builds import Probe, difference, param_values, read_wav, rms, test_signal, write_wav  # noqa: E402

CURVES = 15

# Normalised values, so every build is given bit-identical settings.
CURVE_SETTING = {"Gain": 0.8, "Spectrum": 0.7, "Threshold": 0.3, "StereoTilt": 0.65, "HighPass": 0.3}
SETTINGS = [
    ("defaults", "2-2", "loud", [], {}),
    ("driven, blocks of 256", "2-2", "loud", ["--block", "256"],
     {"Threshold": 0.55, "Attack": 0.2, "Release": 0.3, "Type": 4 / 14, "Gain": 1.0, "Spectrum": 0.62,
      "StereoTilt": 0.8, "Distortion": 0.9, "HighPass": 0.4, "DryWet": 0.75}),
    ("shred mono-to-stereo", "1-2", "loud", [], {"Type": 12 / 14, "Gain": 0.5, "Threshold": 0.8, "DryWet": 0.5}),
    # Filter states decay through the subnormal range: both builds must flush them alike.
    ("near the subnormal range", "2-2", "quiet", [],
     {"Threshold": 0.0, "Gain": 0.3, "Spectrum": 0.4, "HighPass": 1.0, "Distortion": 1.0, "DryWet": 0.5}),
]
QUIET_LEVEL = 3e-37


class EmulatedProbe(Probe):
    """The aarch64 probe under user-mode qemu, which sees the same file system."""

    def __init__(self, qemu, exe, bundle):
        super().__init__(exe, bundle, wine=qemu)
        self.env = dict(os.environ)
        self.env.pop("GALLIVANT_ENGINE", None)

    def path(self, p):
        return os.path.abspath(p)


def native_probe(exe, bundle, engine):
    probe = Probe(exe, bundle)
    probe.env.pop("GALLIVANT_ENGINE", None)
    if engine:
        probe.env["GALLIVANT_ENGINE"] = engine
    return probe


def identity(info):
    """What a host sees of the plug-in itself. The native build may be on a newer JUCE, whose
    wrapper reports a newer SDK and adds a compatibility class after the two of the plug-in."""
    release = re.compile(r"^(factory\.classes|class\[\d+\]\.sdk|class\[([2-9]|\d\d+)\]\..*)$")
    return {k: v for k, v in info.items() if not release.match(k)}


def sample_bits(path):
    """The data chunk's bytes: equal bytes mean equal samples, signs of zeros included."""
    with open(path, "rb") as f:
        blob = f.read()
    pos = 12
    while pos + 8 <= len(blob):
        tag, size = struct.unpack_from("<4sI", blob, pos)
        if tag == b"data":
            return blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError(path + " has no data chunk")


def compare_render(name, paths, reference_key="arm"):
    """Every render in `paths` has the samples of the aarch64 one, bit for bit."""
    arm = sample_bits(paths[reference_key])
    for key, path in paths.items():
        if key == reference_key:
            continue
        same = sample_bits(path) == arm
        detail = ""
        if not same:
            worst, rms_diff = difference(read_wav(path), read_wav(paths[reference_key]))
            detail = "max |diff| %.3g, rms diff %.3g" % (worst, rms_diff)
        check("%s: aarch64 renders as x86-64 %s, bit for bit" % (name, key), same and len(arm) > 0, detail)


def missing(path):
    if os.path.exists(path):
        return None
    return skip("missing %s (scripts/build-arm.sh makes the aarch64 build; scripts/deps-arm.sh installs qemu)" % path,
                "GALLIVANT_REQUIRE_ARM")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--arm-bundle", required=True)
    ap.add_argument("--arm-probe", required=True)
    ap.add_argument("--native-bundle", required=True)
    ap.add_argument("--native-probe", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--qemu", default=shutil.which("qemu-aarch64") or "/usr/bin/qemu-aarch64")
    args = ap.parse_args()
    for path in (args.arm_bundle, args.arm_probe, args.qemu):
        status = missing(path)
        if status is not None:
            return status

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    f = lambda name: os.path.join(work, name)
    runners = {
        "arm": EmulatedProbe(args.qemu, args.arm_probe, args.arm_bundle),
        "default path": native_probe(args.native_probe, args.native_bundle, None),
        "sse2 path": native_probe(args.native_probe, args.native_bundle, "sse2"),
    }

    arm_info = identity(runners["arm"].run("--info"))
    native_info = identity(runners["default path"].run("--info"))
    differing = sorted(k for k in set(arm_info) | set(native_info) if arm_info.get(k) != native_info.get(k))
    check("factory, classes, buses and parameters read the same on both builds",
          not differing and "param.count" in arm_info,
          "; ".join("%s: %r vs %r" % (k, arm_info.get(k), native_info.get(k)) for k in differing[:8]))

    loud = test_signal(1.0)
    quiet = [[x * QUIET_LEVEL for x in c] for c in loud]
    for level, channels in (("loud", loud), ("quiet", quiet)):
        write_wav(f("in-%s-2.wav" % level), channels)
        write_wav(f("in-%s-1.wav" % level), channels[1:])

    def render(name, layout, level, extra, params):
        key = name.replace(" ", "-").replace(",", "")
        paths = {}
        for runner_key, probe in runners.items():
            paths[runner_key] = f("%s-%s.wav" % (key, runner_key.split()[0]))
            probe.run("--in", "@" + f("in-%s-%s.wav" % (level, layout[0])), "--out", "@" + paths[runner_key],
                      *extra, params=params, layout=layout)
        compare_render(name, paths)
        return read_wav(paths["arm"])

    curve_outputs = [render("curve %d" % t, "2-2", "loud", [], dict(CURVE_SETTING, Type=t / (CURVES - 1)))
                     for t in range(CURVES)]
    same_as_first = [t for t in range(1, CURVES) if curve_outputs[t] == curve_outputs[0]]
    check("every curve shapes the signal its own way", not same_as_first, "same as curve 0: %s" % same_as_first)

    outputs = {name: render(name, layout, level, extra, params) for name, layout, level, extra, params in SETTINGS}
    driven = outputs["driven, blocks of 256"]
    worst_vs_input, _ = difference(driven, loud)
    check("the driven setting changes the signal", rms(driven) > 1e-3 and worst_vs_input > 1e-2,
          "output rms %.3g, max |out - in| %.3g" % (rms(driven), worst_vs_input))
    quiet_out = outputs["near the subnormal range"]
    check("the quiet setting leaves a signal near the smallest normal floats",
          0.0 < max(abs(x) for c in quiet_out for x in c) < 1e-30)

    # A state saved by the aarch64 build restores on x86-64 to the same parameters and sound.
    params = SETTINGS[1][4]
    saved = runners["arm"].run("--info", "--state-out", "@" + f("state-arm.bin"), params=params)
    restored = runners["default path"].run("--info", "--state-in", "@" + f("state-arm.bin"),
                                           "--in", "@" + f("in-loud-2.wav"), "--out", "@" + f("from-state.wav"),
                                           "--block", "256")
    check("x86-64 restores the parameters of an aarch64 state", param_values(restored) == param_values(saved),
          str(sorted(set(param_values(restored).items()) ^ set(param_values(saved).items()))[:300]))
    check("and renders it as aarch64 renders those settings",
          sample_bits(f("from-state.wav")) == sample_bits(f("driven-blocks-of-256-arm.wav")))

    return finish()


if __name__ == "__main__":
    sys.exit(main())
