#!/usr/bin/env python3
"""Installs a Linux release archive as a user would: unpacked, its install.sh
run with a temporary HOME that already holds the user's own things and a PATH
of shell tools only (no compiler, no package manager, no cmake). Then the
installed plug-ins are loaded and rendered, and its uninstall.sh must leave the
home folder as it was.

x86-64: JUCE's VST3 and LV2 hosting (the host tests) load the installed bundles,
the installed VST3 renders what the installed gallivant-render renders, and the
renderer reads every installed factory preset.
aarch64 (under qemu-aarch64): the aarch64 probe host loads the installed VST3,
which renders bit for bit what the x86-64 VST3 renders; so does the installed
gallivant-render against the x86-64 one.

usage: installed_archive.py --archive A --source DIR --work DIR --probe EXE
           [--host-tests EXE] [--clap-host EXE] | [--arm-probe EXE --native-bundle B --native-render EXE]"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "windows"))
sys.path.insert(0, os.path.join(here, "..", "arm"))
from compare_builds import Probe, difference, read_wav, rms, test_signal, write_wav  # noqa: E402
from compare_arm import EmulatedProbe, sample_bits  # noqa: E402

DATA = ".local/share/Quillwort/Gallivant v2"
VST3 = ".vst3/QuillwortGallivant2.vst3"
LV2 = ".lv2/QuillwortGallivant2.lv2"
# What install.sh and uninstall.sh may use: a shell and its everyday tools.
TOOLS = ["bash", "sh", "env", "cat", "uname", "dirname", "basename", "rm", "rmdir", "mkdir", "cp", "mv",
         "sort", "ls", "awk", "cut", "sed", "grep", "find", "head", "tail", "tr", "wc"]
SHARED = {".vst3/", ".lv2/", ".clap/", ".local/", ".local/bin/", ".local/share/", ".local/share/doc/"}
NOT_THERE = ["cc", "gcc", "g++", "c++", "clang", "clang++", "cmake", "make", "ninja", "ld",
             "apt", "apt-get", "dpkg", "sudo", "pkg-config"]
# Real values, as a musician types them, through the renderer and the VST3 alike.
SETTINGS = [
    ("defaults", {}),
    ("hard clip, gated", {"Gain": "18", "Type": "Hard Clip", "Spectrum": "4000", "Threshold": "-30",
                          "Distortion": "80", "DryWet": "100"}),
    ("shred, tilted", {"Gain": "6", "Type": "Binary Shred", "StereoTilt": "12", "HighPass": "50", "DryWet": "70"}),
]

results = []


def check(name, ok, detail=""):
    results.append(bool(ok))
    print("%s: %s%s" % ("ok" if ok else "FAIL", name, (" (%s)" % detail) if detail else ""), flush=True)
    return ok


def snapshot(home):
    """Every file with its checksum and every folder, relative to the home folder."""
    seen = set()
    for root, dirs, files in os.walk(home):
        rel = os.path.relpath(root, home)
        seen.add(rel + "/")
        for f in files:
            with open(os.path.join(root, f), "rb") as fh:
                seen.add("%s %s" % (os.path.join(rel, f), hashlib.sha256(fh.read()).hexdigest()))
    return seen


def user_things(home):
    """The user's own files, some inside the product's folders."""
    for rel, text in ((DATA + "/Presets/User/Mine.qw", '<Quillwort product="Gallivant v2"/>\n'),
                      (DATA + "/Presets/Factory/My Tweak.qw", '<Quillwort product="Gallivant v2"/>\n'),
                      (".config/Quillwort/Gallivant v2/Gallivant v2.settings", "<PROPERTIES/>\n"),
                      (".vst3/Other.vst3/Contents/plugin.so", "another plug-in\n"),
                      (".local/bin/other-tool", "#!/bin/sh\n")):
        os.makedirs(os.path.dirname(os.path.join(home, rel)), exist_ok=True)
        with open(os.path.join(home, rel), "w") as f:
            f.write(text)


def shell_path(work, arch):
    """A folder of the shell tools only; on another architecture, a uname that
    answers as the archive's machine would."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder)
    for tool in TOOLS:
        found = shutil.which(tool)
        if found and not (tool == "uname" and arch != os.uname().machine):
            os.symlink(found, os.path.join(folder, tool))
    if arch != os.uname().machine:
        with open(os.path.join(folder, "uname"), "w") as f:
            f.write('#!/bin/sh\n[ "$1" = -m ] && echo %s || exec %s "$@"\n' % (arch, shutil.which("uname")))
        os.chmod(os.path.join(folder, "uname"), 0o755)
    return folder


