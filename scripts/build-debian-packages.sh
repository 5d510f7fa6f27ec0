#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian source package and the packages built from it with debhelper, as a Debian
# maintainer builds them: dpkg-buildpackage -us -uc on the tracked files of the work tree.
# Usage: build-debian-packages.sh [OUT_DIR]        (default build/debian)
#   OUT_DIR/morvane_VERSION.dsc, .tar.xz, _ARCH.changes, _ARCH.buildinfo, the five .debs and
#   the debug-symbol packages (tests/install/package_test.sh checks them, lintian included).
# The Maintainer: scripts/debian-source-files.sh. Times are the newest NEWS.md entry's date, as
# debian/changelog carries it (SOURCE_DATE_EPOCH). Works in a git checkout (its tracked files)
# and in the unpacked source tarball (all its files; no git needed).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "build-debian-packages.sh: $*" >&2; exit 1; }
# One make debian or make release at a time in a checkout, decided first, in a moment: the lock is
# the checkout's folder itself (make-release.sh takes the same), and no program started holds it.
exec 9<"$source_dir"
flock -n 9 || fail "another make debian or make release is running in $source_dir; wait for it to end"
# shellcheck source=plain-folder.sh
. "$source_dir/scripts/plain-folder.sh"
# OUT_DIR as the caller names it, from where they are.
out=${1:-$source_dir/build/debian}
case "$(basename "$out")" in
    . | .. | /) fail "$out: name a folder of its own for the packages, which is replaced whole" ;;
esac
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd -P)/$(basename "$out")
# Replaced whole at the end: never a folder that holds the caller, the checkout or the home.
for kept in "$(pwd -P)" "$source_dir" "${HOME:-/}"; do
    case "$kept/" in
        "$out"/*) fail "$out holds $kept; name a folder of its own for the packages" ;;
    esac
done
cd "$source_dir"
export PYTHONDONTWRITEBYTECODE=1
version=$(scripts/version.sh)

# One time, which the source carries: the changelog's newest date, as dpkg-buildpackage takes it.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(python3 scripts/news.py epoch NEWS.md)}
export SOURCE_DATE_EPOCH
# The folder is replaced whole: only one this script made before, holding only what it made
# (its marker lists them), never another that is there.
marker=.made-by-build-debian-packages
if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] && [ ! -L "$out" ] || fail "$out is there and is no folder; name another folder"
    if [ -n "$(ls -A "$out")" ]; then
        [ -f "$out/$marker" ] || fail "$out is there and was not made by this script; name another folder"
        while IFS= read -r -d '' entry; do
            name=${entry#"$out"/}
            [ "$name" = "$marker" ] && continue
            grep -qxF -- "$name" "$out/$marker" ||
                fail "$out holds $name, which this script did not make; move it away or name another folder"
        done < <(find "$out" -mindepth 1 -maxdepth 1 -print0)
    fi
fi
scripts/install-deps.sh native 9<&-

# Made aside, then put in place whole.
staging=$(mktemp -d "$(dirname "$out")/debian.XXXXXX")
trap 'rm -rf "$staging"' EXIT
# Stopped by a signal (Ctrl+C, a closed pipe), the EXIT trap still cleans up.
trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
staging=$(cd "$staging" && pwd)
# Debian's pybuild passes its build folder to Python unquoted: the packages are built where the
# path holds no blank, and their files moved into the staging folder after.
build_root=$(plain_folder "$staging" morvane-debian)
[ "$build_root" = "$staging" ] || trap 'rm -rf "$staging" "$build_root"' EXIT
tree=$build_root/morvane-$version
mkdir "$tree"
# The tracked files as they are in the work tree (a file deleted but not yet committed is left
# out); in an unpacked tarball, its files.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z | while IFS= read -r -d '' file; do
        if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done
else
    find . -mindepth 1 \( -path ./build -o -path ./.git \) -prune -o \( -type f -o -type l \) \
         -printf '%P\0'
fi | tar --null -T - -cf - | tar -xf - -C "$tree"
scripts/debian-source-files.sh "$tree/debian"
# The same modes whatever the checkout's umask, the two files just made included: the source
# package carries them.
chmod -R u=rwX,go=rX "$tree"
cd "$tree"
# The caller's DEB_BUILD_OPTIONS, their parallel= included; else the job budget (scripts/jobs.sh:
# make -jN, MORVANE_JOBS or the cores). The suites need Wine and a display: make test runs them.
options=" ${DEB_BUILD_OPTIONS:-} "
[[ "$options" == *" nocheck "* ]] || options="nocheck$options"
[[ "$options" == *" parallel="* ]] || options="$options parallel=$("$source_dir/scripts/jobs.sh")"
read -r -a options <<<"$options"
# Debian's own tools and Python, as in a build chroot; not another Python found first on the PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="${options[*]}" \
    dpkg-buildpackage -us -uc --build=full >"$staging/build.log" 2>&1 9<&- ||
    { tail -40 "$staging/build.log" >&2; cp "$staging/build.log" "$out.failed.log"
      echo "build-debian-packages.sh: dpkg-buildpackage failed (log: $out.failed.log)" >&2; exit 1; }
cd "$staging"
rm -rf "$tree"
if [ "$build_root" != "$staging" ]; then
    mv "$build_root"/* "$staging"/
    rmdir "$build_root"
fi
ls -A >"$marker"
cd "$source_dir"
rm -rf "$out"
mv "$staging" "$out"
trap - EXIT
echo "build-debian-packages.sh: $out/"
