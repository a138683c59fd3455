#!/usr/bin/env python3
"""The LV2 in the real Audacity, driven through its scripting pipe (mod-script-pipe).

Starts Audacity on the current display with a home of its own that finds the
built bundle and its preset bundle through LV2_PATH, then: checks that the
Effect menu lists "Gallivant v2" and the plug-in registry names the maker;
imports a 32-bit float WAV, applies the effect at its defaults, exports the
result as 32-bit float WAV and compares it with gallivant-render on the same
file (bit for bit); opens the effect's dialog from the Effect menu, checks that
the editor is in it and has drawn, and puts a screenshot of the dialog beside
the test's build folder.

  audacity_lv2.py --bundle DIR --presets DIR --factory DIR --render EXE --uri URI --out DIR
Exits 77 (skipped) without Audacity, its scripting module or a display.
"""
import argparse
import json
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
EFFECT_NAME = "Gallivant v2"
EDITOR_SIZE = (530, 440)
MAKER = "Quillwort"
RATE = 48000
FRAMES = 3 * RATE


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


# --- WAV files: 32-bit float, stereo -----------------------------------------

def write_float_wav(path, left, right):
    frames = len(left)
    data = struct.pack(f"<{2 * frames}f", *[s for pair in zip(left, right) for s in pair])
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 2, RATE,
                         RATE * 8, 8, 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_float_wav(path):
    """The samples of a 32-bit float WAV (plain or extensible header), interleaved."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        fail(f"{path} is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = struct.unpack_from("<4sI", blob, pos)
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE:  # extensible: the sub-format's first two bytes are the format
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        fail(f"{path} has no fmt or data chunk")
    if fmt[0] != 3 or fmt[5] != 32:
        fail(f"{path} is not 32-bit float (format {fmt[0]}, {fmt[5]} bits)")
    return fmt[1], fmt[2], struct.unpack(f"<{len(data) // 4}f", data)


def test_signal():
    """Three seconds that exercise the chain: a chord with a rising level, a
    quiet stretch that the gate closes on, noise bursts, different channels."""
    left, right = [], []
    state = 0x2468ACE1
    for i in range(FRAMES):
        t = i / RATE
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = state / 0x7FFFFFFF - 0.5
        level = 0.05 + 0.9 * (t / 3.0) if t < 1.2 or t > 1.6 else 0.0005
        burst = noise * 0.6 if int(t * 8) % 5 == 0 else 0.0
        left.append(level * (0.6 * math.sin(2 * math.pi * 110 * t) + 0.3 * math.sin(2 * math.pi * 331 * t)) + burst)
        right.append(level * (0.5 * math.sin(2 * math.pi * 147 * t + 0.4) + 0.4 * math.sin(2 * math.pi * 587 * t)) - burst)
    return left, right


# --- Audacity and its pipe ---------------------------------------------------

class Audacity:
    """Audacity with a home of its own, answering on its scripting pipe."""

    def __init__(self, work, lv2_path):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        if self._running_audacity():
            skip("another Audacity of this user is running and would answer on the same scripting pipe")
        self.module = "/usr/lib/audacity/modules/mod-script-pipe.so"
        if not os.path.exists(self.module):
            skip(f"no scripting module at {self.module}")

        self.work = work
        self.home = os.path.join(work, "home")
        self.config = os.path.join(self.home, ".config", "audacity")
        self.temp = os.path.join(work, "audacity-temp")
        os.makedirs(self.config)
        self.env = dict(os.environ, HOME=self.home, LV2_PATH=lv2_path, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.env.pop("XDG_DATA_HOME", None)
        self.env.pop("XDG_CACHE_HOME", None)
        # Audacity's LV2 search also looks at the working folder, and lilv
        # crashes on some folders that are not bundles: start it in an empty one.
        self.cwd = os.path.join(work, "empty")
        os.makedirs(self.cwd)
        self.log = open(os.path.join(work, "audacity.log"), "w")
        self.process = None

        # A first start registers new plug-ins in a second Audacity process,
        # which loads the scripting module too and takes the pipes' names over;
        # so the plug-ins are registered with the module off, and Audacity is
        # started again with it on.
        started = time.monotonic()
        self._configure(scripting=False)
        self._start()
        self._wait_for_window()
        self.stop()
        self.first_start_seconds = time.monotonic() - started

        self._configure(scripting=True)
        self._start()
        self._wait(lambda: os.path.exists(self.to_path) and os.path.exists(self.from_path), "its scripting pipe")
        self._wait_for_window()
        self.to_pipe = open(self.to_path, "w")
        self.from_fd = os.open(self.from_path, os.O_RDONLY)
        self.pending = b""
        # The first line Audacity reads from a new pipe is lost (it answers an
        # empty line and nothing more): probe until a command is answered.
        for _ in range(10):
            self._send("Select: Start=0 End=0")
            if self._reply(5) is not None:
                break
        else:
            self.stop()
            fail("Audacity answers nothing on its scripting pipe")
        while self._reply(0.5) is not None:
            pass

    def _configure(self, scripting):
        # What a first start writes, with the scripting module enabled beside its
        # path and date (else Audacity asks), no splash screen, no projects to
        # recover, float projects and float WAV export (the encoding of WAV
        # export is libsndfile's subtype).
        shutil.rmtree(self.temp, ignore_errors=True)
        os.makedirs(self.temp)
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(self.module)))
        with open(os.path.join(self.config, "audacity.cfg"), "w") as f:
            f.write(f"""PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir={self.temp}
