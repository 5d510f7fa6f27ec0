#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make release: every artifact of the release in build/release/, with SHA256SUMS, from the
# builds already made (build/debian, build/mingw-i686, build/mingw-x64):
#   morvane-VERSION.tar.gz                     the source, from git (the commit built)
#   morvane_VERSION.dsc, morvane_VERSION.tar.xz  the Debian source package
#   *_VERSION_*.deb                            the Debian packages and their debug symbols
#   QorSLIMbusMorvane_IF-VERSION-win32.zip     the primary Windows release, tools included
#   QorSLIMbusMorvane_IF-VERSION-win64.zip     the 64-bit Windows release
#   morvane-VERSION-py3-none-*.whl             the Python wheels for Windows
#   morvane-python-VERSION.tar.gz              the Python package's sdist (its index name is
#                                              morvane-VERSION.tar.gz, the source tarball's here)
#   Morvane.VERSION.nupkg                      the .NET package with both Windows DLLs
#   morvane_VERSION_ARCH.buildinfo             what the Debian packages were built with
#   SHA256SUMS.asc, the .dsc signed inline     with MORVANE_SIGNING_KEY (a gpg key), if set
#   make-release.sh --source-tarball FILE      the source tarball alone
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(scripts/version.sh)
# The tree of the commit, its files' times the commit's, compressed without a name or time; with
# the two Debian files made from the project's own, so that a packager can build from it alone.
source_tarball() {
    local made
    made=$(mktemp -d)
    scripts/debian-source-files.sh "$made" || { rm -rf "$made"; return 1; }
    git -c tar.umask=022 archive --format=tar --prefix="morvane-$version/debian/" --add-file="$made/control" \
        --add-file="$made/changelog" --prefix="morvane-$version/" HEAD | gzip -9 -n >"$1"
    rm -rf "$made"
}
if [ "${1:-}" = --source-tarball ] && [ $# -eq 2 ]; then
    source_tarball "$2"
    exit 0
fi
release=${MORVANE_RELEASE_DIR:-build/release}
fail() { echo "make-release.sh: $*" >&2; exit 1; }
# One release at a time in a checkout: a second one fails rather than nest its folder in the first.
mkdir -p build
exec 9>>build/.make-release.lock
flock -n 9 || fail "another make release is running in this checkout"
# The folder is replaced whole, and only when it holds nothing but an earlier release: SHA256SUMS
# and the artifacts it names. Anything else in it is the user's, and is never removed.
if [ -e "$release" ] || [ -L "$release" ]; then
    [ -d "$release" ] && [ ! -L "$release" ] || fail "$release is there and is no folder; name another (MORVANE_RELEASE_DIR)"
    if [ -n "$(ls -A "$release")" ]; then
        [ -f "$release/SHA256SUMS" ] ||
            fail "$release is there and is not a release folder; name another (MORVANE_RELEASE_DIR)"
        while IFS= read -r -d '' entry; do
            name=${entry#"$release"/}
            [ "$name" = SHA256SUMS ] && [ -f "$entry" ] && continue
            if [ ! -f "$entry" ] || [ -L "$entry" ] || ! cut -d ' ' -f 3- "$release/SHA256SUMS" | grep -qxF -- "$name"; then
                fail "$release holds $name, which is no artifact of a release; move it away or name another folder"
            fi
        done < <(find "$release" -mindepth 1 -maxdepth 1 -print0)
    fi
fi
# A release is made from one source, the commit: the Debian packages are built from the work
# tree, the source tarball from the commit, so they must be the same. A test of the release
# machinery on a work tree with changes (make test's) says so.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    if [ "${MORVANE_RELEASE_UNCOMMITTED:-}" != test ]; then
        fail "the work tree has changes that are not committed: commit them first, for the source" \
             "tarball is made from the commit $(git rev-parse --short HEAD) and the packages from the work tree"
    fi
    echo "make-release.sh: a test release of a work tree with uncommitted changes: not for publishing" >&2
fi
# Every time in the packages is the source's one time (NEWS.md's newest date, as the Debian
# changelog has it), so that packing the same builds again gives the same bytes.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(python3 scripts/news.py epoch NEWS.md)}
export SOURCE_DATE_EPOCH
for build in build/mingw-i686 build/mingw-x64; do
    [ -f "$build/CMakeCache.txt" ] || { echo "make-release.sh: no $build; run make windows first" >&2; exit 1; }
done
[ -f "build/debian/morvane_$version.dsc" ] ||
    { echo "make-release.sh: no Debian packages in build/debian; run make debian first" >&2; exit 1; }
# Made aside, then put in place whole: a release folder is never half made.
mkdir -p "$(dirname "$release")"
staging=$(mktemp -d "$(dirname "$release")/release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
# Stopped by a signal (Ctrl+C, a closed pipe), the EXIT trap still cleans up.
trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
source_tarball "$staging/morvane-$version.tar.gz"
staging=$(cd "$staging" && pwd)
cp build/debian/*.deb build/debian/*.buildinfo "build/debian/morvane_$version.dsc" \
   "build/debian/morvane_$version.tar.xz" "$staging/"
# Signed by the key the maintainer names: the .dsc inline, as Debian's tools verify it, and
# SHA256SUMS beside it.
key=${MORVANE_SIGNING_KEY:-}
sign() { gpg --batch --yes --local-user "$key" --armor "$@"; }
if [ -n "$key" ]; then
    sign --clearsign --output "$staging/signed.dsc" "$staging/morvane_$version.dsc" ||
        fail "cannot sign with the key \"$key\" (MORVANE_SIGNING_KEY)"
    mv "$staging/signed.dsc" "$staging/morvane_$version.dsc"
fi
for build in build/mingw-i686 build/mingw-x64; do
    # One CPack at a time in a build folder: it writes its install manifests there.
    (cd "$build" && flock .cpack.lock cpack -G ZIP -B "$staging/zip" >/dev/null)
    cp "$build"/wheel/*.whl "$staging/"
done
mv "$staging"/zip/*.zip "$staging/"
scripts/make-sdist.sh "$staging" "morvane-python-$version.tar.gz"
cp "build/mingw-x64/Morvane.$version.nupkg" "$staging/"
rm -rf "$staging/zip"
# The artifacts named before SHA256SUMS exists: a pipeline's redirection may create it while the
# names are still being expanded.
(cd "$staging" && artifacts=(*) && LC_ALL=C sha256sum -- "${artifacts[@]}" | LC_ALL=C sort -k 2 >SHA256SUMS)
if [ -n "$key" ]; then
    sign --detach-sign --output "$staging/SHA256SUMS.asc" "$staging/SHA256SUMS" ||
        fail "cannot sign with the key \"$key\" (MORVANE_SIGNING_KEY)"
else
    echo "make-release.sh: not signed: set MORVANE_SIGNING_KEY to a gpg key to sign SHA256SUMS and the .dsc" >&2
fi
# mktemp made it for its owner alone; a release is for everyone to read.
chmod 755 "$staging"
rm -rf "$release"
mv "$staging" "$release"
trap - EXIT
echo "make-release.sh: $release/"
(cd "$release" && ls -l)
