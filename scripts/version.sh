#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the project's one version, which python/morvane/_version.py holds (CMake reads it too).
# NEWS.md's newest entry, which gives the Debian packages theirs and every artifact its time, must
# be that version's: a new version is the two written together (docs/building.md).
set -euo pipefail
root=$(dirname "$0")/..
file=$root/python/morvane/_version.py
version=$(sed -n 's/^__version__ = "\([0-9]*\.[0-9]*\.[0-9]*\)"$/\1/p' "$file")
[ -n "$version" ] || { echo "version.sh: no __version__ = \"X.Y.Z\" in $file" >&2; exit 1; }
newest=$(sed -n '/^## \([0-9]*\.[0-9]*\.[0-9]*\) ([0-9-]*)$/{s//\1/p;q;}' "$root/NEWS.md")
[ "$newest" = "$version" ] || {
    echo "version.sh: NEWS.md's newest entry is ${newest:-none}, not $version ($file): write its entry" >&2
    exit 1
}
echo "$version"
