#!/usr/bin/env python3
"""The Windows AAX through the project's own AAX host (tools/aaxhost) under wine,
against the Windows VST3 through vst3probe and the Linux gallivant-render.

  describe    what the binary registers: identity, effect, the three components
  parameters  names, defaults, steps and value texts as the VST3 shows them,
              at ordinary and hostile normalised values and typed texts
  audio       renders bit for bit equal to the VST3 and the renderer at every rate,
              buffer size and layout; a change reaches the audio at the next buffer;
              the master bypass passes the input through
  state       the chunk round trip, across to the VST3 state and back, a factory
              preset through the chunk, and the damaged-state table

  prefix      makes the wine prefix the others share

usage: aax_checks.py CHECK --aaxhost EXE --aax BUNDLE --vst3probe EXE --vst3 BUNDLE
                     --work DIR [--wineprefix DIR] [--render TOOL] [--presets DIR]"""

import argparse
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", d) for d in ("support", "windows", "arm", "clap")]
from checks import check, finish  # noqa: E402
from compare_arm import sample_bits  # noqa: E402
from compare_builds import read_wav, write_wav  # noqa: E402
from compare_formats import test_signal  # noqa: E402

WINE = "/usr/lib/wine/wine64"
IDENTIFIERS = ["Threshold", "Attack", "Release", "Type", "Gain", "Spectrum", "StereoTilt", "Distortion", "HighPass", "DryWet"]
LAYOUTS = {"mono": "1-1", "mono-stereo": "1-2", "stereo": "2-2"}
STATE_MAGIC = 0x21324356

# Texts as a user types them; every tool reads them with the plug-in's own parser.
SETTINGS = {
    "Exponential": {"Type": "Exponential", "Gain": "16", "Spectrum": "9000"},
    "Soft Clip": {"Type": "Soft Clip", "Gain": "16", "Spectrum": "9000"},
    "Triangle Foldback": {"Type": "Triangle Foldback", "Gain": "16", "Spectrum": "9000"},
    "Sine Shred": {"Type": "Sine Shred", "Gain": "16", "Spectrum": "9000"},
    "Symmetric Warp": {"Type": "Symmetric Warp", "Gain": "16", "Spectrum": "9000"},
    "gate": {"Type": "Soft Clip", "Threshold": "-18", "Attack": "30", "Release": "200", "Gain": "20"},
    "clean path": {"HighPass": "150", "Spectrum": "700", "Distortion": "30", "Type": "Sine Foldback"},
    "mix": {"DryWet": "40", "StereoTilt": "-15", "Gain": "12", "Type": "Multi Foldback"},
}
# Every rate with every buffer size once, the layouts and settings spread over them.
RENDERS = [
    (44100, 32, "stereo", "Exponential"), (44100, 64, "mono", "gate"),
    (44100, 512, "mono-stereo", "clean path"), (44100, 1024, "stereo", "mix"),
    (48000, 32, "mono-stereo", "Soft Clip"), (48000, 64, "stereo", "Triangle Foldback"),
    (48000, 512, "mono", "Sine Shred"), (48000, 1024, "mono-stereo", "gate"),
    (96000, 32, "mono", "mix"), (96000, 64, "mono-stereo", "Symmetric Warp"),
    (96000, 512, "stereo", "gate"), (96000, 1024, "mono", "clean path"),
]


