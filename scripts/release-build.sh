#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release's compilations of one unpacked source tree, into folders of their own:
#   release-build.sh SOURCE_TREE OUT_DIR [debian|windows|all]
#   OUT_DIR/debian       the Debian source package and packages (make debian's script, run in
#                        SOURCE_TREE as a packager runs it in the unpacked tarball)
#   OUT_DIR/mingw-i686   the 32-bit Windows build, tools included; OUT_DIR/mingw-x64 the 64-bit
#                        one, which takes the 32-bit DLL for the NuGet package (the presets'
#                        settings, without the tests)
# make release runs it for its builds, and again in another setting to compare the bytes.
# MORVANE_PUGIXML_SOURCE names Debian's pugixml.cpp for the Windows tools; each compilation runs as
# many jobs as scripts/jobs.sh says (make -jN, MORVANE_JOBS or the cores).
set -euo pipefail
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: release-build.sh SOURCE_TREE OUT_DIR [debian|windows|all]" >&2; exit 2; }
source_tree=$(cd "$1" && pwd) part=${3:-all}
case "$part" in all | debian | windows) ;; *) echo "release-build.sh: no part \"$part\"" >&2; exit 2 ;; esac
mkdir -p "$2"
out=$(cd "$2" && pwd)
cd "$source_tree"
jobs=$(scripts/jobs.sh)
if [ "$part" != windows ]; then
    scripts/build-debian-packages.sh "$out/debian"
fi
if [ "$part" != debian ]; then
    pugixml=${MORVANE_PUGIXML_SOURCE:?release-build.sh: MORVANE_PUGIXML_SOURCE names no pugixml.cpp}
    cmake --preset mingw-i686 -B "$out/mingw-i686" -DMORVANE_BUILD_TESTS=OFF \
          "-DMORVANE_PUGIXML_SOURCE=$pugixml"
    cmake --build "$out/mingw-i686" -j "$jobs"
    cmake --preset mingw-x64 -B "$out/mingw-x64" -DMORVANE_BUILD_TESTS=OFF \
          "-DMORVANE_I686_BIN_DIR=$out/mingw-i686/bin"
    cmake --build "$out/mingw-x64" -j "$jobs"
fi
