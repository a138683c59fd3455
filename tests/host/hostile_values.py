#!/usr/bin/env python3
"""Bad parameter values through every door of the built VST3, as a host could send them.

For each parameter: NaN and infinities through the edit controller, inside a process call and
both at once; out-of-range normalised values; typed texts that name no finite number. The
plug-in must keep running, and its output must equal a clean run: unchanged for a value it
ignores, the range end for a clamped one.
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

PARAMETERS = ["Threshold", "Attack", "Release", "Type", "Gain", "Spectrum",
              "StereoTilt", "Distortion", "HighPass", "DryWet"]
NON_FINITE = ["nan", "inf", "-inf"]
OUT_OF_RANGE = {"1.5": "1", "-0.5": "0"}
BAD_TEXTS = ["nan", "inf", "-inf", "1e999", "-1e999"]
FRAMES, BLOCK, RATE = 4096, 512, 48000


def write_input(path):
    samples = []
    seed = 1
    for i in range(FRAMES):
        seed = (seed * 1664525 + 1013904223) % 2**32
        noise = (seed >> 8) / 8388608.0 - 1.0
        t = i / RATE
        samples.append(0.5 * math.sin(2 * math.pi * 220 * t) + 0.1 * noise)
        samples.append(0.4 * math.sin(2 * math.pi * 3300 * t) - 0.1 * noise)
    with open(path, "wb") as f:
        f.write(struct.pack("<%df" % len(samples), *samples))


class Probe:
    def __init__(self, probe, plugin, folder):
        self.probe, self.plugin, self.folder = probe, plugin, folder
        self.input = os.path.join(folder, "in.f32")
        write_input(self.input)
        self.count = 0

    def render(self, *options):
        self.count += 1
        out = os.path.join(self.folder, "out%d.f32" % self.count)
        command = [self.probe, self.plugin, "--in", self.input, "--out", out,
                   "--rate", str(RATE), "--block", str(BLOCK)] + list(options)
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            return None, "exit %d: %s" % (result.returncode, (result.stderr or result.stdout).strip()[-300:])
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        values = struct.unpack("<%df" % (len(data) // 4), data)
        if len(values) != 2 * FRAMES:
            return None, "wrote %d samples" % len(values)
        if not all(math.isfinite(v) for v in values):
            return None, "non-finite output"
        return data, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--plugin", required=True)
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        probe = Probe(args.probe, args.plugin, folder)

        def expect(label, expected, *options):
            data, error = probe.render(*options)
            if error is not None:
                failures.append("%s: %s" % (label, error))
            elif data != expected:
                failures.append("%s: output differs from the clean run" % label)

        clean, error = probe.render()
        if error is not None:
            print("clean run failed:", error)
            return 1

        for p in PARAMETERS:
            ends = {}
            for end in ("0", "1"):
                ends[end], error = probe.render("--setn", "%s=%s" % (p, end))
                if error is not None:
                    failures.append("%s=%s: %s" % (p, end, error))
            if None in ends.values():
                continue
            for bad in NON_FINITE:
                # Inside a process call the value reaches the plug-in as sent and is ignored. The
                # framework's edit controller clamps infinities to the range ends before the
                # plug-in sees them, so there they act as the end; NaN passes and is ignored.
                at_controller = clean if bad == "nan" else ends["1" if bad == "inf" else "0"]
                expect("%s=%s controller and first block" % (p, bad), at_controller, "--setn", "%s=%s" % (p, bad))
                expect("%s=%s controller only" % (p, bad), at_controller, "--controller", "%s=%s" % (p, bad))
                expect("%s=%s inside block 3" % (p, bad), clean, "--change-at", "3:%s=%s" % (p, bad))
            for bad, end in OUT_OF_RANGE.items():
                expect("%s=%s controller and first block" % (p, bad), ends[end], "--setn", "%s=%s" % (p, bad))
                mid_end, error = probe.render("--change-at", "3:%s=%s" % (p, end))
                if error is None:
                    expect("%s=%s inside block 3" % (p, bad), mid_end, "--change-at", "3:%s=%s" % (p, bad))
            for text in BAD_TEXTS:
                expect("%s typed \"%s\"" % (p, text), clean, "--set", "%s=%s" % (p, text))

        print("%d renders through the VST3" % probe.count)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
