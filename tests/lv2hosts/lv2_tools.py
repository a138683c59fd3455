#!/usr/bin/env python3
"""The LV2 in the command-line programs that apply an LV2 plug-in to a file:
lv2file, ffmpeg's lv2 filter and GStreamer's lv2 elements. Each renders a
32-bit float WAV at the defaults and with parameters set through the control
ports (lv2file also with a factory preset), and each result must be the
samples gallivant-render writes with the same settings, bit for bit.

  lv2_tools.py --tool lv2file|ffmpeg|gstreamer --bundle DIR --presets DIR --factory DIR --render EXE --uri URI
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audacity"))
from audacity_lv2 import read_float_wav, test_signal, write_float_wav  # noqa: E402  (the WAV helpers)

PROGRAMS = {"lv2file": ("lv2file", "lv2file"), "ffmpeg": ("ffmpeg", "ffmpeg"),
            "gstreamer": ("gst-launch-1.0", "gstreamer1.0-tools gstreamer1.0-plugins-bad")}

# Gain 18 dB on the Hard Clip curve: as the renderer takes them, and as the control ports do.
SETTINGS = {"Gain": "18", "Type": "5"}


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def run(command, env):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail(f"{' '.join(command)} exited {done.returncode}: {(done.stdout + done.stderr)[-600:]}")


def tool_command(tool, uri, source, target, settings, preset):
    if tool == "lv2file":
        command = ["lv2file", "-i", source, "-o", target]
        for port, value in settings.items():
            command += ["-p", f"{port}:{value}"]
        if preset:
            command += ["-P", preset]
        return command + [uri]
    if tool == "ffmpeg":
        escaped = uri.replace(":", "\\\\:")
        controls = "|".join(f"{port}={value}" for port, value in settings.items())
        chain = f"lv2=p={escaped}" + (f":c={controls}" if controls else "")
        return ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source, "-af", chain,
                "-c:a", "pcm_f32le", target]
    # GStreamer names the element after the URI without its scheme, and gives every
    # toggle (the enabled port, the plug-in's bypass) false whatever its default.
    element = uri.split("://", 1)[1].replace(".", "-").replace("/", "-").lower()
    properties = ["enabled=true"] + [f"{port}={value}" for port, value in settings.items()]
    return ["gst-launch-1.0", "-q", "filesrc", f"location={source}", "!", "wavparse", "!", "audioconvert", "!",
            element, *properties, "!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!",
            "filesink", f"location={target}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, choices=sorted(PROGRAMS))
    for option in ("--bundle", "--presets", "--factory", "--render", "--uri"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    program, package = PROGRAMS[args.tool]
    if shutil.which(program) is None:
        print(f"SKIPPED: {program} is not installed (apt install {package})")
        return 77

    work = tempfile.mkdtemp(prefix=f"gallivant-{args.tool}-")
    try:
        lv2 = os.path.join(work, "lv2")
        for bundle in (args.bundle, args.presets):
            shutil.copytree(bundle, os.path.join(lv2, os.path.basename(os.path.normpath(bundle))))
        env = dict(os.environ, HOME=os.path.join(work, "home"), LV2_PATH=lv2,
                   GST_REGISTRY=os.path.join(work, "gst-registry.bin"))
        source = os.path.join(work, "in.wav")
        write_float_wav(source, *test_signal())

        cases = [("defaults", {}, None), ("Gain 18 dB, Hard Clip", SETTINGS, None)]
        if args.tool == "lv2file":
            cases.append(("the factory preset Hard Clip Crunch", {}, "Hard Clip Crunch"))
        for name, settings, preset in cases:
            expected = os.path.join(work, "expected.wav")
            render = [args.render, "--bits", "float", source, expected]
            for port, value in settings.items():
                render[1:1] = ["--set", f"{port}={value}"]
            if preset:
                render[1:1] = ["--preset", os.path.join(args.factory, preset + ".qw")]
            run(render, env)
            got = os.path.join(work, "got.wav")
            run(tool_command(args.tool, args.uri, source, got, settings, preset), env)
            channels, rate, samples = read_float_wav(got)
            _, _, wanted = read_float_wav(expected)
            different = sum(1 for a, b in zip(samples, wanted) if a != b)
            print(f"{args.tool}, {name}: {channels} channels at {rate} Hz, {len(samples) // max(channels, 1)} frames, "
                  f"{different} samples differ from gallivant-render")
            if len(samples) != len(wanted) or different:
                fail(f"{args.tool}, {name}: not gallivant-render's samples")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
