#!/usr/bin/env python3
"""Checks that the release files run on any desktop system of their kind: every
ELF file in the Linux archives is built for the archive's architecture and needs
only the C and C++ runtimes, FreeType and (the Standalone app alone) ALSA, with
symbol versions no newer than Ubuntu 22.04 LTS has; the Windows DLL imports
system DLLs only.

usage: check_portable.py --dist DIR"""

import argparse
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import pe  # noqa: E402
from check_binary import FORMATS, is_system_dll  # noqa: E402

MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}
LOADERS = {"x86_64": "ld-linux-x86-64.so.2", "aarch64": "ld-linux-aarch64.so.1"}
RUNTIME = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1",
           "libpthread.so.0", "libdl.so.2", "librt.so.1", "libfreetype.so.6"}
STANDALONE = "home/.local/bin/gallivant"
# Ubuntu 22.04 LTS: glibc 2.35, the C++ runtime of GCC 12.
NEWEST = {"GLIBC": (2, 35), "GLIBCXX": (3, 4, 30), "CXXABI": (1, 3, 13)}
# The files the archive must hold, so that the check cannot pass on an empty one.
EXPECTED_ELF = ["home/.vst3/QuillwortGallivant2.vst3/Contents/{arch}-linux/QuillwortGallivant2.so",
                "home/.lv2/QuillwortGallivant2.lv2/libQuillwortGallivant2.so",
                STANDALONE, "home/.local/bin/gallivant-render"]

results = []


def check(name, ok, detail=""):
    results.append(bool(ok))
    print("%s: %s%s" % ("ok" if ok else "FAIL", name, (" (%s)" % detail) if detail else ""), flush=True)


def readelf(*args):
    return subprocess.run(["readelf", "--wide", *args], check=True, stdout=subprocess.PIPE, text=True).stdout


def version(text):
    return tuple(int(x) for x in text.split("."))


def check_elf(path, name, arch):
    machine = re.search(r"Machine:\s+(.*)", readelf("-h", path)).group(1).strip()
    check("%s is built for %s" % (name, arch), machine == MACHINES[arch], machine)

    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", readelf("-d", path)))
    allowed = RUNTIME | {LOADERS[arch]} | ({"libasound.so.2"} if name == STANDALONE else set())
    check("%s needs only the runtime libraries" % name, needed and needed <= allowed,
          "needs %s; not allowed: %s" % (", ".join(sorted(needed)), ", ".join(sorted(needed - allowed)) or "none"))

    wanted = {}
    for family, number in re.findall(r"Name: (GLIBC|GLIBCXX|CXXABI)_([0-9.]+)", readelf("-V", path)):
        wanted[family] = max(wanted.get(family, ()), version(number))
    for family, newest in NEWEST.items():
        if family in wanted:
            check("%s needs %s no newer than %s" % (name, family, ".".join(map(str, newest))),
                  wanted[family] <= newest, "newest needed: %s_%s" % (family, ".".join(map(str, wanted[family]))))
    check("%s needs the C library at all (the version check saw it)" % name, "GLIBC" in wanted)


def check_linux(archive, arch):
    with tempfile.TemporaryDirectory() as work:
        with tarfile.open(archive) as tar:
            top = tar.getnames()[0].split("/")[0]
            tar.extractall(work)
        root = os.path.join(work, top)
        elves = []
        for here, _, files in os.walk(root):
            for f in files:
                path = os.path.join(here, f)
                with open(path, "rb") as fh:
                    if fh.read(4) == b"\x7fELF":
                        elves.append(os.path.relpath(path, root))
        for expected in EXPECTED_ELF:
            expected = expected.format(arch=arch)
            check("%s holds %s" % (os.path.basename(archive), expected), expected in elves)
        for name in sorted(elves):
            check_elf(os.path.join(root, name), name, arch)


AAX_EXPORTS = FORMATS[".aaxplugin"]["exports"]


def check_windows_zip(archive):
    with zipfile.ZipFile(archive) as z:
        dlls = [n for n in z.namelist() if n.endswith("/Contents/x86_64-win/QuillwortGallivant2.vst3")]
        check("%s holds the VST3's DLL" % os.path.basename(archive), len(dlls) == 1, ", ".join(dlls))
        presets = [n for n in z.namelist() if "/Presets/Factory/" in n and n.endswith(".qw")]
        host_presets = [n for n in z.namelist() if "/VST3 Presets/" in n and n.endswith(".vstpreset")]
        check("%s holds the 16 factory presets, as files and for the hosts' menus, and the read-me"
              % os.path.basename(archive),
              len(presets) == 16 and len(host_presets) == 16 and any(n.endswith("/README.txt") for n in z.namelist()),
              "%d presets, %d host presets" % (len(presets), len(host_presets)))
        # The CLAP, where the Windows build had the CLAP module, is a DLL too, and so is the AAX
        # where it had the AAX SDK; the AAX must be there when this run built it.
        claps = [n for n in z.namelist() if n.endswith("/QuillwortGallivant2.clap")]
        aaxes = [n for n in z.namelist() if n.endswith("/QuillwortGallivant2.aaxplugin/Contents/x64/QuillwortGallivant2.aaxplugin")]
        if os.environ.get("GALLIVANT_REQUIRE_AAX") == "1":
            check("%s holds the AAX bundle with its folder icon" % os.path.basename(archive),
                  len(aaxes) == 1 and all(any(n.endswith("/QuillwortGallivant2.aaxplugin/" + f) for n in z.namelist())
                                          for f in ("Plugin.ico", "desktop.ini")), ", ".join(aaxes))
        for name in aaxes:
            exports = sorted(pe.PEImage(z.read(name)).exports())
            check("the AAX exports the seven ACF entry points only",
                  exports == sorted(AAX_EXPORTS), ", ".join(exports[:20]))
        for name in dlls + claps + aaxes:
            image = pe.PEImage(z.read(name))
            imports = sorted(image.imports())
            foreign = [d for d in imports if not is_system_dll(d)]
            check("%s imports system DLLs only" % name.split("/")[-1], imports and not foreign,
                  "imports %s; not system DLLs: %s" % (", ".join(imports), ", ".join(foreign) or "none"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dist", required=True)
    args = ap.parse_args()
    files = sorted(os.listdir(args.dist)) if os.path.isdir(args.dist) else []
    found = 0
    for arch in MACHINES:
        for f in files:
            if f.endswith("-linux-%s.tar.gz" % arch):
                check_linux(os.path.join(args.dist, f), arch)
                found += 1
    for f in files:
        if f.endswith("-win64.zip"):
            check_windows_zip(os.path.join(args.dist, f))
            found += 1
    if found < 3:
        print("%s holds %d of the 3 archives (scripts/release.sh makes them)" % (args.dist, found))
        if os.environ.get("GALLIVANT_REQUIRE_RELEASE") == "1":
            return 1
        if found == 0:
            return 77
    passed, failed = results.count(True), results.count(False)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
