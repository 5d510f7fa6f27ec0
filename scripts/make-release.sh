#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make release: the release of the commit HEAD in build/release/ (or MORVANE_RELEASE_DIR), every
# artifact built from that commit alone. Its source tarball is unpacked into a scratch tree and
# everything is compiled there (scripts/release-build.sh), then compiled again in another setting
# (scripts/reproducible-check.sh): the release is made only when both give the same bytes.
#   morvane-VERSION.tar.gz                     the source, from git (the commit built)
#   morvane_VERSION.dsc, morvane_VERSION.tar.xz  the Debian source package
#   *_VERSION_*.deb                            the Debian packages and their debug symbols
#   morvane_VERSION_ARCH.buildinfo, .changes   what the Debian packages were built with, and the
#                                              upload that names them all
#   QorSLIMbusMorvane_IF-VERSION-win32.zip     the primary Windows release, tools included
#   QorSLIMbusMorvane_IF-VERSION-win64.zip     the 64-bit Windows release
#   morvane-VERSION-py3-none-*.whl             the Python wheels for Windows
#   morvane-python-VERSION.tar.gz              the Python package's sdist (its index name is
#                                              morvane-VERSION.tar.gz, the source tarball's here)
#   Morvane.VERSION.nupkg                      the .NET package with both Windows DLLs
#   SHA256SUMS, and SHA256SUMS.asc             with MORVANE_SIGNING_KEY (a gpg key), which also
#                                              signs the .dsc, .buildinfo and .changes inline
#   .made-by-make-release                      the marker, written last: the version and every
#                                              file the release made
# A work tree that differs from HEAD, a folder holding anything but an earlier release (its
# marker names all it holds), or another make release or make debian running in the checkout is
# refused before anything is built.
#   make-release.sh --source-tarball FILE      the source tarball alone
# make -jN or MORVANE_JOBS limits each compilation's jobs (scripts/jobs.sh); DEB_BUILD_OPTIONS is
# the Debian build's.
# For tests of the release itself, each says so and is not for publishing:
#   MORVANE_RELEASE_UNCOMMITTED=test   packs this checkout's own builds (make test's build/debian,
#                                      build/mingw-i686 and build/mingw-x64) whatever the work
#                                      tree holds, compiling nothing
#   MORVANE_RELEASE_COMPILE_ONCE=test  the compilations from the commit, not the second ones
set -euo pipefail
# The release's folder: MORVANE_RELEASE_DIR as the caller names it, from where they are; else the
# checkout's build/release.
release=${MORVANE_RELEASE_DIR:-}
case "$release" in
    '') release=build/release ;;
    /*) ;;
    *) release=$PWD/$release ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd -P)
# Nothing of Python's caches in the checkout.
export PYTHONDONTWRITEBYTECODE=1
fail() { echo "make-release.sh: $*" >&2; exit 1; }
marker=.made-by-make-release

# The tree of the commit, its files' times the commit's, compressed without a name or time; with
# the two Debian files made from the project's own, so that a packager can build from it alone.
# SCRATCH is a folder of the caller's, for the two files.
source_tarball() {
    local out=$1 made=$2/debian-files
    scripts/debian-source-files.sh "$made"
    git -c tar.umask=022 archive --format=tar --prefix="morvane-$version/debian/" --add-file="$made/control" \
        --add-file="$made/changelog" --prefix="morvane-$version/" HEAD | gzip -9 -n >"$out"
}
version=$(scripts/version.sh)
if [ "${1:-}" = --source-tarball ] && [ $# -eq 2 ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
    source_tarball "$2" "$scratch"
    exit 0
fi
[ $# -eq 0 ] || { echo "usage: make-release.sh [--source-tarball FILE]" >&2; exit 2; }

# One make release or make debian at a time in a checkout, decided first, in a moment: the lock is
# the checkout's folder itself, so that no file is left for it. The programs the release starts
# do not hold it (gpg's agent outlives the run).
exec 9<"$root"
flock -n 9 || fail "another make release or make debian is running in this checkout; wait for it to end"
unlocked() { "$@" 9<&-; }

test_release=${MORVANE_RELEASE_UNCOMMITTED:-}
compile_once=${MORVANE_RELEASE_COMPILE_ONCE:-}
for setting in "MORVANE_RELEASE_UNCOMMITTED=$test_release" "MORVANE_RELEASE_COMPILE_ONCE=$compile_once"; do
    case "${setting#*=}" in '' | test) ;; *) fail "$setting: the only value is test" ;; esac
done
# The folder is replaced whole, and only when it holds nothing but an earlier release: its marker,
# which names the version first, then every file the release made. Anything else in it is the
# user's, and is never removed: the first entry that is not the release's is named.
release_folder_owned() {
    [ -e "$release" ] || [ -L "$release" ] || return 0
    [ -d "$release" ] && [ ! -L "$release" ] ||
        fail "$release is there and is no folder; name another (MORVANE_RELEASE_DIR)"
    local names="" name
    if [ -f "$release/$marker" ] && [ ! -L "$release/$marker" ] &&
        head -n 1 "$release/$marker" | grep -qE '^morvane release [0-9]+\.[0-9]+\.[0-9]+$'; then
        names=$(tail -n +2 "$release/$marker")
    fi
    while IFS= read -r -d '' name; do
        if [ "$name" = "$marker" ] && [ -n "$names" ]; then continue; fi
        if [ -f "$release/$name" ] && [ ! -L "$release/$name" ] && grep -qxF -- "$name" <<<"$names"; then continue; fi
        fail "$release holds $name, which is not of a release this script made; move it away or name" \
             "another folder (MORVANE_RELEASE_DIR)"
    done < <(find "$release" -mindepth 1 -maxdepth 1 -printf '%P\0' | LC_ALL=C sort -z)
}
release_folder_owned

# One source, the commit: a work tree whose tracked files differ from it is refused. Untracked
# and ignored files may stay: nothing of the work tree reaches the release.
if [ -n "$test_release" ]; then
    echo "make-release.sh: a test release of this checkout's builds (MORVANE_RELEASE_UNCOMMITTED=test): not for publishing" >&2
else
    [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ] ||
        fail "$root is no git checkout: a release is made from its commit"
    changed=$(git status --porcelain --untracked-files=no | head -n 1)
    [ -z "$changed" ] ||
        fail "the work tree differs from the commit $(git rev-parse --short HEAD) (${changed:3}, and maybe more):" \
             "commit or stash it; a release is made from the commit alone"
    [ -z "$compile_once" ] ||
        echo "make-release.sh: compiled once (MORVANE_RELEASE_COMPILE_ONCE=test): not checked for reproducibility, not for publishing" >&2
fi
key=${MORVANE_SIGNING_KEY:-}
# Every time in the artifacts is the source's one time (NEWS.md's newest date, as the Debian
# changelog has it). A time still to come would leave the files built before it as they are, where
# a rebuild after it puts that time on them: no release until it has come.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(python3 scripts/news.py epoch NEWS.md)}
export SOURCE_DATE_EPOCH
if [ -z "$test_release" ] && [ "$SOURCE_DATE_EPOCH" -gt "$(date +%s)" ]; then
    fail "the release's time, $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %R UTC') (NEWS.md's newest entry), is still to" \
         "come: packages built before it would not be built again the same; date the entry today or earlier"
fi

if [ -z "$test_release" ]; then
    unlocked scripts/install-deps.sh windows-compilers
    pugixml=$(find build/deps -path '*/src/pugixml.cpp' -print -quit 2>/dev/null || true)
    [ -n "$pugixml" ] || fail "no pugixml source in build/deps (scripts/install-deps.sh windows-compilers puts it there)"
    export MORVANE_PUGIXML_SOURCE=$root/$pugixml
