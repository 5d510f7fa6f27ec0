#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release folder as make release leaves it: every artifact and nothing else, SHA256SUMS
# that verifies, and a source tarball that is the commit's, the same bytes each time.
#   release_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2
release=$source/build/release
fail() { echo "FAIL: $*" >&2; exit 1; }
expected="Morvane.$version.nupkg
QorSLIMbusMorvane_IF-$version-win32.zip
QorSLIMbusMorvane_IF-$version-win64.zip
SHA256SUMS
libqorslimbusmorvane-if-dev_${version}_amd64.deb
libqorslimbusmorvane-if1-dbgsym_${version}_amd64.deb
libqorslimbusmorvane-if1_${version}_amd64.deb
morvane-$version-py3-none-win32.whl
morvane-$version-py3-none-win_amd64.whl
morvane-$version.tar.gz
morvane-python-$version.tar.gz
morvane-testdialog-dbgsym_${version}_amd64.deb
morvane-testdialog_${version}_amd64.deb
morvane-tools-dbgsym_${version}_amd64.deb
morvane-tools_${version}_amd64.deb
morvane_$version.dsc
morvane_$version.tar.xz
morvane_${version}_amd64.buildinfo
python3-morvane_${version}_all.deb"
[ "$(cd "$release" && LC_ALL=C ls)" = "$expected" ] ||
    fail "build/release holds: $(cd "$release" && ls | tr '\n' ' ')"
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
[ "$(wc -l <"$release/SHA256SUMS")" -eq 18 ] || fail "SHA256SUMS names $(wc -l <"$release/SHA256SUMS") files, not 18"
# Every Python artifact says the same of itself, the readme its long description.
python3 - "$release" "$version" <<'METADATA' || fail "the Python artifacts' metadata differ"
import sys, tarfile, zipfile
release, version = sys.argv[1:]
def fields(text):
    head, _, body = text.partition("\n\n")
    keep = [l for l in head.splitlines() if not l.startswith("License-File:")]
    return keep, body
sdist = tarfile.open(f"{release}/morvane-python-{version}.tar.gz")
reference = fields(sdist.extractfile(f"morvane-{version}/PKG-INFO").read().decode())
assert "# morvane" in reference[1] and any(l.startswith("Author:") for l in reference[0]), reference
# The tables made from the headers, which the sdist carries since it holds no headers.
tables = sdist.extractfile(f"morvane-{version}/morvane/_tables.py").read()
assert b"QorSLIMbusMVFileCSVImport" in tables, tables
for tag in ("win32", "win_amd64"):
    wheel = zipfile.ZipFile(f"{release}/morvane-{version}-py3-none-{tag}.whl")
    assert fields(wheel.read(f"morvane-{version}.dist-info/METADATA").decode()) == reference, tag
    assert wheel.read("morvane/_tables.py") == tables, tag
METADATA

tarball=$release/morvane-$version.tar.gz
listing=$(tar tzf "$tarball")
for file in CMakeLists.txt LICENSE NEWS.md README.md python/morvane/_version.py; do
    grep -qx "morvane-$version/$file" <<<"$listing" || fail "the source tarball lacks $file"
done
! grep -qE "^morvane-$version/(build|\.git)/" <<<"$listing" || fail "the source tarball holds build or git files"
[ "$(stat -c %s "$tarball")" -lt 5000000 ] || fail "the source tarball is $(stat -c %s "$tarball") bytes"
# The commit's files, whatever the work tree holds, and the same bytes when made again.
again=$(mktemp -d)
# The throwaway key's agent ends with its home.
trap '[ -z "${GNUPGHOME:-}" ] || gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$again"' EXIT
"$source/scripts/make-release.sh" --source-tarball "$again/source.tar.gz" >/dev/null 2>&1
cmp -s "$tarball" "$again/source.tar.gz" || fail "the source tarball made again differs"
# The source package unpacks from the release folder: its tarball has the size and sums the
# .dsc names.
dpkg-source -x "$release/morvane_$version.dsc" "$again/unpacked" >"$again/dpkg-source.log" 2>&1 ||
    fail "the .dsc does not unpack: $(cat "$again/dpkg-source.log")"
[ -x "$again/unpacked/debian/rules" ] || fail "the unpacked source package has no debian/rules"
# Packed again from the same builds, in a later second of the clock: every artifact the same
# bytes, its times all the last commit's.
packed=$(stat -c %Y "$release/SHA256SUMS")
while [ "$(date +%s)" -le "$packed" ]; do sleep 0.05; done
MORVANE_RELEASE_DIR=$again/release "$source/scripts/make-release.sh" >"$again/log" 2>&1 ||
    { cat "$again/log"; fail "make-release.sh again"; }
for file in "$release"/*; do
    cmp -s "$file" "$again/release/$(basename "$file")" || fail "$(basename "$file") packed again differs"
done
grep -q "not signed: set MORVANE_SIGNING_KEY" "$again/log" || fail "an unsigned release does not say so"
# Signed with a throwaway key: SHA256SUMS and the .dsc verify, and dpkg-source takes the .dsc.
export GNUPGHOME=$again/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Release Test <release-test@example.org>' \
    default default never 2>/dev/null || fail "no throwaway key"
MORVANE_SIGNING_KEY=release-test@example.org MORVANE_RELEASE_DIR=$again/signed \
    "$source/scripts/make-release.sh" >"$again/signed.log" 2>&1 ||
    { cat "$again/signed.log"; fail "make-release.sh with a signing key"; }
gpg --batch --quiet --verify "$again/signed/SHA256SUMS.asc" "$again/signed/SHA256SUMS" 2>/dev/null ||
    fail "SHA256SUMS.asc does not verify"
gpg --batch --quiet --verify "$again/signed/morvane_$version.dsc" 2>/dev/null || fail "the .dsc's signature does not verify"
(cd "$again/signed" && sha256sum --quiet -c SHA256SUMS) || fail "the signed release's SHA256SUMS does not verify"
dpkg-source -x "$again/signed/morvane_$version.dsc" "$again/unpacked-signed" >/dev/null 2>&1 ||
    fail "the signed .dsc does not unpack"
echo "ok:   build/release holds the release with SHA256SUMS; the source tarball is reproducible,"
echo "      and packing the same builds again gives the same bytes"