def run_script(script, home, path):
    env = {"HOME": home, "PATH": path, "LANG": "C"}
    proc = subprocess.run(["bash", script], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=300, executable=shutil.which("bash"))
    print(proc.stdout, end="")
    return proc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--archive", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--probe", required=True, help="the x86-64 probe host")
    ap.add_argument("--host-tests")
    ap.add_argument("--clap-host")
    ap.add_argument("--arm-probe")
    ap.add_argument("--native-bundle")
    ap.add_argument("--native-render")
    ap.add_argument("--qemu", default=shutil.which("qemu-aarch64") or "/usr/bin/qemu-aarch64")
    args = ap.parse_args()
    if not os.path.isfile(args.archive):
        print("no %s (scripts/release.sh makes it)" % args.archive)
        return 1 if os.environ.get("GALLIVANT_REQUIRE_RELEASE") == "1" else 77
    arch = "aarch64" if args.archive.endswith("-aarch64.tar.gz") else "x86_64"

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with tarfile.open(args.archive) as tar:
        top = tar.getnames()[0].split("/")[0]
        tar.extractall(work)
    unpacked = os.path.join(work, top)
    home = os.path.join(work, "home")
    user_things(home)
    before = snapshot(home)

    path = shell_path(work, arch)
    present = [tool for tool in NOT_THERE if shutil.which(tool, path=path)]
    check("the PATH holds no compiler, build tool or package manager", not present, ", ".join(present))

    installed = run_script(os.path.join(unpacked, "install.sh"), home, path)
    if not check("install.sh succeeds", installed.returncode == 0, "exit %d" % installed.returncode):
        return 1

    # Every file of the archive's home folder is in the user's, the same bytes.
    shipped = os.path.join(unpacked, "home")
    manifest_rel = os.path.join(DATA, "installed-files.txt")
    wrong = []
    count = 0
    for root, _, files in os.walk(shipped):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), shipped)
            count += 1
            if rel == manifest_rel:
                continue
            target = os.path.join(home, rel)
            if not os.path.isfile(target) or open(target, "rb").read() != open(os.path.join(root, f), "rb").read():
                wrong.append(rel)
            elif os.access(os.path.join(root, f), os.X_OK) != os.access(target, os.X_OK):
                wrong.append(rel + " (mode)")
    check("install.sh placed every one of the %d files" % count, count > 20 and not wrong, ", ".join(wrong[:5]))
    listed = set(open(os.path.join(home, manifest_rel)).read().splitlines())
    expected = {os.path.join(home, line) for line in open(os.path.join(shipped, manifest_rel)).read().splitlines()}
    check("the list of installed files names them in this home", expected and expected == listed,
          "; ".join(sorted(expected ^ listed)[:4]))

    factory = os.path.join(home, DATA, "Presets", "Factory")
    ours = sorted(f for f in os.listdir(os.path.join(args.source, "resources", "presets", "Factory")) if f.endswith(".qw"))
    same = [f for f in ours if os.path.isfile(os.path.join(factory, f))
            and open(os.path.join(factory, f), "rb").read()
            == open(os.path.join(args.source, "resources", "presets", "Factory", f), "rb").read()]
    check("the %d factory presets are where the plug-in reads them" % len(ours), len(ours) == 16 and same == ours,
          "%d of %d" % (len(same), len(ours)))

    # The same presets in the hosts' own menus, on both architectures.
    vst3_presets = os.path.join(home, ".vst3", "presets", "Quillwort", "Gallivant v2")
    wanted = sorted(q[:-3] + ".vstpreset" for q in ours)
    found = sorted(os.listdir(vst3_presets)) if os.path.isdir(vst3_presets) else []
    check("the %d factory presets are in the VST3 hosts' preset folder" % len(wanted), found == wanted,
          "%d found" % len(found))
    lv2_manifest = os.path.join(home, ".lv2", "QuillwortGallivant2Presets.lv2", "manifest.ttl")
    listed_presets = open(lv2_manifest).read().count("a pset:Preset") if os.path.isfile(lv2_manifest) else 0
    check("the LV2 preset bundle lists the %d factory presets" % len(ours), listed_presets == len(ours),
          "%d listed" % listed_presets)

    vst3 = os.path.join(home, VST3)
    render = os.path.join(home, ".local", "bin", "gallivant-render")
    signal = test_signal(1.0)
    write_wav(os.path.join(work, "in.wav"), signal)
    f = lambda name: os.path.join(work, name)

    if arch == "x86_64":
        if args.host_tests:
            env = dict(os.environ, GALLIVANT_HOST_VST3_BUNDLE=vst3, GALLIVANT_HOST_LV2_BUNDLE=os.path.join(home, LV2))
            proc = subprocess.run([args.host_tests, "--gtest_filter=*HostedPlugin*", "--gtest_brief=1"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
            print(proc.stdout[-3000:], end="")
            check("JUCE's VST3 and LV2 hosting load the installed bundles (host tests)",
                  proc.returncode == 0 and "[  PASSED  ]" in proc.stdout, "exit %d" % proc.returncode)
        probe = Probe(args.probe, vst3)
        for name, real in SETTINGS:
            sets = sum((["--set", "%s=%s" % kv] for kv in real.items()), [])
            key = name.replace(" ", "-").replace(",", "")
            subprocess.run([render, "--quiet", f("in.wav"), f("render-%s.wav" % key)] + sets, check=True, timeout=300)
            probe.run("--in", "@" + f("in.wav"), "--out", "@" + f("vst3-%s.wav" % key), *sets)
            worst, _ = difference(read_wav(f("vst3-%s.wav" % key)), read_wav(f("render-%s.wav" % key)))
            check("%s: the installed VST3 renders what the installed gallivant-render renders" % name,
                  sample_bits(f("vst3-%s.wav" % key)) == sample_bits(f("render-%s.wav" % key)),
                  "max |diff| %.3g" % worst)
        # The CLAP, where the build had the CLAP module, through our own CLAP host.
        clap = os.path.join(home, ".clap", "QuillwortGallivant2.clap")
        if os.path.isfile(os.path.join(shipped, ".clap", "QuillwortGallivant2.clap")) and args.clap_host:
            real = SETTINGS[1][1]
            sets = sum((["--set", "%s=%s" % kv] for kv in real.items()), [])
            subprocess.run([args.clap_host, clap, "--in", f("in.wav"), "--out", f("clap.wav"), "--block", "512"] + sets,
                           check=True, timeout=300)
            check("the installed CLAP renders what the installed gallivant-render renders",
                  sample_bits(f("clap.wav")) == sample_bits(f("render-hard-clip-gated.wav")) != b"")
        driven = read_wav(f("render-hard-clip-gated.wav"))
        check("the hard-clip setting changes the signal", difference(driven, signal)[0] > 1e-2, "rms %.3g" % rms(driven))
        failed = []
        for preset in ours:
            out = f("preset.wav")
            proc = subprocess.run([render, "--quiet", "--preset", os.path.join(factory, preset), f("in.wav"), out],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
            if proc.returncode != 0 or not os.path.isfile(out):
                failed.append("%s: %s" % (preset, proc.stdout.strip()[-200:]))
        check("the installed gallivant-render reads every installed factory preset", not failed, "; ".join(failed[:3]))
    else:
        arm = EmulatedProbe(args.qemu, args.arm_probe, vst3)
        native = Probe(args.probe, args.native_bundle)
        native.env.pop("GALLIVANT_ENGINE", None)
        info = arm.run("--info")
        check("the installed aarch64 VST3 loads under qemu-aarch64", int(info.get("param.count", "0")) > 0,
              "%s parameters" % info.get("param.count"))
        for name, real in SETTINGS:
            sets = sum((["--set", "%s=%s" % kv] for kv in real.items()), [])
            key = name.replace(" ", "-").replace(",", "")
            arm.run("--in", "@" + f("in.wav"), "--out", "@" + f("arm-%s.wav" % key), *sets)
            native.run("--in", "@" + f("in.wav"), "--out", "@" + f("x86-%s.wav" % key), *sets)
            check("%s: the installed aarch64 VST3 renders as the x86-64 VST3, bit for bit" % name,
                  sample_bits(f("arm-%s.wav" % key)) == sample_bits(f("x86-%s.wav" % key)) != b"")
        # The presets come from the x86-64 build: the aarch64 VST3 must recall them to the same sound.
        if wanted == found:
            preset = os.path.join(vst3_presets, wanted[0])
            arm.run("--preset-in", "@" + preset, "--in", "@" + f("in.wav"), "--out", "@" + f("arm-preset.wav"))
            native.run("--preset-in", "@" + preset, "--in", "@" + f("in.wav"), "--out", "@" + f("x86-preset.wav"))
        check("an installed VST3 preset recalls in the aarch64 VST3 as in the x86-64 one, bit for bit",
              wanted == found and sample_bits(f("arm-preset.wav")) == sample_bits(f("x86-preset.wav")) != b"")
        real = SETTINGS[1][1]
        sets = sum((["--set", "%s=%s" % kv] for kv in real.items()), [])
        subprocess.run([args.qemu, render, "--quiet", f("in.wav"), f("arm-render.wav")] + sets, check=True, timeout=600)
        subprocess.run([args.native_render, "--quiet", f("in.wav"), f("x86-render.wav")] + sets, check=True, timeout=300)
        check("the installed aarch64 gallivant-render renders as the x86-64 one, bit for bit",
              sample_bits(f("arm-render.wav")) == sample_bits(f("x86-render.wav")))

    uninstalled = run_script(os.path.join(unpacked, "uninstall.sh"), home, path)
    check("uninstall.sh succeeds", uninstalled.returncode == 0, "exit %d" % uninstalled.returncode)
    after = snapshot(home)
    # Folders that other programs share may stay behind, empty.
    extra = sorted(after - before - SHARED)
    check("nothing of the product is left", not extra, "; ".join(extra[:5]))
    check("everything of the user's is there, unchanged", not (before - after), "; ".join(sorted(before - after)[:5]))

    passed, failed = results.count(True), results.count(False)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
