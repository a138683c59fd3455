#!/usr/bin/env python3
"""Builds the Windows installer from the cross-build and runs it under wine in a
new prefix: a silent install (twice), the files where they belong and equal to
what was built, the uninstaller registered among the programs, the probe host
loading the installed VST3 from Common Files and naming a factory preset that is
there, the VST3 presets in the all-users VST3 preset folder recalled by the
installed VST3 as it wrote them, then a silent uninstall that leaves nothing of the product and every file
of the user's.

The User preset folder is made by the first install, with write access for the
Users group granted through icacls; a preset saved there survives the second
install and the uninstall. Wine's icacls is a stub that grants nothing, so the
prefix gets a stand-in that records how it was called and can refuse.

The AAX bundle of the build, or a stand-in where the build has none (no SDK
archive), checks where an AAX goes, that its folder icon is marked as Windows
wants it, and that it goes again.

usage: windows_installer.py --source DIR --build-win DIR --work DIR [--presets DIR] [--wine WINE64]"""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish, skip  # noqa: E402

COMMON = "drive_c/Program Files/Common Files"
PRODUCT_DIR = COMMON + "/Quillwort/Gallivant v2"
VST3_PRESETS_DIR = "drive_c/ProgramData/VST3 Presets/Quillwort/Gallivant v2"
UNINSTALL_KEY = r"[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillwort Gallivant v2]"


def unavailable(what):
    """Optional locally, required where GALLIVANT_REQUIRE_WINDOWS=1 (CI)."""
    return skip(what, "GALLIVANT_REQUIRE_WINDOWS")


