#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two compilations of the same commit give the same bytes. The Debian source package and its
# packages are built again, in another folder; the Windows deliverables are compiled again, in
# other build folders, and packed: each .deb, the .dsc, its tarball, both zips and the NuGet
# package must equal those of make test's own builds byte for byte.
#   reproducible_test.sh SOURCE_DIR VERSION [debian|windows|all] [build|compare DIR]
# Both parts unless one is named. The second compilations may be made first, into DIR, while
# make test's own are still under way ("build"), and compared later ("compare", which removes DIR).
set -euo pipefail
source=$(cd "$1" && pwd) version=$2 part=${3:-all} phase=${4:-both}
case "$part" in all | debian | windows) ;; *) echo "reproducible_test.sh: no part \"$part\"" >&2; exit 2 ;; esac
case "$phase" in both) ;; build | compare) [ $# -eq 5 ] || { echo "reproducible_test.sh: $phase needs a folder" >&2; exit 2; } ;;
    *) echo "reproducible_test.sh: no phase \"$phase\"" >&2; exit 2 ;; esac
cd "$source"
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$phase" = both ]; then
    again=$(mktemp -d "$source/build/reproducible.XXXXXX")
    trap 'rm -rf "$again"' EXIT
else
    again=$5
    [ "$phase" = compare ] || { rm -rf "$again" && mkdir -p "$again"; }
    [ "$phase" = build ] || trap 'rm -rf "$again"' EXIT
    again=$(cd "$again" && pwd)
fi
# The packages' times are the last commit's, as make release has them; the builds are made as
# make test made its own, without that setting.
epoch=$(git log -1 --format=%ct)

# The second compilations: the Debian packages; the 32-bit Windows build, then the 64-bit one,
# which takes its 32-bit DLL for the NuGet package.
debian_build() {
    SOURCE_DATE_EPOCH=$epoch scripts/build-debian-packages.sh "$again/debian" >"$again/debian.log" 2>&1 ||
        { cat "$again/debian.log"; fail "the Debian packages built again"; }
}
windows_build() {
    local preset=$1 toolchain=$2
    shift 2
    env -u SOURCE_DATE_EPOCH cmake -S "$source" -B "$again/$preset" -G Ninja --toolchain "$source/cmake/toolchains/$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DMORVANE_BUILD_TESTS=OFF "$@" >"$again/$preset.log" 2>&1 &&
        env -u SOURCE_DATE_EPOCH cmake --build "$again/$preset" >>"$again/$preset.log" 2>&1 &&
        (cd "$again/$preset" && SOURCE_DATE_EPOCH=$epoch cpack -G ZIP >>"$again/$preset.log" 2>&1) ||
        { cat "$again/$preset.log"; fail "the $preset build again"; }
}
windows_builds() {
    windows_build mingw-i686 mingw-i686.cmake -DMORVANE_BUILD_TOOLS=ON
    windows_build mingw-x64 mingw-x86_64.cmake -DMORVANE_BUILD_TOOLS=OFF \
                  "-DMORVANE_I686_BIN_DIR=$again/mingw-i686/bin"
}

compared=0 differing=()
same() {
    [ -f "$1" ] || fail "no $1"
    [ -f "$2" ] || fail "no $2 from the second compilation"
    cmp -s "$1" "$2" || differing+=("$(basename "$1")")
    compared=$((compared + 1))
}
if [ "$phase" != compare ]; then
    if [ "$part" != windows ]; then debian_build; fi
    if [ "$part" != debian ]; then windows_builds; fi
fi
[ "$phase" != build ] || exit 0
if [ "$part" != windows ]; then
    for file in build/debian/*.deb "build/debian/morvane_$version.dsc" "build/debian/morvane_$version.tar.xz"; do
        same "$file" "$again/debian/$(basename "$file")"
    done
fi
if [ "$part" != debian ]; then
    # make test's own zips, packed now with the same times.
    for preset in mingw-i686 mingw-x64; do
        (cd "build/$preset" && SOURCE_DATE_EPOCH=$epoch cpack -G ZIP -B "$again/ours-$preset" >"$again/ours-$preset.log" 2>&1) ||
            { cat "$again/ours-$preset.log"; fail "packing build/$preset"; }
    done
    same "$again/ours-mingw-i686/QorSLIMbusMorvane_IF-$version-win32.zip" \
         "$again/mingw-i686/QorSLIMbusMorvane_IF-$version-win32.zip"
    same "$again/ours-mingw-x64/QorSLIMbusMorvane_IF-$version-win64.zip" \
         "$again/mingw-x64/QorSLIMbusMorvane_IF-$version-win64.zip"
    same "build/mingw-x64/Morvane.$version.nupkg" "$again/mingw-x64/Morvane.$version.nupkg"
fi
[ ${#differing[@]} -eq 0 ] || fail "differ between two compilations: ${differing[*]}"
echo "ok:   $compared artifacts the same bytes from two compilations of the same commit"
