#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""NEWS.md, the one list of releases, as the packages carry it:

    news.py debian-changelog NEWS.md SOURCE_PACKAGE "MAINTAINER <address>" OUT[.gz]
    news.py text NEWS.md OUT          (the release notes of the Windows archives, CR LF)
    news.py epoch NEWS.md             (the newest entry's date, 00:00 UTC, in seconds since 1970)

The epoch is the one time every artifact carries (SOURCE_DATE_EPOCH): the Debian changelog's
newest date, which dpkg-buildpackage takes from the source package itself.

An entry is "## VERSION (YYYY-MM-DD)" followed by "- " items; a release's date is its entry's.
"""

import datetime
import gzip
import os
import re
import sys
import textwrap
import time

ENTRY = re.compile(r"^## (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)\n(.*?)(?=^## |\Z)", re.M | re.S)


def entries(news):
    found = []
    for version, date, body in ENTRY.findall(news):
        items = [" ".join(item.split()) for item in re.split(r"^- ", body.strip(), flags=re.M)
                 if item.strip()]
        if not items:
            sys.exit(f"news.py: the entry for {version} has no items")
        found.append((version, datetime.date.fromisoformat(date), items))
    if not found:
        sys.exit("news.py: NEWS.md has no entry \"## VERSION (YYYY-MM-DD)\"")
    return found


# 1980-01-01, the first time a zip entry can hold.
ZIP_EARLIEST = 315532800


def zip_date_time(epoch=None):
    """A zip entry's date_time for `epoch` (else SOURCE_DATE_EPOCH, else 1980), never before 1980:
    the one time of every zip the build makes."""
    if epoch is None:
        epoch = os.environ.get("SOURCE_DATE_EPOCH", ZIP_EARLIEST)
    return time.gmtime(max(int(epoch), ZIP_EARLIEST))[:6]


def midnight(date):
    return datetime.datetime(date.year, date.month, date.day, tzinfo=datetime.timezone.utc)


def debian_changelog(news, package, maintainer):
    stanzas = []
    for version, date, items in entries(news):
        when = midnight(date)
        lines = [f"{package} ({version}) unstable; urgency=medium", ""]
        for item in items:
            lines += textwrap.wrap(item, 76, initial_indent="  * ", subsequent_indent="    ")
        lines += ["", f" -- {maintainer}  {when.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
        stanzas.append("\n".join(lines) + "\n")
    return "\n".join(stanzas)


def text(news):
    parts = []
    for version, date, items in entries(news):
        heading = f"{version} ({date.isoformat()})"
        lines = [heading, "-" * len(heading)]
        for item in items:
            lines += textwrap.wrap(item, 94, initial_indent="- ", subsequent_indent="  ")
        parts.append("\n".join(lines) + "\n")
    return ("Release notes\n=============\n\n" + "\n".join(parts)).replace("\n", "\r\n")


def write(path, content):
    """Written whole or not at all; a .gz path compressed as gzip -9 -n does (no name, no time)."""
    data = content.encode("utf-8")
    if path.endswith(".gz"):
        data = gzip.compress(data, compresslevel=9, mtime=0)
    partial = path + ".part"
    with open(partial, "wb") as out:
        out.write(data)
    os.replace(partial, path)


def main(arguments):
    if len(arguments) == 5 and arguments[0] == "debian-changelog":
        _, news, package, maintainer, out = arguments
        write(out, debian_changelog(open(news, encoding="utf-8").read(), package, maintainer))
    elif len(arguments) == 2 and arguments[0] == "epoch":
        print(int(midnight(entries(open(arguments[1], encoding="utf-8").read())[0][1]).timestamp()))
    elif len(arguments) == 3 and arguments[0] == "text":
        _, news, out = arguments
        write(out, text(open(news, encoding="utf-8").read()))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
