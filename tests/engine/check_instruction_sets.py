#!/usr/bin/env python3
"""Checks that AVX instructions stay inside the AVX2 kernel's own functions.

Every object of the engine but the AVX2 unit must hold no AVX instruction at all. In the AVX2
unit, AVX may appear only in functions the linker cannot take for another file's: local ones,
and the unit's own entry points (named ...Avx2). A weak or global function with AVX that other
files also define (an inline function of a shared header) would be a crash on CPUs without AVX,
whichever build type emitted it.

usage: check_instruction_sets.py --objdump EXE OBJECT...
An object named EngineAvx2 is an AVX2 unit; arguments may also be ;-separated lists."""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402
from disassembly import functions_with, output  # noqa: E402

# VEX- and EVEX-encoded instructions: every mnemonic starts with v (vmovaps, vzeroupper, ...),
# or a ymm/zmm register is named.
AVX = re.compile(r"^\s*[0-9a-f]+:\s+(v[a-z0-9]+\b|.*%[yz]mm)")
# objdump -t: address, seven flag characters (l/g/u/!, w, C, W, I/i, d/D, F/f/O), section.
SYMBOL = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(?:\S+\s+)?(\S+)$")


def avx_functions(tool, obj):
    """Mangled names of the functions holding an AVX instruction, with their counts."""
    return functions_with(tool, obj, AVX)


def linkage(tool, obj):
    """Each defined function symbol's binding as objdump shows it: 'l', 'g' or 'w' (weak)."""
    bindings = {}
    for line in output(tool, "-t", obj).splitlines():
        m = SYMBOL.match(line)
        if m and m.group(2) != "*UND*":
            flags = m.group(1)
            bindings[m.group(3)] = "w" if flags[1] == "w" else flags[0].strip() or "?"
    return bindings


def demangle(names):
    if not names:
        return []
    return output("c++filt", *names).splitlines()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("objects", nargs="+")
    args = ap.parse_args()
    objects = [o for arg in args.objects for o in arg.split(";") if o]
    units = [o for o in objects if "EngineAvx2" in os.path.basename(o)]
    check("an AVX2 unit is among the objects", units)

    for obj in units:
        name = os.path.basename(obj)
        found = avx_functions(args.objdump, obj)
        bindings = linkage(args.objdump, obj)
        check("%s holds the AVX2 kernel" % name, len(found) > 0, "%d functions with AVX" % len(found))
        shared = sorted(f for f in found if bindings.get(f, "?") != "l" and not re.search(r"Avx2", f))
        check("%s: AVX only in its own functions" % name, not shared, "; ".join(demangle(shared)[:8]))
        weak = [f for f, b in bindings.items() if b == "w"]
        check("%s: no weak function in AVX encoding" % name, not any(f in found for f in weak),
              "%d weak functions" % len(weak))

    for obj in (o for o in objects if o not in units):
        found = avx_functions(args.objdump, obj)
        check("%s: no AVX" % os.path.basename(obj), not found, "; ".join(demangle(sorted(found))[:8]))

    return finish()


if __name__ == "__main__":
    sys.exit(main())
