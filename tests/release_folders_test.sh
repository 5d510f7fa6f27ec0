#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make debian never destroys what a user keeps: a folder they own, a file they added, the folder
# they stand in. (make release's refusals are tried in make test's release stage,
# tests/release_test.sh.)
#   release_folders_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A copy of the checkout, committed, in which the scripts run: the user's own stays untouched.
git clone -q "$source" "$scratch/checkout"
cp -R "$source/scripts/." "$scratch/checkout/scripts/"
(cd "$scratch/checkout" && git -c user.name=t -c user.email=t@example.org commit -qam scripts --allow-empty)
cd "$scratch/checkout"
export MORVANE_PACKAGE_MAINTAINER="Test <test@example.org>"

# Each call must fail, say $2, and leave $3 as it was.
refused() {
    local what=$1 said=$2 kept=$3 before after out
    before=$(find "$kept" -exec stat -c '%n %s %Y' {} + | sort)
    if out=$("${@:4}" 2>&1); then fail "$what: it succeeded: $out"; fi
    grep -qF -- "$said" <<<"$out" || fail "$what: it said: $out"
    after=$(find "$kept" -exec stat -c '%n %s %Y' {} + | sort)
    [ "$before" = "$after" ] || fail "$what: $kept changed"
}

# The Debian packages into the folder the caller stands in, or into a folder they added to.
mkdir "$scratch/empty"
(cd "$scratch/empty" && refused "the folder the caller stands in" "name a folder of its own" . \
    "$scratch/checkout/scripts/build-debian-packages.sh" .)
mkdir "$scratch/debs"
(cd "$scratch/debs" && printf '%s\n' .made-by-build-debian-packages a.deb >.made-by-build-debian-packages &&
    echo made >a.deb && echo mine >mine.deb)
refused "a package the user added" "holds mine.deb" "$scratch/debs" \
    scripts/build-debian-packages.sh "$scratch/debs"
refused "the checkout's parent" "name a folder of its own" scripts scripts/build-debian-packages.sh "$PWD/.."
refused "a folder that holds the checkout" "holds $scratch/checkout" "$scratch/debs" \
    scripts/build-debian-packages.sh "$scratch"
echo "make debian's folders: 4 refusals, nothing lost"