def tree_files(root):
    """Relative paths of the files under root."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def snapshot(root):
    """Every file under root with its content, and every folder."""
    state = {}
    for folder, dirs, files in os.walk(root):
        state[os.path.relpath(folder, root) + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, root)] = f.read()
    return state


class Wine:
    def __init__(self, wine, prefix):
        self.wine, self.prefix = wine, prefix
        self.server = os.path.join(os.path.dirname(wine), "wineserver")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;icacls.exe=n")

    def run(self, *args, timeout=600, env=None):
        proc = subprocess.run([self.wine] + list(args), env=dict(self.env, **(env or {})), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=timeout)
        # An installer or uninstaller may hand over to another process: wait for all of them.
        subprocess.run([self.server, "-w"], env=self.env, timeout=timeout)
        return proc

    def unix(self, windows_path):
        return os.path.join(self.prefix, "drive_c", windows_path[3:].replace("\\", "/"))


def parameter_values(state):
    """The parameters a state blob holds, as identifier -> value."""
    return {m.group(1).decode(): float(m.group(2)) for m in re.finditer(rb'<PARAM id="([^"]+)" value="([^"]+)"', state)}


def registry_key(prefix):
    """The uninstall entry in the 64-bit machine hive, as name -> value text, or None."""
    with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    start = text.find(UNINSTALL_KEY)
    if start < 0:
        return None
    block = text[start:].split("\n\n", 1)[0]
    return dict(re.findall(r'^"([^"]+)"=(.*)$', block, re.M))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build-win", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--presets", help="the Windows VST3 presets (default: build-installer.sh's)")
    ap.add_argument("--wine", default="/usr/lib/wine/wine64")
    args = ap.parse_args()

    artefacts = os.path.join(args.build_win, "Gallivant_artefacts", "Release")
    bundle = os.path.join(artefacts, "VST3", "QuillwortGallivant2.vst3")
    probe = os.path.join(args.build_win, "tools", "vst3probe", "vst3probe.exe")
    for path in (bundle, probe):
        if not os.path.exists(path):
            return unavailable("no Windows build at %s (scripts/build-windows.sh makes it)" % path)
    if shutil.which("makensis") is None:
        return unavailable("makensis not installed (Debian's nsis)")
    if not os.access(args.wine, os.X_OK):
        return unavailable("%s not installed (Debian's wine64)" % args.wine)
    if shutil.which("x86_64-w64-mingw32-gcc-posix") is None:
        return unavailable("x86_64-w64-mingw32-gcc-posix not installed (Debian's gcc-mingw-w64-x86-64-posix)")

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    aax = os.path.join(artefacts, "AAX", "QuillwortGallivant2.aaxplugin")
    if not os.path.isdir(aax):
        aax = os.path.join(work, "QuillwortGallivant2.aaxplugin")
        os.makedirs(os.path.join(aax, "Contents", "x64"))
        with open(os.path.join(aax, "Contents", "x64", "QuillwortGallivant2.aaxplugin"), "wb") as f:
            f.write(b"stand-in for the AAX binary")

    installer = os.path.join(work, "Gallivant-v2-setup.exe")
    build = subprocess.run(["bash", os.path.join(args.source, "scripts", "build-installer.sh"), args.build_win,
                            "--aax", aax, "--out", installer] + (["--presets", args.presets] if args.presets else []),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not check("the installer builds", build.returncode == 0 and os.path.isfile(installer), build.stdout.strip()[-2000:]):
        return 1

    wine = Wine(args.wine, os.path.join(work, "prefix"))
    wine.run("wineboot", "--init")
    icacls_log = os.path.join(work, "icacls.log")
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-O2", "-o", os.path.join(wine.prefix, "drive_c", "windows", "system32", "icacls.exe"),
                    os.path.join(args.source, "tests", "install", "icacls_standin.c")], check=True)
    root = os.path.join(wine.prefix, "drive_c")
    product = os.path.join(wine.prefix, PRODUCT_DIR)
    common = os.path.join(wine.prefix, COMMON)
    # The user's own: a preset dropped into Factory, and another plug-in.
    user_files = {
        os.path.join(product, "Presets", "Factory", "My Tweak.qw"): b'<Quillwort product="Gallivant v2"/>\r\n',
        os.path.join(common, "VST3", "Other.vst3", "Contents", "x86_64-win", "Other.vst3"): b"another plug-in",
    }
    for path, content in user_files.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    before = snapshot(root)

    installer_windows = "Z:" + installer.replace("/", "\\")
    standin = {"ICACLS_STANDIN_LOG": "Z:" + icacls_log.replace("/", "\\")}
    proc = wine.run(installer_windows, "/S", env=standin)
    check("silent install (first time) exits 0", proc.returncode == 0, proc.stdout.strip()[-500:])
    user_presets = os.path.join(product, "Presets", "User")
    calls = open(icacls_log).read().splitlines() if os.path.exists(icacls_log) else []
    check("the first install makes the User preset folder", os.path.isdir(user_presets))
    check("and lets the Users group modify it and the files put in it",
          len(calls) == 1 and calls[0].endswith(
              r'"C:\Program Files\Common Files\Quillwort\Gallivant v2\Presets\User" /grant *S-1-5-32-545:(OI)(CI)M'),
          "; ".join(calls))

    # A preset the user saves; then an upgrade whose grant is refused still installs.
    # From here on the folder and the preset are the user's, which nothing may remove.
    mine, content = os.path.join(user_presets, "Mine.qw"), b'<Quillwort product="Gallivant v2"/>\r\n'
    with open(mine, "wb") as f:
        f.write(content)
    before[os.path.relpath(user_presets, root) + "/"] = None
    before[os.path.relpath(mine, root)] = content
    proc = wine.run(installer_windows, "/S", env=dict(standin, ICACLS_STANDIN_EXIT="5"))
    check("silent install (second time, the grant refused) exits 0", proc.returncode == 0, proc.stdout.strip()[-500:])
    check("the second install keeps the user's preset", os.path.isfile(mine) and open(mine, "rb").read() == content)

    installed_vst3 = os.path.join(common, "VST3", "QuillwortGallivant2.vst3")
    comparison = filecmp.dircmp(bundle, installed_vst3)
    check("the VST3 bundle is in Common Files\\VST3, equal to the build",
          os.path.isdir(installed_vst3) and tree_files(bundle) == tree_files(installed_vst3)
          and all(filecmp.cmp(os.path.join(bundle, p), os.path.join(installed_vst3, p), shallow=False)
                  for p in tree_files(bundle)),
          "differs: %s" % (comparison.diff_files + comparison.left_only + comparison.right_only))
    installed_aax = os.path.join(common, "Avid", "Audio", "Plug-Ins", "QuillwortGallivant2.aaxplugin")
    check("the AAX bundle is in Common Files\\Avid\\Audio\\Plug-Ins, equal to the build",
          os.path.isdir(installed_aax) and tree_files(installed_aax) == tree_files(aax)
          and all(filecmp.cmp(os.path.join(aax, p), os.path.join(installed_aax, p), shallow=False)
                  for p in tree_files(aax)))
    if os.path.isfile(os.path.join(aax, "desktop.ini")):
        aax_windows = r"C:\Program Files\Common Files\Avid\Audio\Plug-Ins\QuillwortGallivant2.aaxplugin"
        for path in (aax_windows + r"\desktop.ini", aax_windows):
            proc = wine.run("cmd", "/c", "attrib", path)
            flags = proc.stdout.split(path)[0] if path in proc.stdout else ""
            check("%s is marked as a system file" % path, "S" in flags, proc.stdout.strip()[-300:])
    clap = os.path.join(artefacts, "CLAP", "QuillwortGallivant2.clap")
    if os.path.isfile(clap):
        installed_clap = os.path.join(common, "CLAP", "QuillwortGallivant2.clap")
        check("the CLAP is in Common Files\\CLAP, equal to the build",
              os.path.isfile(installed_clap) and filecmp.cmp(clap, installed_clap, shallow=False))
    factory = os.path.join(args.source, "resources", "presets", "Factory")
    presets = sorted(p for p in os.listdir(factory) if p.endswith(".qw"))
    check("the %d factory presets are in the product's preset folder" % len(presets),
          all(filecmp.cmp(os.path.join(factory, p), os.path.join(product, "Presets", "Factory", p), shallow=False)
              for p in presets if os.path.exists(os.path.join(product, "Presets", "Factory", p)))
          and all(os.path.exists(os.path.join(product, "Presets", "Factory", p)) for p in presets))
    with open(os.path.join(args.source, "LICENSE"), "rb") as f:
        licence = f.read()
    with open(os.path.join(product, "LICENSE.txt"), "rb") as f:
        installed_licence = f.read()
    check("the licence is installed", installed_licence.replace(b"\r\n", b"\n") == licence)

    with open(os.path.join(args.source, "CMakeLists.txt")) as f:
        version = re.search(r"project\(Gallivant VERSION ([0-9.]+)", f.read()).group(1)
    key = registry_key(wine.prefix) or {}
    check("an uninstaller is registered among the programs",
          key.get("DisplayName") == '"Gallivant v2"' and key.get("Publisher") == '"Quillwort"'
          and key.get("DisplayVersion") == '"%s"' % version
          and key.get("QuietUninstallString", "").endswith(r'Uninstall.exe\" /S"'),
          key.get("UninstallString", str(key)))
    check("the registered uninstaller exists", os.path.isfile(os.path.join(product, "Uninstall.exe")))

    # The probe host loads the installed VST3 by its Windows path and reads its state,
    # which names the preset the plug-in starts from.
    state = os.path.join(work, "state.bin")
    proc = wine.run("Z:" + os.path.abspath(probe).replace("/", "\\"),
                    r"C:\Program Files\Common Files\VST3\QuillwortGallivant2.vst3", "--info",
                    "--state-out", "Z:" + state.replace("/", "\\"))
    info = dict(line.split("=", 1) for line in proc.stdout.splitlines() if "=" in line)
    loaded = proc.returncode == 0 and info.get("factory.vendor") == "Quillwort" and int(info.get("param.count", "0")) > 0
    check("the probe host loads the installed VST3", loaded,
          "%s parameters" % info.get("param.count") if loaded else proc.stdout.strip()[-500:])
    blob = open(state, "rb").read() if os.path.exists(state) else b""
    match = re.search(rb'presetPath="([^"]+)"', blob)
    preset_path = match.group(1).decode("utf-8") if match else ""
    preset_file = wine.unix(preset_path.replace("/", "\\")) if preset_path.startswith("C:") else ""
    check("the plug-in's default preset is an installed factory preset",
          preset_path.startswith("C:/Program Files/Common Files/Quillwort/Gallivant v2/Presets/Factory/")
          and os.path.isfile(preset_file)
          and filecmp.cmp(preset_file, os.path.join(factory, os.path.basename(preset_file)), shallow=False),
          preset_path)

    # A VST3 host's preset menu: the installed presets, recalled by the installed VST3, which
    # then holds the preset's parameter values and names the installed factory preset.
    presets_dir = os.path.join(wine.prefix, VST3_PRESETS_DIR)
    installed_presets = sorted(os.listdir(presets_dir)) if os.path.isdir(presets_dir) else []
    check("a VST3 preset for each factory preset in ProgramData\\VST3 Presets\\Quillwort\\Gallivant v2",
          installed_presets == sorted(p[:-3] + ".vstpreset" for p in presets), ", ".join(installed_presets))
    for name in installed_presets[:1] + installed_presets[-1:]:
        with open(os.path.join(presets_dir, name), "rb") as f:
            preset = f.read()
        list_at = int.from_bytes(preset[40:48], "little")
        chunks = {preset[e:e + 4]: (int.from_bytes(preset[e + 4:e + 12], "little"), int.from_bytes(preset[e + 12:e + 20], "little"))
                  for e in range(list_at + 8, len(preset), 20)}
        offset, size = chunks.get(b"Comp", (0, 0))
        recalled = os.path.join(work, "recalled.bin")
        proc = wine.run("Z:" + os.path.abspath(probe).replace("/", "\\"),
                        r"C:\Program Files\Common Files\VST3\QuillwortGallivant2.vst3",
                        "--preset-in", "C:\\ProgramData\\VST3 Presets\\Quillwort\\Gallivant v2\\" + name,
                        "--state-out", "Z:" + recalled.replace("/", "\\"))
        state = open(recalled, "rb").read() if proc.returncode == 0 and os.path.exists(recalled) else b""
        match = re.search(rb'presetPath="([^"]+)"', state)
        named = match.group(1).decode("utf-8") if match else ""
        recalled_values = parameter_values(state)
        check("the installed VST3 recalls %s" % name,
              size > 0 and recalled_values and recalled_values == parameter_values(preset[offset:offset + size]),
              proc.stdout.strip()[-500:] or str(recalled_values))
        check("and names the installed factory preset", named == "C:/Program Files/Common Files/Quillwort/Gallivant v2/Presets/Factory/"
              + name[:-len(".vstpreset")] + ".qw" and os.path.isfile(wine.unix(named.replace("/", "\\"))), named)

    proc = wine.run(r"C:\Program Files\Common Files\Quillwort\Gallivant v2\Uninstall.exe", "/S")
    check("silent uninstall exits 0", proc.returncode == 0, proc.stdout.strip()[-500:])
    check("the uninstall keeps the user's preset", os.path.isfile(mine) and open(mine, "rb").read() == content)
    after = snapshot(root)
    # Only product files may go: the same names as before the install, with the same content.
    # Folders every AAX plug-in shares may stay behind, empty.
    shared = {"Program Files/Common Files/Avid/", "Program Files/Common Files/Avid/Audio/",
              "Program Files/Common Files/Avid/Audio/Plug-Ins/"}
    left = sorted(p for p in after if p not in before and p not in shared and not p.startswith(("windows/", "users/")))
    check("nothing of the product is left", not left, ", ".join(left[:10]))
    touched = sorted(p for p in before if not p.startswith(("windows/", "users/")) and after.get(p, 0) != before[p])
    check("nothing of the user's was touched", not touched, ", ".join(touched[:10]))
    check("the uninstaller is no longer registered", registry_key(wine.prefix) is None)

    return finish()


if __name__ == "__main__":
    sys.exit(main())
