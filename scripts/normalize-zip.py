#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Rewrites zip archives so that their bytes depend only on what they hold:

    normalize-zip.py EPOCH ARCHIVE.zip...

The entries in name order (not as the packing file system listed them), every time EPOCH's
(UTC: a zip's times carry no zone), folders 0755, files 0644 or 0755 when executable (not the
packer's umask), no extra fields (owners, other times). Each archive is replaced whole.
"""

import os
import stat
import sys
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01, the first time a zip can hold


def normalize(path, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    partial = path + ".part"
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(partial, "w") as target:
        for entry in sorted(source.infolist(), key=lambda e: e.filename):
            mode = entry.external_attr >> 16
            info = zipfile.ZipInfo(entry.filename, stamp)
            info.create_system = 3  # Unix: the modes below are read
            if entry.is_dir():
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                target.writestr(info, b"")
                continue
            executable = mode & 0o111
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, source.read(entry), compresslevel=9)
    os.replace(partial, path)


def main(arguments):
    if len(arguments) < 2 or not arguments[0].isdigit():
        sys.exit(__doc__)
    for path in arguments[1:]:
        normalize(path, int(arguments[0]))


if __name__ == "__main__":
    main(sys.argv[1:])
