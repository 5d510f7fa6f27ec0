#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sets the import name type of every short import member of a COFF import library.

llvm-dlltool writes the 32-bit stdcall imports of a .def file with the name type "no prefix",
which drops the leading underscore of the import name: `_QorSLIMbusMVOpen@0` would be imported as
`QorSLIMbusMVOpen@0`, a name the DLL does not export. The DLL exports the decorated names as they
stand, so each import must use the public symbol's name whole: name type 1 (IMPORT_NAME).

Usage: msvc_import_names.py LIBRARY
"""
import struct
import sys

IMPORT_NAME = 1


def main(path):
    data = bytearray(open(path, "rb").read())
    if data[:8] != b"!<arch>\n":
        sys.exit(f"{path}: not an archive")
    offset, changed = 8, 0
    while offset + 60 <= len(data):
        size = int(data[offset + 48:offset + 58].decode().strip())
        body = offset + 60
        # A short import member: Sig1 0, Sig2 0xFFFF, then version, machine, time, size,
        # ordinal or hint, and the type word (type: bits 0-1, name type: bits 2-4).
        if size >= 20 and struct.unpack_from("<HH", data, body) == (0, 0xFFFF):
            word = struct.unpack_from("<H", data, body + 18)[0]
            struct.pack_into("<H", data, body + 18, (word & ~0x1C) | (IMPORT_NAME << 2))
            changed += 1
        offset = body + size + (size & 1)
    if changed == 0:
        sys.exit(f"{path}: no short import members")
    open(path, "wb").write(bytes(data))


if __name__ == "__main__":
    main(sys.argv[1])