[Module]
mod-script-pipe={1 if scripting else 0}
[ModulePath]
mod-script-pipe={self.module}
[ModuleDateTime]
mod-script-pipe={stamp}
[SamplingRate]
DefaultProjectSampleFormatChoice=Format32BitFloat
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Warnings]
FirstProjectSave=0
""")

    def _start(self):
        for p in (self.to_path, self.from_path):
            if os.path.exists(p):
                os.unlink(p)
        self.process = subprocess.Popen(["audacity"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.cwd, start_new_session=True)

    def _wait_for_window(self):
        self._wait(lambda: any(w[3].startswith("Audacity") and w[1] > 400 for w in x_windows()), "its window")

    def _wait(self, ready, what):
        deadline = time.monotonic() + 90
        while not ready():
            if self.process.poll() is not None:
                fail(f"Audacity exited ({self.process.returncode}) before {what} opened")
            if time.monotonic() > deadline:
                self.stop()
                fail(f"Audacity's {what} did not open within 90 s")
            time.sleep(0.3)

    @staticmethod
    def _running_audacity():
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == "audacity" and os.stat(f"/proc/{pid}").st_uid == os.getuid():
                        return True
            except OSError:
                pass
        return False

    def _send(self, text):
        self.to_pipe.write(text + "\n")
        self.to_pipe.flush()

    def _reply(self, timeout):
        """The next whole answer (text, status line), or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            end = self.pending.find(b"BatchCommand finished: ")
            if end >= 0 and self.pending.find(b"\n\n", end) >= 0:
                stop = self.pending.find(b"\n\n", end)
                text = self.pending[:end].decode(errors="replace").strip("\n")
                status = self.pending[end:stop].decode(errors="replace")
                self.pending = self.pending[stop + 2:]
                return text, status
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_fd], [], [], left)
            if ready:
                data = os.read(self.from_fd, 65536)
                if not data:
                    fail("Audacity closed its scripting pipe")
                self.pending += data

    def command(self, text, must_succeed=True, timeout=120):
        self._send(text)
        answer = self._reply(timeout)
        if answer is None:
            fail(f"no answer to '{text}' within {timeout} s")
        reply, status = answer
        if must_succeed and not status.endswith("OK"):
            fail(f"'{text}' answered {status}: {reply}")
        return reply

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for p in (self.to_path, self.from_path):
            if os.path.exists(p):
                os.unlink(p)


