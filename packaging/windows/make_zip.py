#!/usr/bin/env python3
"""Zips a folder, the folder itself as the top entry, the same bytes for the same
content: names sorted, every time SOURCE_DATE_EPOCH's (no earlier than 1980, the
format's first year), fixed permissions.

usage: make_zip.py FOLDER OUT.zip"""

import os
import sys
import time
import zipfile


def main(folder, out):
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    stamp = time.gmtime(epoch)[:6]
    folder = os.path.abspath(folder)
    top = os.path.basename(folder)
    entries = []
    for here, dirs, files in os.walk(folder):
        rel = os.path.relpath(here, os.path.dirname(folder))
        entries.append((rel.replace(os.sep, "/") + "/", None))
        entries += [((os.path.join(rel, f)).replace(os.sep, "/"), os.path.join(here, f)) for f in files]
    entries.sort()
    assert entries[0][0] == top + "/"
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so the modes below mean what they say
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
