#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the project's one version, which python/morvane/_version.py holds (CMake reads it too).
set -euo pipefail
file=$(dirname "$0")/../python/morvane/_version.py
version=$(sed -n 's/^__version__ = "\([0-9]*\.[0-9]*\.[0-9]*\)"$/\1/p' "$file")
[ -n "$version" ] || { echo "version.sh: no __version__ = \"X.Y.Z\" in $file" >&2; exit 1; }
echo "$version"
