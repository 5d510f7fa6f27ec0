#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Rewrites archives so that their bytes depend only on what they hold:

    normalize-archive.py EPOCH ARCHIVE.zip|ARCHIVE.tar.gz...

The entries in name order (not as the packing file system listed them), every time EPOCH's
(UTC: a zip's times carry no zone), folders 0755, files 0644 or 0755 when executable (not the
packer's umask), no owners, no extra fields or headers; a .tar.gz compressed with no name or
time. Each archive is replaced whole.
"""

import gzip
import io
import os
import stat
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from news import zip_date_time  # noqa: E402 - the one zip time


def normal_mode(mode, is_dir):
    return 0o755 if is_dir or mode & 0o111 else 0o644


def normalize_tar(path, epoch):
    out = io.BytesIO()
    with tarfile.open(path, "r:gz") as source, \
            tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as target:
        for member in sorted(source.getmembers(), key=lambda m: m.name):
            if not (member.isfile() or member.isdir() or member.issym()):
                sys.exit(f"normalize-archive.py: {path}: {member.name} is no file, folder or link")
            member.mtime = epoch
            member.uid = member.gid = 0
            member.uname = member.gname = ""
            member.pax_headers = {}
            if not member.issym():
                member.mode = normal_mode(member.mode, member.isdir())
            target.addfile(member, source.extractfile(member) if member.isfile() else None)
    partial = path + ".part"
    with open(partial, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                                                   compresslevel=9, mtime=0) as compressed:
        compressed.write(out.getvalue())
    os.replace(partial, path)


def normalize(path, epoch):
    if path.endswith(".tar.gz"):
        normalize_tar(path, epoch)
        return
    stamp = zip_date_time(epoch)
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
            info.external_attr = (stat.S_IFREG | normal_mode(mode, False)) << 16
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
