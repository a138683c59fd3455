#!/usr/bin/env python3
"""Checks built aarch64 plug-in binaries: built for aarch64, free of fused
multiply-adds (which would change the samples against the x86-64 build), no
newer C library than the documented floor, and only the documented runtime
libraries.

usage: check_arm_binary.py --objdump EXE --glibc-floor X.Y --libs a.so,b.so BINARY..."""

import argparse
import re
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402
from disassembly import functions_with, output as objdump  # noqa: E402

# Scalar and vector fused forms: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls (by element too).
FUSED = re.compile(r"\s(fn?m(?:add|sub)|fml[as])\s")
GLIBC = re.compile(r"GLIBC_(\d+)\.(\d+)")


def fused_functions(tool, binary):
    """Functions holding a fused multiply-add, with their counts."""
    return functions_with(tool, binary, FUSED, "-C")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--glibc-floor", required=True)
    ap.add_argument("--libs", required=True, help="comma-separated NEEDED entries allowed")
    ap.add_argument("binaries", nargs="+")
    args = ap.parse_args()
    floor = tuple(int(x) for x in args.glibc_floor.split("."))
    allowed = set(args.libs.split(","))

    for binary in args.binaries:
        name = binary.rsplit("/", 1)[-1]
        header = objdump(args.objdump, "-f", binary)
        check("%s is built for aarch64" % name, "architecture: aarch64" in header, header.strip().splitlines()[-1:])

        fused = fused_functions(args.objdump, binary)
        check("%s holds no fused multiply-add" % name, not fused,
              "%d in %d functions, e.g. %s" % (sum(fused.values()), len(fused), "; ".join(sorted(fused)[:5])))

        versions = {tuple(int(x) for x in m) for m in GLIBC.findall(objdump(args.objdump, "-T", binary))}
        newest = max(versions) if versions else (0, 0)
        check("%s needs no C library newer than %s" % (name, args.glibc_floor), versions and newest <= floor,
              "newest symbol version GLIBC_%d.%d" % newest)

        needed = set(re.findall(r"NEEDED\s+(\S+)", objdump(args.objdump, "-p", binary)))
        check("%s links only the documented libraries" % name, bool(needed) and needed <= allowed,
              "needs %s; undocumented: %s" % (", ".join(sorted(needed)), ", ".join(sorted(needed - allowed)) or "none"))

    return finish()


if __name__ == "__main__":
    sys.exit(main())
