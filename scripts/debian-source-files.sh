#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the two Debian files made from the project's own into DEBIAN_DIR: control, with the
# Maintainer, and changelog, from NEWS.md. Usage: debian-source-files.sh DEBIAN_DIR
# The Maintainer is one setting, MORVANE_PACKAGE_MAINTAINER ("Name <address>"); unset, it is
# taken as Debian's own tools take it: DEBFULLNAME and DEBEMAIL, else the git identity of the
# checkout, else the last commit's author; in an unpacked source tarball (no git), the one its
# debian/control names.
set -euo pipefail
out=${1:?usage: debian-source-files.sh DEBIAN_DIR}
cd "$(dirname "$0")/.."
fail() { echo "debian-source-files.sh: $*" >&2; exit 1; }
in_git=no
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] && in_git=yes
maintainer=${MORVANE_PACKAGE_MAINTAINER:-}
if [ -z "$maintainer" ] && [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    maintainer="$DEBFULLNAME <$DEBEMAIL>"
fi
if [ -z "$maintainer" ] && [ $in_git = yes ]; then
    name=$(git config user.name || true) email=$(git config user.email || true)
    if [ -n "$name" ] && [ -n "$email" ]; then
        maintainer="$name <$email>"
    else
        maintainer=$(git log -1 --format='%an <%ae>')
    fi
fi
if [ -z "$maintainer" ] && [ -f debian/control ]; then
    maintainer=$(sed -n 's/^Maintainer: //p' debian/control | head -n 1)
fi
if ! [[ "$maintainer" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]]; then
    fail "the packages need a Maintainer \"Name <address>\", not \"$maintainer\":" \
         "set MORVANE_PACKAGE_MAINTAINER (or DEBFULLNAME and DEBEMAIL)"
fi
mkdir -p "$out"
# (Put in by Python: a name may hold "&", "|" or "\\", which sed would take for its own.)
python3 -c 'import sys; sys.stdout.write(open(sys.argv[1]).read().replace("@MAINTAINER@", sys.argv[2]))' \
    debian/control.in "$maintainer" >"$out/control.part"
mv "$out/control.part" "$out/control"
python3 scripts/news.py debian-changelog NEWS.md morvane "$maintainer" "$out/changelog"
chmod 644 "$out/control" "$out/changelog"
