#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian source package and the packages built from it with debhelper, as a Debian
# maintainer builds them: dpkg-buildpackage -us -uc on the tracked files of the work tree.
# Usage: build-debian-packages.sh [OUT_DIR]        (default build/debian)
#   OUT_DIR/morvane_VERSION.dsc, .tar.xz, _ARCH.changes, _ARCH.buildinfo, the five .debs and
#   the debug-symbol packages (tests/install/package_test.sh checks them, lintian included).
# The Maintainer is one setting, MORVANE_PACKAGE_MAINTAINER ("Name <address>"); unset, it is
# taken as Debian's own tools take it: DEBFULLNAME and DEBEMAIL, else the git identity of the
# checkout, else the last commit's author. Times are the last commit's (SOURCE_DATE_EPOCH).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# OUT_DIR as the caller names it, from where they are.
out=${1:-$source_dir/build/debian}
fail() { echo "build-debian-packages.sh: $*" >&2; exit 1; }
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
version=$(scripts/version.sh)

maintainer=${MORVANE_PACKAGE_MAINTAINER:-}
if [ -z "$maintainer" ] && [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    maintainer="$DEBFULLNAME <$DEBEMAIL>"
fi
if [ -z "$maintainer" ]; then
    name=$(git config user.name || true) email=$(git config user.email || true)
    if [ -n "$name" ] && [ -n "$email" ]; then
        maintainer="$name <$email>"
    else
        maintainer=$(git log -1 --format='%an <%ae>')
    fi
fi
if ! [[ "$maintainer" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]]; then
    echo "build-debian-packages.sh: the packages need a Maintainer \"Name <address>\", not" \
         "\"$maintainer\": set MORVANE_PACKAGE_MAINTAINER (or DEBFULLNAME and DEBEMAIL)" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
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

# Made aside, then put in place whole.
staging=$(mktemp -d "$(dirname "$out")/debian.XXXXXX")
trap 'rm -rf "$staging"' EXIT
# Stopped by a signal (Ctrl+C, a closed pipe), the EXIT trap still cleans up.
trap 'exit 130' INT; trap 'exit 143' TERM HUP PIPE
staging=$(cd "$staging" && pwd)
tree=$staging/morvane-$version
mkdir "$tree"
# The tracked files as they are in the work tree (a file deleted but not yet committed is left out).
git ls-files -z | while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
done | tar --null -T - -cf - | tar -xf - -C "$tree"
# The two files made from the project's own: the control file with the Maintainer, the
# changelog from NEWS.md.
# (Put in by Python: a name may hold "&", "|" or "\\", which sed would take for its own.)
python3 -c 'import sys; sys.stdout.write(open(sys.argv[1]).read().replace("@MAINTAINER@", sys.argv[2]))' \
    debian/control.in "$maintainer" >"$tree/debian/control"
python3 scripts/news.py debian-changelog NEWS.md morvane "$maintainer" "$tree/debian/changelog"

cd "$tree"
# Debian's own tools and Python, as in a build chroot; not another Python found first on the PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="nocheck parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc --build=full >"$staging/build.log" 2>&1 ||
    { tail -40 "$staging/build.log" >&2; cp "$staging/build.log" "$out.failed.log"
      echo "build-debian-packages.sh: dpkg-buildpackage failed (log: $out.failed.log)" >&2; exit 1; }
cd "$staging"
rm -rf "$tree"
ls -A >"$marker"
cd "$source_dir"
rm -rf "$out"
mv "$staging" "$out"
trap - EXIT
echo "build-debian-packages.sh: $out/"