def render(exe, source, target, preset=None):
    options = ["--preset", preset] if preset else []
    subprocess.run([exe, "--bits", "float", *options, source, target], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def same_samples(a_path, b_path):
    return read_float_wav(a_path)[2] == read_float_wav(b_path)[2]


def compare(name, got_path, want_path):
    channels, rate, got = read_float_wav(got_path)
    _, _, want = read_float_wav(want_path)
    if channels != 2 or rate != RATE:
        fail(f"{name}: Audacity exported {channels} channels at {rate} Hz")
    if len(got) != len(want):
        fail(f"{name}: {len(got) // 2} frames from Audacity, {len(want) // 2} from gallivant-render")
    worst = max(abs(a - b) for a, b in zip(got, want))
    different = sum(1 for a, b in zip(got, want) if a != b)
    peak = max(abs(s) for s in want)
    print(f"{name}: {len(got) // 2} frames, {different} samples differ, largest difference {worst:.3g}, peak {peak:.3g}")
    if peak < 0.05:
        fail(f"{name}: the renderer's output is nearly silent, nothing is compared")
    if different:
        fail(f"{name}: Audacity's result is not gallivant-render's")


# --- The editor's window -----------------------------------------------------

def x_windows():
    """Every window under the root: (id, width, height, name, x, y), the position on the screen."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)).*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
        if m:
            found.append((int(m.group(1), 16), int(m.group(3)), int(m.group(4)), m.group(2) or "",
                          int(m.group(5)), int(m.group(6))))
    return found


def screenshot(window, path):
    """Writes what the screen shows of a window from x_windows() as a PNG
    (through libX11, no image tools needed) and returns its rows of RGB bytes,
    or None."""
    _, width, height, _, left, top = window
    import ctypes
    import zlib
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return None
    root = x11.XDefaultRootWindow(display)
    image = x11.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            p = x11.XGetPixel(image, x, y)
            row += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255))
        rows.append(bytes(row))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    return [row[1:] for row in rows]


def effect_menu_entry(menus_json):
    """The Effect menu's item for the plug-in, from GetInfo: Type=Menus."""
    in_effect = False
    for item in json.loads(menus_json):
        if item["depth"] == 0:
            in_effect = item["label"] == "Effect"
        elif in_effect and item["label"] == EFFECT_NAME + "...":
            return item
    return None


def registry_entry(config, uri):
    """The keys of the plug-in's section in Audacity's plug-in registry."""
    with open(os.path.join(config, "pluginregistry.cfg")) as f:
        sections = f.read().split("\n[")
    for section in sections:
        keys = dict(line.split("=", 1) for line in section.splitlines()[1:] if "=" in line)
        if keys.get("Path") == uri:
            return keys
    return None


def open_effect_dialog():
    """Opens the plug-in's dialog from the Effect menu with the keyboard (its
    entry is the menu's last). Returns the dialog's window and the editor's
    window inside it (None when the dialog holds no editor)."""
    main = max((w for w in x_windows() if "audacity" in w[3].lower() or w[3].startswith("in")),
               key=lambda w: w[1] * w[2])
    subprocess.run(["xdotool", "windowfocus", "--sync", str(main[0])], check=True)
    subprocess.run(["xdotool", "key", "alt+c"], check=True)
    time.sleep(1.0)
    subprocess.run(["xdotool", "key", "Up", "Return"], check=True)
    deadline = time.monotonic() + 20
    dialog = None
    while time.monotonic() < deadline:
        windows = x_windows()
        dialog = next((w for w in windows if w[3].startswith(EFFECT_NAME + '"')), None)
        if dialog is not None:
            editor = next((w for w in windows if (w[1], w[2]) == EDITOR_SIZE and inside(w, dialog)), None)
            if editor is not None:
                time.sleep(1.0)  # let it draw
                return dialog, editor
        time.sleep(0.3)
    return dialog, None


def click(window, x, y):
    """Clicks at a point of a window from x_windows() (negative x: from its right edge)."""
    left = window[4] + (x if x >= 0 else window[1] + x)
    subprocess.run(["xdotool", "mousemove", "--sync", str(left), str(window[5] + y), "click", "1"], check=True)


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)
        time.sleep(0.15)


