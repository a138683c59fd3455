#!/usr/bin/env python3
"""Runs the realtime-sanitizer host on the built VST3 and compares what the
sanitizer reports inside process() with what this build's JUCE release is
known to do (the host prints that list with --expected).

Each report is reduced to "<call> in <function>": the unsafe call and the
innermost function above the allocator, the standard library and JUCE's lock
object. One call site is allowed in every release: the wrapper holds the
processor's callback lock around processBlock (uncontended while playing, as
only the host's own calls on other threads take it). Nothing else may appear,
and every expected report must, so the table cannot go stale.

usage: check_reports.py --host EXE --plugin BUNDLE [--symbolizer PATH]"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import skip  # noqa: E402

SELF_CHECK = "malloc in allocateInRealtime"
# The wrapper's callback lock, and only where the wrapper itself takes it (the
# lock object's enter and exit may be inlined there or not).
LOCK_CALLS = {"pthread_mutex_lock", "pthread_mutex_unlock"}
LOCK_SITE = "juce::JuceVST3Component::processAudio<float>"
# Frames between the unsafe call and the code that made it.
MECHANISM = re.compile(r"^(operator new|operator delete|std::|__gnu_cxx::|__cxa_|juce::CriticalSection::|"
                       r"(malloc|calloc|realloc|free|pthread_mutex_lock|pthread_mutex_unlock)$)")
HEADER = re.compile(r"^==\d+==ERROR: RealtimeSanitizer: (\S+)")
CALL = re.compile(r"(?:function|call to) `([^`]+)`")
FRAME = re.compile(r"^\s+#(\d+) 0x[0-9a-f]+ in (.+?)(?: /\S+:\d+(?::\d+)?| \(\S+\+0x[0-9a-f]+\).*)?$")


def function_name(text):
    """The qualified name without its parameter list or the return type that
    template functions carry."""
    text = text.replace("(anonymous namespace)::", "")
    text = re.sub(r"^(void|bool|int|float|double) (?=\S)", "", text)
    depth = 0
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return text[:i]
    return text


def parse(stderr):
    reports, current = [], None
    for line in stderr.splitlines():
        if HEADER.match(line):
            current = {"call": None, "frames": [], "text": [line]}
            reports.append(current)
            continue
        if current is None:
            continue
        if line.startswith("SUMMARY:"):
            current = None
            continue
        current["text"].append(line)
        m = CALL.search(line)
        if m and current["call"] is None:
            current["call"] = m.group(1)
        m = FRAME.match(line)
        if m:
            current["frames"].append(function_name(m.group(2).strip()))
    return reports


def classify(report):
    """('lock', None) for the allowed call site, else ('report', signature)."""
    frames = report["frames"][1:]  # frame 0 is the sanitizer's interceptor
    call = report["call"] or "?"
    site = next((f for f in frames if not MECHANISM.match(f)), frames[0] if frames else "?")
    if call in LOCK_CALLS and site == LOCK_SITE:
        return "lock", None
    return "report", "%s in %s" % (call, site)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("--symbolizer", default="")
    args = ap.parse_args()

    if not os.path.exists(args.host):
        return skip("no realtime host at %s (needs clang++-22 and libclang-rt-22-dev)" % args.host, "GALLIVANT_REQUIRE_RTSAN_HOST")

    expected_out = subprocess.run([args.host, args.plugin, "--expected"], stdout=subprocess.PIPE, text=True, check=True).stdout
    lines = expected_out.splitlines()
    release = lines[0].split("=", 1)[1]
    expected = set(lines[1:])
    if "unmeasured" in expected:
        print("FAIL: JUCE %s has no recorded realtime result in tests/host/WrapperExpectations.h" % release)
        return 1

    options = ["halt_on_error=false", "suppress_equal_stacks=true"]
    if args.symbolizer:
        options.append("external_symbolizer_path=" + args.symbolizer)
    with tempfile.TemporaryDirectory(prefix="gallivant-rtsan-host-") as home:
        env = dict(os.environ, HOME=home, RTSAN_OPTIONS=":".join(options))
        proc = subprocess.run([args.host, args.plugin], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=600)
    print(proc.stdout.strip())
    if proc.returncode != 0 or "process() calls" not in proc.stdout:
        print(proc.stderr)
        print("FAIL: the host did not finish (exit %d)" % proc.returncode)
        return 1

    reports = parse(proc.stderr)
    locks = 0
    seen = {}
    for report in reports:
        kind, signature = classify(report)
        if kind == "lock":
            locks += 1
        else:
            seen.setdefault(signature, report)

    ok = True
    if SELF_CHECK not in seen:
        print("FAIL: the sanitizer did not report the host's own allocation, so it is not checking:\n" + proc.stderr[-3000:])
        return 1
    del seen[SELF_CHECK]

    print("JUCE %s: %d report(s) of the wrapper's callback lock around processBlock (allowed)" % (release, locks))
    for signature, report in sorted(seen.items()):
        if signature in expected:
            print("known for JUCE %s (recorded, not fixed): %s" % (release, signature))
        else:
            ok = False
            print("FAIL: unexpected in process(): %s\n%s" % (signature, "\n".join(report["text"])))
    for signature in sorted(expected - set(seen)):
        ok = False
        print("FAIL: expected for JUCE %s but not reported: %s" % (release, signature))
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