else
    for build in build/mingw-i686 build/mingw-x64; do
        [ -f "$build/CMakeCache.txt" ] || fail "no $build for a test release; run make windows first"
    done
    [ -f "build/debian/morvane_$version.dsc" ] || fail "no Debian packages in build/debian for a test release; run make debian first"
fi

# Everything is made in two scratch folders, removed at the end, however the run ends: the builds
# under build/, and the release beside its folder, then put in place whole. The programs run keep
# their temporary files in the first.
mkdir -p build "$(dirname "$release")"
work=$(mktemp -d "$root/build/make-release.XXXXXX")
staging=
trap 'rm -rf "$work" ${staging:+"$staging"}' EXIT
# Stopped by a signal (Ctrl+C, a closed pipe), the EXIT trap still cleans up.
trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
staging=$(mktemp -d "$(dirname "$release")/.make-release.XXXXXX")
staging=$(cd "$staging" && pwd)
mkdir "$work/tmp"
export TMPDIR=$work/tmp
# No git above the scratch tree: it is an unpacked tarball, as a packager has it.
export GIT_CEILING_DIRECTORIES=$work
source_tarball "$staging/morvane-$version.tar.gz" "$work"

if [ -z "$test_release" ]; then
    mkdir "$work/source"
    tar -xzf "$staging/morvane-$version.tar.gz" -C "$work/source"
    tree=$work/source/morvane-$version
    echo "make-release.sh: building $version from $(git rev-parse --short HEAD) in $work" >&2
    builds=$work/first
    unlocked "$tree/scripts/release-build.sh" "$tree" "$builds" >"$work/first.log" 2>&1 ||
        { tail -40 "$work/first.log" >&2; fail "the release's compilations failed"; }
