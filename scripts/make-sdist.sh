#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package's source distribution, as `python -m build --sdist` makes it, offline with
# Debian's build and setuptools, from a copy of python/ (nothing is written into the tree), its
# entries normalised to the source's one time: make-sdist.sh OUT_DIR [NAME]
# NAME is the file's name in OUT_DIR (default morvane-VERSION.tar.gz, as a package index wants it).
set -euo pipefail
out=${1:?usage: make-sdist.sh OUT_DIR [NAME]}
cd "$(dirname "$0")/.."
version=$(scripts/version.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Links followed (python/LICENSE is the project's).
tar --dereference --exclude=__pycache__ --exclude=tests --exclude='*.egg-info' -cf - python | tar -xf - -C "$work"
# The sdist carries the tables made from the headers, which it does not hold.
/usr/bin/python3 scripts/binding_tables.py python interface/include "$work/python/morvane/_tables.py"
(cd "$work/python" && /usr/bin/python3 -m build --sdist --no-isolation --outdir "$work/dist") \
    >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; echo "make-sdist.sh: the sdist failed" >&2; exit 1; }
sdist=$work/dist/morvane-$version.tar.gz
[ -f "$sdist" ] || { echo "make-sdist.sh: no morvane-$version.tar.gz" >&2; exit 1; }
/usr/bin/python3 scripts/normalize-archive.py "${SOURCE_DATE_EPOCH:-$(python3 scripts/news.py epoch NEWS.md)}" "$sdist"
mkdir -p "$out"
mv "$sdist" "$out/${2:-morvane-$version.tar.gz}"