def wait_for_new_window(before, what):
    """A window of some size (a menu, a submenu) that was not among `before`."""
    known = {w[0] for w in before}
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        new = [w for w in x_windows() if w[0] not in known and w[1] > 60 and w[2] > 60]
        if new:
            time.sleep(0.3)  # let it draw and take the keyboard
            return new[0]
        time.sleep(0.1)
    fail(f"{what} did not open")


def choose_factory_preset(dialog, downs):
    """Presets & settings, Factory Presets, the entry `downs` below Defaults."""
    before = x_windows()
    click(dialog, 70, 21)
    menu = wait_for_new_window(before, "the Presets & settings menu")
    keys("Down", "Down")
    before = x_windows()
    keys("Right")
    wait_for_new_window(before + [menu], "the Factory Presets menu")
    keys(*["Down"] * downs, "Return")
    time.sleep(1.0)


def apply_and_wait(dialog):
    """Presses the dialog's Apply (Audacity puts it at the top right) and waits for the dialog to close."""
    click(dialog, -48, 21)
    deadline = time.monotonic() + 60
    while any(w[0] == dialog[0] for w in x_windows()):
        if time.monotonic() > deadline:
            fail("the effect dialog did not close after Apply")
        time.sleep(0.3)


def inside(window, outer):
    """Whether a window from x_windows() lies within another on the screen."""
    return (outer[4] <= window[4] and window[4] + window[1] <= outer[4] + outer[1]
            and outer[5] <= window[5] and window[5] + window[2] <= outer[5] + outer[2])


