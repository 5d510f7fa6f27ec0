#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the sizes and checksums of files that changed (a .dsc just signed) into the .buildinfo or
.changes that names them, as debsign does before it signs that file in turn:

    debian-checksums.py CONTROL_FILE NAME...

Each NAME is a file beside CONTROL_FILE. Its lines in the Checksums-Md5, Checksums-Sha1,
Checksums-Sha256 and Files fields are written anew; every other line is kept as it is. A NAME
that the file does not list, or a CONTROL_FILE already signed, is an error: nothing is written.
"""

import hashlib
import os
import sys

DIGESTS = {"Checksums-Md5": "md5", "Checksums-Sha1": "sha1", "Checksums-Sha256": "sha256",
           "Files": "md5"}


def main(control, names):
    folder = os.path.dirname(os.path.abspath(control))
    with open(control, encoding="utf-8") as source:
        lines = source.read().split("\n")
    if lines and lines[0].startswith("-----BEGIN PGP"):
        sys.exit(f"debian-checksums.py: {control} is signed already: sign it after its checksums")
    data = {}
    for name in names:
        with open(os.path.join(folder, name), "rb") as file:
            data[name] = file.read()
    field = None
    written = set()
    for i, line in enumerate(lines):
        if line and not line[0].isspace():
            field = line.split(":", 1)[0]
            continue
        words = line.split()
        if field not in DIGESTS or not words or words[-1] not in data:
            continue
        content = data[words[-1]]
        digest = hashlib.new(DIGESTS[field], content).hexdigest()
        # Files: MD5 SIZE SECTION PRIORITY NAME; the Checksums fields: DIGEST SIZE NAME.
        lines[i] = " " + " ".join([digest, str(len(content))] + words[2:])
        written.add(words[-1])
    missing = sorted(set(names) - written)
    if missing:
        sys.exit(f"debian-checksums.py: {control} names no {', '.join(missing)}")
    partial = control + ".part"
    with open(partial, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    os.replace(partial, control)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