class Wine:
    """Programs run under wine in one prefix, timed. A wine server kept for some
    seconds after each program saves starting one for every run; the output goes
    through files, since wine's own service processes keep a pipe open for as
    long as the server lives."""

    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.seconds = {}

    @staticmethod
    def path(p):
        return "Z:" + os.path.abspath(p).replace("/", "\\")

    def run(self, cmd, who):
        result = self.once(cmd, who)
        if result.returncode != 0 and not result.stdout and not result.stderr:
            # Seen with the VST3 probe, a few times in some hundred runs on a loaded
            # machine: it ends with 1 without a word, not even its buffered
            # output. Both hosts say why they fail; this is wine or a teardown.
            print("NOTE: ended with %d and said nothing, run again: %s" % (result.returncode, " ".join(cmd)))
            result = self.once(cmd, who)
        return result

    def once(self, cmd, who):
        server = os.path.join(os.path.dirname(WINE), "wineserver")
        subprocess.run([server, "-p10"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            returncode = subprocess.run([WINE] + cmd, env=self.env, stdout=out, stderr=err, timeout=300).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(cmd, returncode, out.read().decode("utf-8", "replace"),
                                                 err.read().decode("utf-8", "replace"))
        self.seconds[who] = self.seconds.get(who, 0.0) + time.monotonic() - start
        return result

    def arguments(self, args):
        """Paths marked "@path" or "NAME=@path", as wine sees them."""
        def convert(a):
            if a.startswith("@"):
                return self.path(a[1:])
            name, marked, path = a.partition("=@")
            return name + "=" + self.path(path) if marked else a
        return [convert(a) for a in args]


class AaxHost:
    def __init__(self, wine, exe, bundle):
        self.wine, self.exe, self.bundle = wine, exe, bundle

    def run(self, command, *args, expect_failure=False):
        cmd = [self.exe, command, self.wine.path(self.bundle)] + self.wine.arguments(args)
        proc = self.wine.run(cmd, "the AAX host")
        if proc.returncode != 0 and not expect_failure:
            raise RuntimeError("%s failed (%d):\n%s" % (" ".join(cmd), proc.returncode, proc.stderr))
        return proc if expect_failure else proc.stdout


class Vst3Probe:
    """The Windows vst3probe; its output as compare_builds.Probe reads it."""

    def __init__(self, wine, exe, bundle):
        self.wine, self.exe, self.bundle = wine, exe, bundle

    def run(self, *args, layout="2-2"):
        cmd = [self.exe, self.wine.path(self.bundle), "--layout", layout] + self.wine.arguments(args)
        proc = self.wine.run(cmd, "the VST3 probe")
        if proc.returncode != 0:
            raise RuntimeError("%s failed (%d):\n%s" % (" ".join(cmd), proc.returncode, proc.stderr))
        return dict(line.split("=", 1) for line in proc.stdout.splitlines() if "=" in line)


def texts_for_aax(texts):
    return sum((["--text", "%s=%s" % kv] for kv in texts.items()), [])


def texts_for_others(texts):
    return sum((["--set", "%s=%s" % kv] for kv in texts.items()), [])


def inputs(work, rate):
    """The stereo test file and its right channel as the mono one."""
    stereo, mono = os.path.join(work, "in-%d-2.wav" % rate), os.path.join(work, "in-%d-1.wav" % rate)
    if not os.path.exists(mono):
        channels = test_signal(rate)
        write_wav(stereo, channels, rate)
        write_wav(mono, channels[1:], rate)
    return {"stereo": stereo, "mono-stereo": mono, "mono": mono}


def vst3_parameters(info):
    return [{k: info.get("param[%d].%s" % (i, k)) for k in ("id", "title", "steps", "default", "value", "text")}
            for i in range(int(info.get("param.count", 0)))]


def blob(text, path):
    """The plug-in's state blob around an XML text."""
    data = text.encode("utf-8")
    with open(path, "wb") as f:
        f.write(struct.pack("<II", STATE_MAGIC, len(data)) + data + b"\0")
    return path


def blob_text(data):
    magic, count = struct.unpack_from("<II", data)
    if magic != STATE_MAGIC or count != len(data) - 9 or data[-1:] != b"\0":
        raise ValueError("not a state blob: magic %08x, count %d of %d bytes" % (magic, count, len(data)))
    return data[8:8 + count].decode("utf-8")


#==============================================================================
def check_describe(aax, args, f):
    proc = aax.run("describe", expect_failure=True)
    check("registered without anything the host does not expect", proc.returncode == 0, proc.stderr.strip()[-300:])
    d = json.loads(proc.stdout)
    check("manufacturer, package names and version",
          (d["manufacturer"], d["package_names"], d["package_version"]) == ("Quillwort", ["Gallivant v2", "Gallivant v2"], 0x20004),
          "%r %r %#x" % (d["manufacturer"], d["package_names"], d["package_version"] or 0))
    check("the host was asked for nothing it does not make", not d["unanswered"], ", ".join(d["unanswered"]))
    check("one effect", len(d["effects"]) == 1, str(len(d["effects"])))
    effect = d["effects"][0]
    check("the effect's identifier, name and category 0x2000",
          (effect["id"], effect["names"], effect["categories"]) == ("audio.quillwort.gallivant2", ["Gallivant v2"], [0x2000]),
          "%r %r %r" % (effect["id"], effect["names"], effect["categories"]))
    check("data model and GUI creation procedures, no page table, no meters, no MIDI",
          sorted(effect["procs"]) == ["create_effect_gui", "create_effect_parameters"]
          and not effect["resources"] and not effect["meters"] and not effect["midi_nodes"],
          "%r %r %r" % (effect["procs"], effect["resources"], effect["meters"]))

    components = effect["components"]
    procs = [c["process_procs"] for c in components]
    stems = [(p[0]["properties"].get("input_stem_format"), p[0]["properties"].get("output_stem_format")) for p in procs if p]
    check("three components, mono to mono, mono to stereo and stereo to stereo, one native procedure each",
          stems == [("mono", "mono"), ("mono", "stereo"), ("stereo", "stereo")]
          and all(len(p) == 1 and p[0]["kind"] == "native" for p in procs), str(stems))
    ids = []
    for c, (stem, p) in zip(components, zip(stems, procs)):
        props = p[0]["properties"]
        name = "%s to %s" % stem
        check("%s: codes QWLT/gal2, bypass allowed, multi-mono, observes the transport, no side chain" % name,
              (props.get("manufacturer_id"), props.get("product_id"), props.get("can_bypass"),
               props.get("constraint_multi_mono_support"), props.get("observes_transport_state"),
               props.get("supports_side_chain_input")) == ("QWLT", "gal2", 1, 1, 1, None), str(props))
        check("%s: a native and an AudioSuite plug-in ID" % name,
              len(props.get("plugin_id_native", "")) == 4 and len(props.get("plugin_id_audiosuite", "")) == 4,
              "%r %r" % (props.get("plugin_id_native"), props.get("plugin_id_audiosuite")))
        ids += [props.get("plugin_id_native"), props.get("plugin_id_audiosuite")]
        fields = [(x["kind"], x["size"]) for x in c["fields"]]
        # The wrapper's context: audio, buffer length, the bypass port (a 32-bit
        # packet), the instance pointer, the prepared flag and two pointer-sized
        # placeholders (no meters, no side chain).
        check("%s: the process procedure's context fields" % name,
              fields == [("audio in", 0), ("audio out", 0), ("buffer length", 0), ("data in", 4), ("private data", 8),
                         ("private data", 4), ("private data", 8), ("private data", 8)]
              and [x["index"] for x in c["fields"]] == list(range(8)), str(c["fields"]))
    check("the six plug-in IDs differ", len(set(ids)) == 6, str(ids))
    check("built on the SDK 2.9 (ACFGetSDKVersion)", int(d["sdk_version"]) >> 32 == 0x0209, "%#x" % int(d["sdk_version"]))
    print("registered: %s, plug-in IDs %s" % (effect["id"], " ".join(ids)))

    # A binary of another format: the host says what is missing instead of guessing.
    vst3_binary = os.path.join(args.vst3, "Contents", "x86_64-win", os.path.basename(args.vst3))
    other = AaxHost(aax.wine, aax.exe, vst3_binary).run("describe", expect_failure=True)
    check("the VST3 binary is refused for want of the ACF entry points",
          other.returncode == 1 and "does not export ACF" in other.stderr, other.stderr.strip()[-200:])


#==============================================================================
def check_parameters(aax, vst3, args, f):
    # Ordinary positions, the ends, and what a host should not send.
    values = ["0", "0.1", "0.25", "0.5", "0.75", "0.9", "1", "nan", "inf", "-inf", "1.5", "-0.5"]
    typed = ["nan", "inf", "-inf", "1e999", "-1e999"]

    defaults = json.loads(aax.run("params"))
    info = vst3.run("--info")
    ours, theirs = defaults["parameters"], vst3_parameters(info)
    check("the data model lists the ten parameters, then the master bypass",
          [p["id"] for p in ours] == IDENTIFIERS + ["MasterBypassID"] and defaults["master_bypass"] == "MasterBypassID",
          str([p["id"] for p in ours]))
    check("names as the VST3 titles, the bypass as \"Master Bypass\"",
          [p["name"] for p in ours] == [p["title"] for p in theirs[:10]] + ["Master Bypass"],
          str([(p["name"], q["title"]) for p, q in zip(ours, theirs)]))
    check("defaults and their texts as the VST3's",
          all("%g" % p["default"] == q["default"] and p["text"] == q["text"] for p, q in zip(ours, theirs[:10])),
          str([(p["default"], q["default"], p["text"], q["text"]) for p, q in zip(ours, theirs)]))
    # The VST3 counts the steps between values (0 for continuous), the AAX the
    # values themselves, capped by the wrapper at 2048.
    check("steps: Type has its fifteen curves, the rest are continuous, the bypass a switch",
          all((p["steps"], p["type"]) == ((int(q["steps"]) + 1, "discrete") if q["steps"] != "0" else (2048, "continuous"))
              for p, q in zip(ours, theirs[:10]))
          and (ours[10]["steps"], ours[10]["type"], ours[10]["default"], ours[10]["text"]) == (2, "discrete", 0.0, theirs[10]["text"]),
          str([(p["steps"], p["type"], q["steps"]) for p, q in zip(ours, theirs)]))
    # Not the processor's text: the wrapper's AAX parameters show their own
    # normalised value there, which a host reading the current value's string sees.
    print("current-value strings (GetParameterValueString): %s" % ", ".join(
        "%s \"%s\"" % (p["id"], p["value_string"]) for p in ours))
    check("no latency, two chunks: the library's controls and the plug-in's own",
          defaults["latency"] == 0 and defaults["chunks"] == ["elck", "juce"], "%r %r" % (defaults["latency"], defaults["chunks"]))

    # Every parameter set to the same value through each format's own door. The
    # texts name what the processor holds; the values agree where both formats
    # report the processor's value: the VST3's edit controller keeps a choice's
    # position unsnapped and a NaN as it came, the AAX data model reports the
    # processor's parameter.
    differing = []
    for kind, items in (("normalised", values), ("typed", typed)):
        for x in items:
            aax_args = sum((["--set" if kind == "normalised" else "--text", "%s=%s" % (p, x)] for p in IDENTIFIERS), [])
            vst3_args = sum((["--setn" if kind == "normalised" else "--set", "%s=%s" % (p, x)] for p in IDENTIFIERS), [])
            a = json.loads(aax.run("params", *aax_args))["parameters"]
            v = vst3_parameters(vst3.run("--info", *vst3_args))
            for p, q in zip(a[:10], v[:10]):
                same_value = p["type"] == "discrete" or q["value"] in ("nan", "-nan") or "%g" % p["value"] == q["value"]
                if p["text"] != q["text"] or not same_value:
                    differing.append("%s %s=%s: AAX %g \"%s\", VST3 %s \"%s\"" % (kind, p["id"], x, p["value"], p["text"],
                                                                                   q["value"], q["text"]))
    check("set to %d normalised values (%s) and %d typed texts, every parameter reads as in the VST3"
          % (len(values), " ".join(values), len(typed)), not differing, "; ".join(differing[:6]))

    # Texts the data model gives for values it is asked about, without setting them.
    at = json.loads(aax.run("params", "--at", "0.5,0.25"))["parameters"]
    quarter = {p["id"]: dict((x, t) for x, t in p["texts"]) for p in at}
    half = vst3_parameters(vst3.run("--info", *sum((["--setn", "%s=0.5" % p] for p in IDENTIFIERS), [])))
    check("texts asked for at a value match the VST3's at that value",
          all(quarter[p][0.5] == q["text"] for p, q in zip(IDENTIFIERS, half)) and quarter["StereoTilt"][0.25] == "L 10.0 %",
          str([(quarter[p][0.5], q["text"]) for p, q in zip(IDENTIFIERS, half)]))


#==============================================================================
def check_audio(aax, vst3, args, f):
    def vst3_render(source, out, layout, block, extra):
        vst3.run("--in", "@" + source, "--out", "@" + out, "--block", str(block), *extra, layout=LAYOUTS[layout])

    compared = {"VST3": 0, "gallivant-render": 0}
    for rate, block, layout, name in RENDERS:
        source = inputs(f(""), rate)[layout]
        key = "%d-%d-%s-%s" % (rate, block, layout, name.replace(" ", "-"))
        texts = SETTINGS[name]
        aax.run("process", "--layout", layout, "--block", str(block), "--in", "@" + source, "--out", "@" + f("aax-%s.wav" % key),
                *texts_for_aax(texts))
        vst3_render(source, f("vst3-%s.wav" % key), layout, block, texts_for_others(texts))
        outputs = {"VST3": f("vst3-%s.wav" % key)}
        if args.render and layout != "mono-stereo":  # the renderer keeps the file's own layout
            subprocess.run([args.render, "--quiet", "--block", str(block), source, f("render-%s.wav" % key)]
                           + texts_for_others(texts), check=True, timeout=300)
            outputs["gallivant-render"] = f("render-%s.wav" % key)
        ours = sample_bits(f("aax-%s.wav" % key))
        differing = [k for k, path in outputs.items() if sample_bits(path) != ours]
        for k in outputs:
            compared[k] += k not in differing
        check("%s at %d Hz, buffers of %d, %s: the AAX renders what %s render%s" % (
              name, rate, block, layout, " and ".join(outputs), "s" if len(outputs) == 1 else ""),
              not differing and ours != sample_bits(source) and len(ours) > 0,
              ("differs from %s" % ", ".join(differing)) if differing else "")
    print("bit-identical renders: %d against the VST3, %d against gallivant-render" % (compared["VST3"], compared["gallivant-render"]))

    # A change through the data model between buffers: the buffers before it
    # are untouched, and the rest sound as the VST3 given the same change there.
    rate, block, at = 48000, 64, 5
    source = inputs(f(""), rate)["stereo"]
    base = ["--block", str(block), "--in", "@" + source]
    aax.run("process", *base, "--out", "@" + f("steady.wav"), "--set", "Gain=0.2")
    aax.run("process", *base, "--out", "@" + f("changed.wav"), "--set", "Gain=0.2", "--change-at", "%d:Gain=1" % at)
    vst3.run("--in", "@" + source, "--out", "@" + f("vst3-changed.wav"), "--block", str(block),
             "--setn", "Gain=0.2", "--change-at", "%d:Gain=1" % at)
    steady, changed = sample_bits(f("steady.wav")), sample_bits(f("changed.wav"))
    split = at * block * 2 * 4  # frames of the first buffers, stereo floats
    check("a value set between buffers %d and %d leaves the buffers before it alone" % (at - 1, at),
          changed[:split] == steady[:split] and changed[split:split + block * 8] != steady[split:split + block * 8])
    check("and from buffer %d on sounds as the VST3 given the change there" % at, changed == sample_bits(f("vst3-changed.wav")))

    # The AudioSuite variant runs the same algorithm offline.
    aax.run("process", *base, "--out", "@" + f("audiosuite.wav"), "--set", "Gain=0.2", "--audiosuite")
    check("the AudioSuite variant renders what the real-time one renders", sample_bits(f("audiosuite.wav")) == steady)

    # A multi-mono insert on a stereo track: a mono instance for each channel, both
    # run in each call of the process procedure, each as a mono insert alone.
    stereo = inputs(f(""), rate)["stereo"]
    left = f("in-%d-left.wav" % rate)
    write_wav(left, read_wav(stereo)[:1], rate)
    texts = texts_for_aax(SETTINGS["gate"])
    aax.run("process", "--multi-mono", "--block", str(block), "--in", "@" + stereo, "--out", "@" + f("multi-mono.wav"), *texts)
    for name, source in (("left", left), ("right", inputs(f(""), rate)["mono"])):
        aax.run("process", "--layout", "mono", "--block", str(block), "--in", "@" + source, "--out", "@" + f("mono-%s.wav" % name), *texts)
    both = read_wav(f("multi-mono.wav"))
    check("multi-mono: two mono instances in one call render each channel as a mono insert alone",
          both[0] == read_wav(f("mono-left.wav"))[0] and both[1] == read_wav(f("mono-right.wav"))[0] and both[0] != both[1])

    # The master bypass reaches the algorithm as a packet on its port.
    driven = texts_for_aax(SETTINGS["gate"])
    for layout in ("mono", "stereo"):
        source = inputs(f(""), rate)[layout]
        aax.run("process", "--layout", layout, "--block", "512", "--in", "@" + source, "--out", "@" + f("bypass-%s.wav" % layout),
                "--bypass", *driven)
        check("bypassed (%s), the output is the input, bit for bit" % layout,
              sample_bits(f("bypass-%s.wav" % layout)) == sample_bits(source))
    source = inputs(f(""), rate)["mono-stereo"]
    aax.run("process", "--layout", "mono-stereo", "--in", "@" + source, "--out", "@" + f("bypass-mono-stereo.wav"), "--bypass", *driven)
    vst3_render(source, f("vst3-bypass-mono-stereo.wav"), "mono-stereo", 512, texts_for_others(SETTINGS["gate"]) + ["--setn", "Bypass=1"])
    check("bypassed mono to stereo: the input on the left, as the VST3 bypasses it",
          sample_bits(f("bypass-mono-stereo.wav")) == sample_bits(f("vst3-bypass-mono-stereo.wav"))
          and read_wav(f("bypass-mono-stereo.wav"))[0] == read_wav(source)[0])
    source = inputs(f(""), rate)["stereo"]
    aax.run("process", "--block", str(block), "--in", "@" + source, "--out", "@" + f("bypass-later.wav"), *driven,
            "--change-at", "%d:MasterBypassID=1" % at)
    aax.run("process", "--block", str(block), "--in", "@" + source, "--out", "@" + f("driven.wav"), *driven)
    later, processed, dry = sample_bits(f("bypass-later.wav")), sample_bits(f("driven.wav")), sample_bits(source)
    check("bypass switched on between buffers: processed before, the input from buffer %d on" % at,
          later[:split] == processed[:split] and later[split:] == dry[split:] and processed[split:] != dry[split:])


#==============================================================================
def damaged_blobs(valid, folder):
    """The damaged-state table of the other formats' tests (the state blob tests and
    the CLAP host's), made from a valid blob: each file must change nothing."""
    text = blob_text(valid)
    body = text[text.index("?> ") + 3:]
    at = text.index(".qw")
    cases = {
        "empty": b"",
        "header only": valid[:8],
        "header and one byte": valid[:9],
        "truncated text": valid[:len(valid) // 2],
        "wrong magic": b"\x57" + valid[1:],
        "zero count": valid[:4] + struct.pack("<I", 0) + valid[8:],
        "negative count": valid[:4] + struct.pack("<I", 0xFFFFFFFF) + valid[8:],
        "most negative count": valid[:4] + struct.pack("<I", 0x80000000) + valid[8:],
        "invalid UTF-8": valid[:8 + at] + b"\xff" + valid[9 + at:],
        "not XML": "Quillwort presetPath=/elsewhere",
        "root tag in other letter case": text.replace("<Quillwort ", "<quillwort ").replace("</Quillwort>", "</quillwort>"),
        "other root tag": text.replace("<Quillwort ", "<Gallivant ").replace("</Quillwort>", "</Gallivant>"),
        "processing instruction inside an element": text.replace("<Parameters>", "<Parameters><?note?>text"),
        "attribute named twice": text.replace('<PARAM id="Gain" value=', '<PARAM id="Gain" value="5" value='),
        "nesting deeper than a state has": text.replace("</Parameters>", "</Parameters>" + "<n>" * 100 + "</n>" * 100),
        "very deep nesting": text.replace("</Parameters>", "</Parameters>" + "<n>" * 200000 + "</n>" * 200000),
        "document type with a recursive entity":
            '<?xml version="1.0"?><!DOCTYPE Quillwort [<!ENTITY e "&e;">]>' + body.replace(".qw", "&e;"),
    }
    rng = random.Random(99)
    for n in range(1, len(valid), 1 + len(valid) // 12):
        cases["first %d bytes" % n] = valid[:n]
    for i in range(24):
        noise = bytes(rng.randrange(256) for _ in range(1 + i * 37 % 700))
        cases["random %d" % i] = (valid[:8] + noise[8:]) if i % 2 and len(noise) > 8 else noise
    paths = []
    for i, (name, content) in enumerate(cases.items()):
        path = os.path.join(folder, "damaged-%02d.bin" % i)
        if isinstance(content, str):
            blob(content, path)
        else:
            with open(path, "wb") as out:
                out.write(content)
        paths.append((name, path))
    return paths


def check_state(aax, vst3, args, f):
    rate = 48000
    source = inputs(f(""), rate)["stereo"]
    texts = SETTINGS["mix"]
    audio = lambda out: ["--in", "@" + source, "--out", "@" + f(out)]

    # Saved by the AAX: every chunk in one file, and the plug-in's own one alone.
    aax.run("process", *texts_for_aax(texts), *audio("aax-set.wav"), "--chunks-out", "@" + f("aax.chunks"),
            "--chunk-out", "juce=@" + f("aax.juce"))
    vst3.run("--state-out", "@" + f("vst3.state"), *texts_for_others(texts), *audio("vst3-set.wav"))
    expected = json.loads(aax.run("params", *texts_for_aax(texts)))["parameters"]
    own, vst3_state = open(f("aax.juce"), "rb").read(), open(f("vst3.state"), "rb").read()
    check("the AAX's own chunk is the state blob the VST3 state begins with",
          vst3_state.startswith(own) and "<Parameters>" in blob_text(own), "%d and %d bytes" % (len(own), len(vst3_state)))

    # Restored into a fresh instance: every chunk, as a host reopens a session.
    restored = json.loads(aax.run("params", "--chunks-in", "@" + f("aax.chunks")))["parameters"]
    check("the chunks restore the parameters they were saved with",
          [(p["value"], p["text"]) for p in restored] == [(p["value"], p["text"]) for p in expected])
    aax.run("process", "--chunks-in", "@" + f("aax.chunks"), *audio("aax-restored.wav"), "--chunks-out", "@" + f("aax-again.chunks"))
    check("and the sound, and are saved again byte for byte",
          sample_bits(f("aax-restored.wav")) == sample_bits(f("aax-set.wav"))
          and open(f("aax-again.chunks"), "rb").read() == open(f("aax.chunks"), "rb").read())

    # Across to the VST3 and back.
    cut = 8 + struct.unpack_from("<I", vst3_state, 4)[0] + 1
    with open(f("vst3.blob"), "wb") as out:
        out.write(vst3_state[:cut])
    from_vst3 = json.loads(aax.run("params", "--chunk-in", "juce=@" + f("vst3.blob")))["parameters"]
    aax.run("process", "--chunk-in", "juce=@" + f("vst3.blob"), *audio("aax-from-vst3.wav"))
    check("the AAX restores the VST3's state: its parameters and sound",
          [(p["value"], p["text"]) for p in from_vst3] == [(p["value"], p["text"]) for p in expected]
          and sample_bits(f("aax-from-vst3.wav")) == sample_bits(f("vst3-set.wav")))
    info = vst3.run("--info", "--state-in", "@" + f("aax.juce"), *audio("vst3-from-aax.wav"))
    check("the VST3 restores the AAX's chunk: its parameters and sound",
          [(q["value"], q["text"]) for q in vst3_parameters(info)[:10]] == [("%g" % p["value"], p["text"]) for p in expected[:10]]
          and sample_bits(f("vst3-from-aax.wav")) == sample_bits(f("vst3-set.wav")))

    # A factory preset through the chunk, as gallivant-render loads the file.
    if args.render and args.presets:
        name = "Gated Sine Shred Stabs"
        preset = os.path.join(args.presets, name + ".qw")
        xml = open(preset, encoding="utf-8").read()
        parameters = xml[xml.index("<Parameters>"):xml.index("</Parameters>") + len("</Parameters>")]
        state = blob('<?xml version="1.0" encoding="UTF-8"?> <Quillwort presetPath="C:/Presets/%s.qw">%s</Quillwort>'
                     % (name, " ".join(parameters.split())), f("preset.blob"))
        aax.run("process", "--chunk-in", "juce=@" + state, *audio("aax-preset.wav"))
        subprocess.run([args.render, "--quiet", "--preset", preset, source, f("render-preset.wav")], check=True, timeout=300)
        check("a factory preset given as the chunk renders as gallivant-render renders the preset file",
              sample_bits(f("aax-preset.wav")) == sample_bits(f("render-preset.wav"))
              and sample_bits(f("aax-preset.wav")) != sample_bits(f("aax-set.wav")))

    # The damaged-state table: nothing changes, nothing crashes, the sound stays.
    cases = damaged_blobs(own, f(""))
    proc = aax.run("damaged", "--chunk", "juce", "--valid", "@" + f("aax.juce"), *audio("aax-after-damage.wav"),
                   *["@" + p for _, p in cases], expect_failure=True)
    lines = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]
    changed = [name for (name, _), line in zip(cases, lines) if not line["unchanged"]]
    check("%d damaged chunks: each read without a crash and none changed a parameter or a chunk" % len(cases),
          proc.returncode == 0 and len(lines) == len(cases) and not changed,
          "exit %d, %d of %d answered, changed by %s; %s" % (proc.returncode, len(lines), len(cases), changed, proc.stderr.strip()[-300:]))
    check("after them the instance sounds as the valid state",
          proc.returncode == 0 and sample_bits(f("aax-after-damage.wav")) == sample_bits(f("aax-set.wav")))


#==============================================================================
def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("check", choices=["prefix", "describe", "parameters", "audio", "state"])
    ap.add_argument("--aaxhost", required=True)
    ap.add_argument("--aax", required=True)
    ap.add_argument("--vst3probe", required=True)
    ap.add_argument("--vst3", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--wineprefix", help="the wine prefix the checks share (default: one in --work)")
    ap.add_argument("--render")
    ap.add_argument("--presets")
    args = ap.parse_args()

    missing = [p for p in (args.aaxhost, args.aax, args.vst3probe, args.vst3) if not os.path.exists(p)]
    if missing:
        print("SKIPPED: no Windows AAX build: missing %s (scripts/build-windows.sh with the AAX SDK makes it)" % ", ".join(missing))
        required = any(os.environ.get(v) == "1" for v in ("GALLIVANT_REQUIRE_WINDOWS", "GALLIVANT_REQUIRE_AAX"))
        return 1 if required else 77

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    f = lambda name: os.path.join(work, name)
    wine = Wine(args.wineprefix or f("wineprefix"))
    aax, vst3 = AaxHost(wine, args.aaxhost, args.aax), Vst3Probe(wine, args.vst3probe, args.vst3)
    if args.check == "prefix":
        # Made (or brought up to date) by the first program wine runs in it.
        start = time.monotonic()
        proc = aax.run("describe", "--no-such-option", expect_failure=True)
        print("wine prefix ready in %.1f s" % (time.monotonic() - start))
        return 0 if proc.returncode == 2 else 1
    checks = {"describe": check_describe, "parameters": check_parameters, "audio": check_audio, "state": check_state}
    if args.check == "describe":
        checks[args.check](aax, args, f)
    else:
        checks[args.check](aax, vst3, args, f)
    print("wine: %s" % ", ".join("%.1f s in %s" % (s, who) for who, s in sorted(wine.seconds.items())))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