def main():
    parser = argparse.ArgumentParser()
    for option in ("--bundle", "--presets", "--factory", "--render", "--uri", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    for tool, package in (("audacity", "audacity"), ("xwininfo", "x11-utils"), ("xdotool", "xdotool")):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (apt install {package})")
    if not os.environ.get("DISPLAY"):
        skip("no display (run under xvfb-run)")

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="gallivant-audacity-")
    audacity = None
    try:
        lv2 = os.path.join(work, "lv2")
        os.makedirs(lv2)
        for bundle in (args.bundle, args.presets):
            shutil.copytree(bundle, os.path.join(lv2, os.path.basename(os.path.normpath(bundle))))
        source = os.path.join(work, "in.wav")
        write_float_wav(source, *test_signal())
        render(args.render, source, os.path.join(work, "render-defaults.wav"))

        audacity = Audacity(work, lv2)
        print(f"Audacity answers on its scripting pipe after {time.monotonic() - started:.1f} s "
              f"(plug-in registration {audacity.first_start_seconds:.1f} s)")

        # Listed under its name in the Effect menu, registered with its maker.
        entry = effect_menu_entry(audacity.command("GetInfo: Type=Menus Format=JSON"))
        if entry is None:
            fail(f'the Effect menu has no "{EFFECT_NAME}..."')
        if entry.get("id") != f"Effect_LV2_{MAKER}_{EFFECT_NAME}_{args.uri}":
            fail(f"the Effect menu's entry is {entry}")
        registered = registry_entry(audacity.config, args.uri)
        if registered is None:
            fail("the plug-in registry has no entry for the plug-in")
        wanted = {"Name": EFFECT_NAME, "Vendor": MAKER, "Valid": "1", "Enabled": "1"}
        if any(registered.get(key) != value for key, value in wanted.items()):
            fail(f"the plug-in registry says {registered}")
        print(f'Effect menu: "{entry["label"]}" ({entry["id"]}); registry: {wanted}')
        commands = json.loads(audacity.command("GetInfo: Type=Commands Format=JSON"))
        command = next((c["id"] for c in commands if c["name"] == EFFECT_NAME), None)
        if command is None:
            fail("no scripting command applies the effect")

        def fresh_track():
            audacity.command("SelectAll:")
            audacity.command("RemoveTracks:")
            audacity.command(f'Import2: Filename="{source}"')
            audacity.command("SelectAll:")

        def export(name):
            path = os.path.join(work, name)
            audacity.command(f'Export2: Filename="{path}" NumChannels=2')
            return path

        # Import, apply at the defaults, export: the renderer's samples.
        fresh_track()
        audacity.command(f"{command}:")
        compare("defaults", export("audacity-defaults.wav"), os.path.join(work, "render-defaults.wav"))

        # The effect's dialog, from the Effect menu, holding the editor.
        fresh_track()
        dialog, editor = open_effect_dialog()
        if dialog is None:
            fail(f'the Effect menu did not open a "{EFFECT_NAME}" dialog')
        os.makedirs(args.out, exist_ok=True)
        picture = os.path.join(args.out, "audacity-effect-dialog.png")
        pixels = screenshot(dialog, picture)
        if pixels is None:
            fail("no screenshot of the dialog")
        print(f"effect dialog {dialog[1]}x{dialog[2]}: {picture}")
        if editor is None:
            fail(f"the effect dialog holds no {EDITOR_SIZE[0]}x{EDITOR_SIZE[1]} editor")
        left, top = editor[4] - dialog[4], editor[5] - dialog[5]
        colours = {bytes(row[3 * x:3 * x + 3]) for row in pixels[top:top + editor[2]]
                   for x in range(left, left + editor[1], 3)}
        print(f"the editor, {editor[1]}x{editor[2]}, is in the dialog at {left},{top} and shows {len(colours)} colours")
        if len(colours) < 32:
            fail("the editor's window is in the dialog but the editor did not draw into it")

        # A factory preset from the dialog's own menu (Presets & settings, Factory Presets),
        # applied: the renderer's samples with that preset. Audacity lists the presets in no
        # fixed order, among them two named "Default" (the bundle's and the one program
        # every JUCE plug-in publishes) that sound as the defaults do: the tenth entry below
        # Audacity's own "Defaults" is taken, or the next, until one is not a default.
        factory = sorted(f for f in os.listdir(args.factory) if f.endswith(".qw"))
        for name in factory:
            render(args.render, source, os.path.join(work, f"render-{name}.wav"), os.path.join(args.factory, name))
        for attempt, downs in enumerate((10, 11, 12)):
            if attempt > 0:
                fresh_track()
                dialog, editor = open_effect_dialog()
                if editor is None:
                    fail("the effect dialog opened again holds no editor")
            choose_factory_preset(dialog, downs)
            apply_and_wait(dialog)
            chosen = export("audacity-menu-preset.wav")
            matches = [n for n in factory if same_samples(chosen, os.path.join(work, f"render-{n}.wav"))]
            print(f"factory preset {downs} below Defaults in Audacity's menu: the samples of {matches or 'no factory preset'}")
            if not matches:
                compare("menu preset", chosen, os.path.join(work, "render-defaults.wav"))
                fail("a factory preset chosen in Audacity's menu did not give the renderer's samples with it")
            if matches[0] != "Default.qw":
                break
        else:
            fail("three entries of Audacity's Factory Presets in a row sounded as the defaults")

        # Audacity keeps what was applied as the effect's current settings (its ports'
        # values), and a script applies those.
        fresh_track()
        audacity.command(f"{command}:")
        compare("script after the menu preset", export("audacity-current.wav"), os.path.join(work, f"render-{matches[0]}.wav"))

        # The editor's own preset bar: with the factory presets installed where the install
        # puts them, the next preset after the one the editor shows ("Default", as Audacity
        # hands it port values and no preset name) is "Exponential Edge".
        shutil.copytree(args.factory, os.path.join(audacity.home, ".local/share/Quillwort/Gallivant v2/Presets/Factory"))
        fresh_track()
        dialog, editor = open_effect_dialog()
        if editor is None:
            fail("the effect dialog opened a second time holds no editor")
        click(editor, 454, 26)
        time.sleep(1.0)
        apply_and_wait(dialog)
        compare("the editor's next preset", export("audacity-editor-preset.wav"),
                os.path.join(work, "render-Exponential Edge.qw.wav"))
    finally:
        if audacity is not None:
            audacity.stop()
            if os.path.exists(os.path.join(work, "audacity.log")):
                os.makedirs(args.out, exist_ok=True)
                shutil.copy(os.path.join(work, "audacity.log"), os.path.join(args.out, "audacity.log"))
        shutil.rmtree(work, ignore_errors=True)
    print(f"done in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