else
    tree=$root builds=$root/build
fi

# The artifacts, by their names: nothing else that lies in the builds.
for file in "morvane_$version.dsc" "morvane_$version.tar.xz" "$builds"/debian/*_"$version"_*.deb \
            "$builds"/debian/morvane_"$version"_*.buildinfo "$builds"/debian/morvane_"$version"_*.changes; do
    cp "$builds/debian/$(basename "$file")" "$staging/"
done
for build in mingw-i686 mingw-x64; do
    # One CPack at a time in a build folder: it writes its install manifests there.
    (cd "$builds/$build" && unlocked flock .cpack.lock cpack -G ZIP -B "$work/zip" >/dev/null)
done
for file in "QorSLIMbusMorvane_IF-$version-win32.zip" "QorSLIMbusMorvane_IF-$version-win64.zip"; do
    cp "$work/zip/$file" "$staging/"
done
cp "$builds/mingw-i686/wheel/morvane-$version-py3-none-win32.whl" \
   "$builds/mingw-x64/wheel/morvane-$version-py3-none-win_amd64.whl" \
   "$builds/mingw-x64/Morvane.$version.nupkg" "$staging/"
unlocked "$tree/scripts/make-sdist.sh" "$staging" "morvane-python-$version.tar.gz"

# The same bytes again from the tarball, in another setting, or no release.
if [ -z "$test_release" ] && [ -z "$compile_once" ]; then
    echo "make-release.sh: compiling again in another setting, to compare" >&2
    unlocked "$tree/scripts/reproducible-check.sh" "$staging" "$staging/morvane-$version.tar.gz" "$work/second" ||
        fail "no release: two compilations of the same commit differ"
fi

# Signed by the key the maintainer names, as debsign signs: the .dsc, then the .buildinfo, which
# names the signed .dsc, then the .changes, which names both; each inline, as Debian's tools
# verify them. SHA256SUMS beside them.
sign() { unlocked gpg --batch --yes --local-user "$key" --armor "$@" || fail "cannot sign with the key \"$key\" (MORVANE_SIGNING_KEY)"; }
sign_inline() {
    sign --clearsign --output "$1.signed" "$1"
    mv "$1.signed" "$1"
}
if [ -n "$key" ]; then
    buildinfo=("$staging"/morvane_"$version"_*.buildinfo) changes=("$staging"/morvane_"$version"_*.changes)
    sign_inline "$staging/morvane_$version.dsc"
    python3 scripts/debian-checksums.py "${buildinfo[0]}" "morvane_$version.dsc"
    sign_inline "${buildinfo[0]}"
    python3 scripts/debian-checksums.py "${changes[0]}" "morvane_$version.dsc" "$(basename "${buildinfo[0]}")"
    sign_inline "${changes[0]}"
fi
# The artifacts named before SHA256SUMS exists: a pipeline's redirection may create it while the
# names are still being expanded.
(cd "$staging" && artifacts=(*) && LC_ALL=C sha256sum -- "${artifacts[@]}" | LC_ALL=C sort -k 2 >SHA256SUMS)
if [ -n "$key" ]; then
    sign --detach-sign --output "$staging/SHA256SUMS.asc" "$staging/SHA256SUMS"
else
    echo "make-release.sh: not signed: set MORVANE_SIGNING_KEY to a gpg key to sign SHA256SUMS, the .dsc, .buildinfo and .changes" >&2
fi
# Last, the marker: what this release made, so that the next one may replace it.
{ echo "morvane release $version"; (cd "$staging" && LC_ALL=C ls); } >"$staging/$marker.part"
mv "$staging/$marker.part" "$staging/$marker"
# mktemp made it for its owner alone; a release is for everyone to read.
chmod 755 "$staging"
chmod 644 "$staging"/* "$staging/$marker"
# The folder looked at again: the user may have put something there while the release was built.
release_folder_owned
rm -rf "$release"
mv "$staging" "$release"
staging=
echo "make-release.sh: $release/"
(cd "$release" && ls -l)
