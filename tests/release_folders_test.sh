#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make release and make debian never destroy what a user keeps: a folder they own, a file they
# added, the folder they stand in; a release is made from one source, and one at a time.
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

# A downloads folder that happens to hold a SHA256SUMS.
mkdir -p "$scratch/downloads/photos"
echo sums >"$scratch/downloads/SHA256SUMS"; echo cv >"$scratch/downloads/cv.odt"
echo jpg >"$scratch/downloads/photos/1.jpg"
refused "a folder of the user's" "no artifact of a release" "$scratch/downloads" \
    env MORVANE_RELEASE_DIR="$scratch/downloads" scripts/make-release.sh
# An earlier release with a note the user added.
mkdir -p build/release
(cd build/release && echo zip >a.zip && sha256sum a.zip >SHA256SUMS && echo mine >NOTES.txt)
refused "a note in a release folder" "holds NOTES.txt" build/release scripts/make-release.sh
rm -rf build/release

# One release at a time.
exec 8>>build/.make-release.lock
flock 8
refused "a second release at once" "another make release is running" build scripts/make-release.sh
exec 8>&-

# A release from a work tree with changes.
echo change >>README.md
refused "a release of uncommitted changes" "not committed" README.md scripts/make-release.sh
git checkout -q README.md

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
echo "release folders: 8 refusals, nothing lost"
