#!/usr/bin/env python3
"""The editor in jalv.gtk3, a GTK 3 host: with a dummy JACK server, jalv loads
the built LV2 and shows its UI, which must be the editor (a window of its size
that has drawn). Closing jalv's window as a window manager would must end jalv
cleanly, with nothing from GTK or GLib about the editor's widgets on its way out.

  lv2_jalv.py --bundle DIR --uri URI
Exits 77 (skipped) without jalv.gtk3, jackd or a display, or when JACK cannot start.
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audacity"))
from audacity_lv2 import EDITOR_SIZE, screenshot, x_windows  # noqa: E402  (the X helpers)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def ask_to_close(window):
    """WM_DELETE_WINDOW, as a window manager sends it when the user closes a window."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--uri", required=True)
    args = parser.parse_args()
    for program, package in (("jalv.gtk3", "jalv"), ("jackd", "jackd2"), ("jack_wait", "jackd2"), ("xwininfo", "x11-utils")):
        if shutil.which(program) is None:
            print(f"SKIPPED: {program} is not installed (apt install {package})")
            return 77
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display (run under xvfb-run)")
        return 77

    work = tempfile.mkdtemp(prefix="gallivant-jalv-")
    jackd = jalv = None
    try:
        lv2 = os.path.join(work, "lv2")
        shutil.copytree(args.bundle, os.path.join(lv2, os.path.basename(os.path.normpath(args.bundle))))
        server = f"gallivant-{os.getpid()}"
        env = dict(os.environ, HOME=os.path.join(work, "home"), LV2_PATH=lv2, JACK_DEFAULT_SERVER=server,
                   JACK_NO_AUDIO_RESERVATION="1")
        os.makedirs(env["HOME"])
        jackd = subprocess.Popen(["jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        # jalv needs the server up (it crashes without one): wait for it to answer.
        ready = subprocess.run(["jack_wait", "-s", server, "-w", "-t", "30"], env=env, capture_output=True, text=True)
        if ready.returncode != 0 or jackd.poll() is not None:
            # A machine where JACK cannot run (no shared memory for it) cannot run jalv either.
            print(f"SKIPPED: the dummy JACK server did not start: {(ready.stdout + ready.stderr)[-300:]}")
            return 77
        log = os.path.join(work, "jalv.log")
        with open(log, "w") as out:
            jalv = subprocess.Popen(["jalv.gtk3", args.uri], env=env, stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        main_window = editor = None
        deadline = time.monotonic() + 30
        while (editor is None or main_window is None) and time.monotonic() < deadline:
            if jalv.poll() is not None:
                fail(f"jalv.gtk3 exited ({jalv.returncode}): {open(log).read()[-600:]}")
            windows = x_windows()
            main_window = next((w for w in windows if w[3].startswith("Gallivant v2")), None)
            editor = next((w for w in windows if (w[1], w[2]) == EDITOR_SIZE), None)
            time.sleep(0.3)
        if main_window is None or editor is None:
            fail(f"jalv.gtk3 showed no window holding a {EDITOR_SIZE[0]}x{EDITOR_SIZE[1]} editor")
        time.sleep(1.0)  # let it draw
        pixels = screenshot(editor, os.path.join(work, "editor.png"))
        colours = {bytes(row[x:x + 3]) for row in pixels for x in range(0, len(row), 9)} if pixels else set()
        used = re.search(r"^UI: +(\S+)", open(log).read(), re.M)
        print(f"jalv.gtk3 shows {used.group(1) if used else 'a UI'}: {editor[1]}x{editor[2]}, {len(colours)} colours")
        if len(colours) < 32:
            fail("the editor's window is there but the editor did not draw into it")
        if not used or not used.group(1).endswith(":Gtk3UI"):
            fail("jalv.gtk3 did not take the editor's GTK 3 widget")

        ask_to_close(main_window[0])
        try:
            status = jalv.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("jalv.gtk3 did not end within 20 s of its window being closed")
        said = open(log).read()
        complaints = [line for line in said.splitlines() if re.search(r"\b(Gtk|Gdk|GLib|GLib-GObject)-(WARNING|CRITICAL)", line)]
        print(f"jalv.gtk3 ended with {status} after its window was closed; {len(complaints)} complaints from GTK or GLib")
        if status != 0 or complaints:
            fail(f"jalv.gtk3 ended with {status}: {' | '.join(complaints[:3])}")
    finally:
        # Asked to end first: a JACK server killed outright leaves its entry in the
        # shared-memory registry, which holds only a few.
        for process in (jalv, jackd):
            if process is not None and process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
