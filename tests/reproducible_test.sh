#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two compilations of the same commit give the same bytes, the second in another setting (umask
# 002, another time zone, no SOURCE_DATE_EPOCH, the zips packed onto a tmpfs). The Debian
# packages are made again from the upstream tarball alone, unpacked where no git is, and once
# more from the .dsc that gives, with dpkg-buildpackage; the Windows deliverables are compiled
# again, in other build folders, and packed: each .deb, the .dsc, its tarball, both zips, the
# wheels and the NuGet package must equal those of make test's own builds byte for byte.
#   reproducible_test.sh SOURCE_DIR VERSION [debian|windows|all] [build|compare DIR]
# Both parts unless one is named. The second compilations may be made first, into DIR, while
# make test's own are still under way ("build"), and compared later ("compare", which removes DIR).
set -euo pipefail
source=$(cd "$1" && pwd) version=$2 part=${3:-all} phase=${4:-both}
case "$part" in all | debian | windows) ;; *) echo "reproducible_test.sh: no part \"$part\"" >&2; exit 2 ;; esac
case "$phase" in both) ;; build | compare) [ $# -eq 5 ] || { echo "reproducible_test.sh: $phase needs a folder" >&2; exit 2; } ;;
    *) echo "reproducible_test.sh: no phase \"$phase\"" >&2; exit 2 ;; esac
cd "$source"
# shellcheck source=../scripts/plain-folder.sh
. scripts/plain-folder.sh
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

# The second compilations: the Debian packages as a packager makes them from the upstream
# tarball alone (unpacked where no git is: make debian's script), then from the source package
# that gives, as Debian rebuilds it (dpkg-buildpackage, nothing set by hand); the 32-bit
# Windows build, then the 64-bit one, which takes its 32-bit DLL for the NuGet package.
debian_build() {
    local upstream=$again/upstream rebuilt=$again/from-dsc place
    mkdir -p "$upstream" "$rebuilt"
    # Debian's pybuild passes its build folder unquoted: the rebuild happens where the path holds
    # no blank, and its packages are moved beside the others.
    place=$(plain_folder "$rebuilt" morvane-from-dsc)
    scripts/make-release.sh --source-tarball "$again/upstream.tar.gz" &&
        tar -xzf "$again/upstream.tar.gz" -C "$upstream" ||
        fail "the source tarball"
    (cd "$upstream/morvane-$version" && umask 002 &&
        "${other[@]}" GIT_CEILING_DIRECTORIES="$upstream" scripts/build-debian-packages.sh "$again/debian") \
        >"$again/debian.log" 2>&1 || { cat "$again/debian.log"; fail "make debian from the source tarball"; }
    (cd "$place" && umask 002 && "${other[@]}" dpkg-source -x "$again/debian/morvane_$version.dsc" source &&
        cd source && "${other[@]}" PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
            dpkg-buildpackage -us -uc -b) >"$again/from-dsc.log" 2>&1 ||
        { tail -40 "$again/from-dsc.log"; fail "dpkg-buildpackage from the .dsc"; }
    if [ "$place" != "$rebuilt" ]; then
        mv "$place"/*.deb "$rebuilt"/ && rm -rf "$place"
    fi
}
windows_build() {
    local preset=$1 toolchain=$2
    shift 2
    "${other[@]}" cmake -S "$source" -B "$again/$preset" -G Ninja --toolchain "$source/cmake/toolchains/$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DMORVANE_BUILD_TESTS=OFF "$@" >"$again/$preset.log" 2>&1 &&
        "${other[@]}" cmake --build "$again/$preset" >>"$again/$preset.log" 2>&1 &&
        { local place; place=$(packing_place)
          (cd "$again/$preset" && umask 002 && "${other[@]}" cpack -G ZIP -B "$place" >>"$again/$preset.log" 2>&1)
          local packed=$?; mkdir -p "$pack_dir/$preset" && mv "$place"/*.zip "$pack_dir/$preset/"; rm -rf "$place"
          [ $packed -eq 0 ]; } ||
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
    for file in build/debian/*.deb; do
        same "$file" "$again/from-dsc/$(basename "$file")"
    done
fi
if [ "$part" != debian ]; then
    # make test's own zips, packed now as make release packs them.
    for preset in mingw-i686 mingw-x64; do
        (cd "build/$preset" && flock .cpack.lock cpack -G ZIP -B "$again/ours-$preset" >"$again/ours-$preset.log" 2>&1) ||
            { cat "$again/ours-$preset.log"; fail "packing build/$preset"; }
    done
    same "$again/ours-mingw-i686/QorSLIMbusMorvane_IF-$version-win32.zip" \
         "$pack_dir/mingw-i686/QorSLIMbusMorvane_IF-$version-win32.zip"
    same "$again/ours-mingw-x64/QorSLIMbusMorvane_IF-$version-win64.zip" \
         "$pack_dir/mingw-x64/QorSLIMbusMorvane_IF-$version-win64.zip"
    same "build/mingw-x64/Morvane.$version.nupkg" "$again/mingw-x64/Morvane.$version.nupkg"
    for wheel in build/mingw-i686/wheel/*.whl build/mingw-x64/wheel/*.whl; do
        same "$wheel" "$again/${wheel#build/}"
    done
fi
[ ${#differing[@]} -eq 0 ] || fail "differ between two compilations: ${differing[*]}"
echo "ok:   $compared artifacts the same bytes from two compilations of the same commit"
