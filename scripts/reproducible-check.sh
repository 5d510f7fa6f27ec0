#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two compilations of the same commit give the same bytes: make release runs this on the
# artifacts of its first compilations before it makes the release, and makes none when any
# differs. The second compilations start from the upstream tarball alone, in another setting
# (umask 002, another time zone, no SOURCE_DATE_EPOCH, the zips packed onto a tmpfs): the Debian
# packages with make debian's script where no git is, and once more from the .dsc that gives, with
# dpkg-buildpackage; the Windows deliverables in other folders, then packed. Each .deb, the .dsc,
# its tarball, both zips, the wheels and the NuGet package must equal the first's byte for byte.
#   reproducible-check.sh ARTIFACTS_DIR SOURCE_TARBALL WORK_DIR [debian|windows|all]
# ARTIFACTS_DIR holds the first compilations' artifacts side by side, as the release does;
# WORK_DIR, which must not exist, holds the second ones while they are made, and is removed.
# The job budget and MORVANE_PUGIXML_SOURCE as scripts/release-build.sh takes them.
set -euo pipefail
[ $# -ge 3 ] && [ $# -le 4 ] ||
    { echo "usage: reproducible-check.sh ARTIFACTS_DIR SOURCE_TARBALL WORK_DIR [debian|windows|all]" >&2; exit 2; }
artifacts=$(cd "$1" && pwd) tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") part=${4:-all}
case "$part" in all | debian | windows) ;; *) echo "reproducible-check.sh: no part \"$part\"" >&2; exit 2 ;; esac
fail() { echo "FAIL: $*" >&2; exit 1; }
[ ! -e "$3" ] || fail "$3 is there; name a folder that is not"
mkdir -p "$3"
again=$(cd "$3" && pwd)
trap 'rm -rf "$again"' EXIT
trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
cd "$(dirname "$0")/.."
# shellcheck source=plain-folder.sh
. scripts/plain-folder.sh
jobs=$(scripts/jobs.sh)
# The second time in another setting: another umask and time zone, no SOURCE_DATE_EPOCH (the
# source's own time is the one used), and the archives packed onto another file system.
other=(env -u SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati)
pack_dir=$again/packed
# A folder on a tmpfs to pack onto, where there is one (else beside the builds).
packing_place() {
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
        mktemp -d /dev/shm/morvane-packed.XXXXXX
    else
        mktemp -d "$again/packing.XXXXXX"
    fi
}

# The upstream tarball, unpacked where no git is.
upstream=$again/upstream
mkdir -p "$upstream"
tar -xzf "$tarball" -C "$upstream" || fail "the source tarball"
tree=$(find "$upstream" -mindepth 1 -maxdepth 1 -type d -name 'morvane-*' -print -quit)
[ -n "$tree" ] || fail "the source tarball holds no morvane-VERSION folder"
version=$("$tree/scripts/version.sh")
export GIT_CEILING_DIRECTORIES=$upstream

# The Debian packages as a packager makes them from the upstream tarball (make debian's script),
# then from the source package that gives, as Debian rebuilds it (dpkg-buildpackage, nothing set
# by hand).
debian_build() {
    local rebuilt=$again/from-dsc place
    mkdir -p "$rebuilt"
    # Debian's pybuild passes its build folder unquoted: the rebuild happens where the path holds
    # no blank, and its packages are moved beside the others.
    place=$(plain_folder "$rebuilt" morvane-from-dsc)
    (cd "$tree" && umask 002 && "${other[@]}" scripts/release-build.sh "$tree" "$again" debian) \
        >"$again/debian.log" 2>&1 || { cat "$again/debian.log"; fail "make debian from the source tarball"; }
    (cd "$place" && umask 002 && "${other[@]}" dpkg-source -x "$again/debian/morvane_$version.dsc" source &&
        cd source && "${other[@]}" PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
            dpkg-buildpackage -us -uc -b) >"$again/from-dsc.log" 2>&1 ||
        { tail -40 "$again/from-dsc.log"; fail "dpkg-buildpackage from the .dsc"; }
    if [ "$place" != "$rebuilt" ]; then
        mv "$place"/*.deb "$rebuilt"/ && rm -rf "$place"
    fi
}
# The Windows builds in other folders, then their zips packed as make release packs them.
windows_builds() {
    local preset place packed
    (cd "$tree" && umask 002 && "${other[@]}" scripts/release-build.sh "$tree" "$again" windows) \
        >"$again/windows.log" 2>&1 || { cat "$again/windows.log"; fail "the Windows builds again"; }
    for preset in mingw-i686 mingw-x64; do
        place=$(packing_place)
        packed=0
        (cd "$again/$preset" && umask 002 && "${other[@]}" cpack -G ZIP -B "$place") >"$again/$preset-pack.log" 2>&1 ||
            packed=$?
        mkdir -p "$pack_dir/$preset" && mv "$place"/*.zip "$pack_dir/$preset/" 2>/dev/null; rm -rf "$place"
        [ $packed -eq 0 ] || { cat "$again/$preset-pack.log"; fail "packing the $preset build again"; }
    done
}

compared=0 differing=()
same() {
    [ -f "$1" ] || fail "no $1"
    [ -f "$2" ] || fail "no $2 from the second compilation"
    cmp -s "$1" "$2" || differing+=("$(basename "$1")")
    compared=$((compared + 1))
}
if [ "$part" != windows ]; then debian_build; fi
if [ "$part" != debian ]; then windows_builds; fi
if [ "$part" != windows ]; then
    debs=("$artifacts"/*_"$version"_*.deb)
    [ -f "${debs[0]}" ] || fail "no .deb in $artifacts"
    for file in "${debs[@]}" "$artifacts/morvane_$version.dsc" "$artifacts/morvane_$version.tar.xz"; do
        same "$file" "$again/debian/$(basename "$file")"
    done
    for file in "${debs[@]}"; do
        same "$file" "$again/from-dsc/$(basename "$file")"
    done
fi
if [ "$part" != debian ]; then
    same "$artifacts/QorSLIMbusMorvane_IF-$version-win32.zip" "$pack_dir/mingw-i686/QorSLIMbusMorvane_IF-$version-win32.zip"
    same "$artifacts/QorSLIMbusMorvane_IF-$version-win64.zip" "$pack_dir/mingw-x64/QorSLIMbusMorvane_IF-$version-win64.zip"
    same "$artifacts/Morvane.$version.nupkg" "$again/mingw-x64/Morvane.$version.nupkg"
    same "$artifacts/morvane-$version-py3-none-win32.whl" "$again/mingw-i686/wheel/morvane-$version-py3-none-win32.whl"
    same "$artifacts/morvane-$version-py3-none-win_amd64.whl" "$again/mingw-x64/wheel/morvane-$version-py3-none-win_amd64.whl"
fi
[ ${#differing[@]} -eq 0 ] || fail "differ between two compilations: ${differing[*]}"
echo "ok:   $compared artifacts the same bytes from two compilations of the same commit"
