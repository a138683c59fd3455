#!/usr/bin/env python3
"""Checks that a program's own objects and the static libraries it links define every strong
symbol once. A second definition in a library member is not an error to the linker, which
simply takes whichever it meets first; with two builds of the same code behind one name the
program would then depend on the link order.

usage: check_one_definition.py --nm EXE OBJECT-OR-ARCHIVE...  (arguments may be ;-separated lists)"""

import argparse
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

# nm types of strong definitions: code, initialised and uninitialised data, read-only data.
STRONG = set("TDBRG")


def definitions(nm, path):
    """(member, symbol) for every strong global symbol that path (an object or an archive) defines."""
    out = subprocess.run([nm, "-A", "--defined-only", "--extern-only", path], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for line in out.splitlines():
        # path[:member]:address type symbol
        parts = line.split(" ")
        if len(parts) == 3 and parts[1] in STRONG:
            yield parts[0].rsplit(":", 1)[0], parts[2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("inputs", nargs="+")
    args = ap.parse_args()
    inputs = [p for arg in args.inputs for p in arg.split(";") if p]

    defined = collections.defaultdict(set)
    for path in inputs:
        for where, symbol in definitions(args.nm, path):
            defined[symbol].add(where)
    check("the inputs define symbols", len(defined) > 1000, "%d strong symbols in %d inputs" % (len(defined), len(inputs)))
    twice = sorted(s for s, places in defined.items() if len(places) > 1)
    detail = "; ".join("%s in %s" % (s, ", ".join(sorted(os.path.basename(p) for p in defined[s]))) for s in twice[:5])
    check("every strong symbol is defined once", not twice, "%d defined more than once: %s" % (len(twice), detail) if twice else "")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
