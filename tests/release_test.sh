#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make release as its users try it (make test's release stages), a row each, the ROWs named alone:
#   release_test.sh SOURCE_DIR [ROW...]
# ROW "builds" names the rows that take SOURCE_DIR's builds, "tries" all the others, which need
# none (make test runs them from its start, beside its builds).
# First a test release of SOURCE_DIR's own builds (make test's; MORVANE_RELEASE_UNCOMMITTED=test)
# into its build/release, checked whole; then what users tried, most of it in a scratch clone whose
# commit is SOURCE_DIR's work tree. The rows named "built_" look at one release compiled from that
# clone at the next version, with what an earlier build and a careless user leave around it (its
# second compilations, which make release makes itself, left out: MORVANE_RELEASE_COMPILE_ONCE=test).
# Signing uses a throwaway key in a private GNUPGHOME, verifying a fresh HOME: the user's keyrings
# are never touched.
set -euo pipefail
source=$(cd "$1" && pwd)
shift
chosen=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=support/wait_for.sh
. "$source/tests/support/wait_for.sh"
scratch=$(mktemp -d)
export MORVANE_PACKAGE_MAINTAINER="Release Test <release-test@example.org>"
signer=$scratch/signer verifier=$scratch/verifier
key="release-test@example.org"
cleanup() {
    local home
    for home in "$signer" "$verifier/.gnupg"; do
        [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill all 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT; trap 'exit 143' TERM HUP
version=$("$source/scripts/version.sh")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
marker=.made-by-make-release
# The version a bump in the scratch clone gives.
next_version=$(awk -F. '{print $1 "." $2 "." $3 + 1}' <<<"$version")

# The files of a release of VERSION, signed or not, as ls lists them.
listing() {
    local v=$1
    {
        printf '%s\n' "Morvane.$v.nupkg" "QorSLIMbusMorvane_IF-$v-win32.zip" "QorSLIMbusMorvane_IF-$v-win64.zip" \
            SHA256SUMS "morvane-$v-py3-none-win32.whl" "morvane-$v-py3-none-win_amd64.whl" \
            "morvane-$v.tar.gz" "morvane-python-$v.tar.gz" "morvane_$v.dsc" "morvane_$v.tar.xz" \
            "morvane_${v}_$arch.buildinfo" "morvane_${v}_$arch.changes" "python3-morvane_${v}_all.deb"
        for package in libqorslimbusmorvane-if-dev libqorslimbusmorvane-if1 libqorslimbusmorvane-if1-dbgsym \
                       morvane-testdialog morvane-testdialog-dbgsym morvane-tools morvane-tools-dbgsym; do
            echo "${package}_${v}_$arch.deb"
        done
        [ "$2" != signed ] || echo SHA256SUMS.asc
    } | LC_ALL=C sort
}
# A release folder as make release leaves it: every artifact of VERSION and nothing else, the
# marker naming them all, SHA256SUMS, the .buildinfo and the .changes naming each file as it is
# released; signed, every signature good.
check_release() {
    local dir=$1 v=$2 signed=$3 file
    [ "$(cd "$dir" && LC_ALL=C ls)" = "$(listing "$v" "$signed")" ] ||
        fail "$dir holds: $(cd "$dir" && LC_ALL=C ls | tr '\n' ' ')"
    [ "$(cat "$dir/$marker")" = "$(echo "morvane release $v"; listing "$v" "$signed")" ] ||
        fail "$dir's marker: $(cat "$dir/$marker")"
    (cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "$dir: SHA256SUMS does not verify"
    python3 - "$dir" "morvane_${v}_$arch.buildinfo" "morvane_${v}_$arch.changes" <<'SUMS' || fail "$dir: the .buildinfo or .changes names a file otherwise"
import hashlib, os, sys
folder, *controls = sys.argv[1:]
for control in controls:
    named, field = 0, None
    for line in open(os.path.join(folder, control), encoding="utf-8"):
        if line.startswith("-----BEGIN PGP SIGNATURE"):
            break
        if line[:1] not in (" ", "\t"):
            field = line.split(":", 1)[0]
            continue
        words = line.split()
        kind = {"Checksums-Md5": "md5", "Checksums-Sha256": "sha256", "Files": "md5"}.get(field)
        if not kind or len(words) < 3:
            continue
        data = open(os.path.join(folder, words[-1]), "rb").read()
        assert (words[0], words[1]) == (hashlib.new(kind, data).hexdigest(), str(len(data))), (control, line)
        named += 1
    assert named, control
SUMS
    if [ "$signed" = signed ]; then
        for file in "morvane_$v.dsc" "morvane_${v}_$arch.buildinfo" "morvane_${v}_$arch.changes"; do
            GNUPGHOME=$signer gpg --batch --quiet --verify "$dir/$file" 2>/dev/null || fail "$dir: $file's signature"
        done
        GNUPGHOME=$signer gpg --batch --quiet --verify "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" 2>/dev/null ||
            fail "$dir: SHA256SUMS.asc does not verify"
    fi
}
throwaway_key() {
    [ ! -d "$signer" ] || return 0
    mkdir -m 700 "$signer"
    GNUPGHOME=$signer gpg --batch --quiet --passphrase '' --quick-gen-key "$MORVANE_PACKAGE_MAINTAINER" \
        default default never 2>/dev/null || fail "no throwaway key"
}
# make-release.sh in DIR with the settings given, its output kept in LOG; it must succeed.
release_in() {
    local dir=$1 log=$2
    shift 2
    (cd "$dir" && env "$@" scripts/make-release.sh) >"$log" 2>&1 || { cat "$log"; fail "make-release.sh $* in $dir"; }
}
test_release() { release_in "$source" "$@" MORVANE_RELEASE_UNCOMMITTED=test; }

# The scratch clone, whose commit is SOURCE_DIR's work tree (its files not yet added included, as
# the builds of make test take them), with its Debian source of pugixml.
clone=$scratch/checkout
in_clone() { git -C "$clone" -c user.name=Release\ Test -c user.email=$key "$@"; }
make_clone() {
    [ ! -d "$clone" ] || return 0
    git clone -q "$source" "$clone"
    local file
    while IFS= read -r -d '' file; do
        if [ -e "$source/$file" ] || [ -L "$source/$file" ]; then
            mkdir -p "$clone/$(dirname "$file")" && cp -P "$source/$file" "$clone/$file"
        else
            rm -f "$clone/$file"
        fi
    done < <(git -C "$source" diff -z --name-only HEAD; git -C "$source" ls-files -z --others --exclude-standard)
    in_clone add -A
    in_clone diff --cached --quiet || in_clone commit -qm "the work tree"
    mkdir -p "$clone/build"
    if [ -d "$source/build/deps" ]; then
        cp -R "$source/build/deps" "$clone/build/"
    else
        "$clone/scripts/fetch-pugixml-source.sh" "$clone/build/deps" >/dev/null
    fi
}
# Each call must fail within moments, before building anything, say SAID, and leave KEPT as it was.
refused() {
    local what=$1 said=$2 kept=$3 before after out started=$SECONDS
    shift 3
    before=$(find "$kept" -exec stat -c '%n %s %Y' {} + | sort)
    if out=$(timeout 300 "$@" 2>&1 </dev/null); then fail "$what: it succeeded: $out"; fi
    grep -qF -- "$said" <<<"$out" || fail "$what: it said: $out"
    after=$(find "$kept" -exec stat -c '%n %s %Y' {} + | sort)
    [ "$before" = "$after" ] || fail "$what: $kept changed"
    [ $((SECONDS - started)) -le 20 ] || fail "$what: refused only after $((SECONDS - started)) s"
    ! compgen -G "$clone/build/make-release.*" >/dev/null || fail "$what: it began to build"
}

# --- The rows: what users tried, each as it must go now. ---

# The test release, as make test makes it: every artifact, the source tarball the commit's and
# made again the same, the source package unpacking.
row_test_release() {
    test_release "$scratch/test-release.log"
    grep -q "a test release of this checkout's builds" "$scratch/test-release.log" || fail "a test release does not say so"
    grep -q "not signed: set MORVANE_SIGNING_KEY" "$scratch/test-release.log" || fail "an unsigned release does not say so"
    local release=$source/build/release file tarball tar_listing
    check_release "$release" "$version" unsigned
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
    tar_listing=$(tar tzf "$tarball")
    for file in CMakeLists.txt LICENSE NEWS.md README.md python/morvane/_version.py debian/control debian/changelog; do
        grep -qx "morvane-$version/$file" <<<"$tar_listing" || fail "the source tarball lacks $file"
    done
    ! grep -qE "^morvane-$version/(build|\.git)/" <<<"$tar_listing" || fail "the source tarball holds build or git files"
    [ "$(stat -c %s "$tarball")" -lt 5000000 ] || fail "the source tarball is $(stat -c %s "$tarball") bytes"
    "$source/scripts/make-release.sh" --source-tarball "$scratch/source.tar.gz" >/dev/null 2>&1
    cmp -s "$tarball" "$scratch/source.tar.gz" || fail "the source tarball made again differs"
    dpkg-source -x "$release/morvane_$version.dsc" "$scratch/unpacked" >"$scratch/dpkg-source.log" 2>&1 ||
        fail "the .dsc does not unpack: $(cat "$scratch/dpkg-source.log")"
    [ -x "$scratch/unpacked/debian/rules" ] || fail "the unpacked source package has no debian/rules"
    rm -rf "$scratch/unpacked"
    echo "ok:   test-release: a test release of make test's builds holds every artifact, its tarball the commit's"
}


# A download folder whose SHA256SUMS names the files beside it, an earlier release with a note
# added, and a marker written by hand: refused, naming the first entry that is no release's.
row_folder_of_the_users() {
    make_clone
    local downloads=$scratch/downloads earlier=$scratch/earlier forged=$scratch/forged
    mkdir -p "$downloads" "$earlier" "$forged"
    echo iso >"$downloads/debian-12-netinst.iso"; echo notes >"$downloads/notes.txt"
    (cd "$downloads" && sha256sum debian-12-netinst.iso notes.txt >SHA256SUMS)
    printf 'morvane release %s\nSHA256SUMS\na.zip\n' "$version" >"$earlier/$marker"
    (cd "$earlier" && echo zip >a.zip && sha256sum a.zip >SHA256SUMS && echo mine >NOTES.txt)
    printf 'made by hand\nthesis.odt\n' >"$forged/$marker"; echo thesis >"$forged/thesis.odt"
    refused "a download folder" "holds SHA256SUMS, which is not of a release" "$downloads" \
        env MORVANE_RELEASE_DIR="$downloads" make -C "$clone" --no-print-directory release
    refused "an earlier release with a note" "holds NOTES.txt, which is not of a release" "$earlier" \
        env MORVANE_RELEASE_DIR="$earlier" make -C "$clone" --no-print-directory release
    refused "a marker made by hand" "holds $marker, which is not of a release" "$forged" \
        env MORVANE_RELEASE_DIR="$forged" make -C "$clone" --no-print-directory release
    echo "ok:   folder-of-the-users: a folder the release did not make is refused at once, naming its first entry"
}

# While one make release or make debian runs in a checkout, another fails at once, having built
# nothing.
row_second_at_once() {
    make_clone
    local target
    exec 8<"$clone"
    flock -n 8 || fail "the clone's lock is held"
    for target in release debian; do
        refused "make $target while another runs" "another make" "$clone/build" \
            make -C "$clone" --no-print-directory "$target"
    done
    exec 8<&-
    echo "ok:   second-at-once: make release and make debian fail at once beside another run"
}

# A work tree that differs from the commit: refused at once, naming the file.
row_changed_work_tree() {
    make_clone
    local change
    for change in "echo change >>README.md" "echo change >>README.md && git add README.md" "rm README.md"; do
        (cd "$clone" && eval "$change")
        refused "the work tree after: $change" "README.md" "$clone/build" make -C "$clone" --no-print-directory release
        in_clone reset -q --hard
    done
    echo "ok:   changed-work-tree: a change, a staged change and a deleted file are refused at once"
}

# No tracked file but those that state it names the version: the build and the tests read it.
row_version_stated_once() {
    local pattern found
    pattern="(^|[^0-9.])${version//./\\.}([^0-9]|$)"
    found=$(git -C "$source" grep -nE "$pattern" -- . ':!NEWS.md' ':!python/morvane/_version.py' \
                ':!debian/*.symbols' ':!*.md' || true)
    [ -z "$found" ] || fail "the version $version is written out in: $found"
    echo "ok:   version-stated-once: only _version.py and NEWS.md state $version"
}

# A signed release replaces an unsigned one, and another signed one; unsigned again, no
# signature of the last is left.
row_signed_twice() {
    throwaway_key
    local folder=$scratch/signed-twice state first
    for state in unsigned signed signed unsigned; do
        if [ $state = signed ]; then
            test_release "$scratch/$state.log" MORVANE_RELEASE_DIR="$folder" GNUPGHOME="$signer" MORVANE_SIGNING_KEY=$key
        else
            test_release "$scratch/$state.log" MORVANE_RELEASE_DIR="$folder"
        fi
        check_release "$folder" "$version" $state
        first=${first:-$(cat "$folder/SHA256SUMS")}
    done
    # Packed again from the same builds, seconds later: the same bytes.
    [ "$(cat "$folder/SHA256SUMS")" = "$first" ] || fail "packed again, the artifacts differ: $(diff <(echo "$first") "$folder/SHA256SUMS")"
    echo "ok:   signed-twice: a signed release replaces an unsigned and a signed one; packed again, the same bytes"
}

# The sdist names what it needs to build: a venv holding only those, offline, installs it.
row_sdist_requirements() {
    local env=$scratch/venv sdist=$scratch/sdist/morvane-$version.tar.gz requires
    "$source/scripts/make-sdist.sh" "$scratch/sdist"
    requires=$(python3 - "$sdist" "$version" <<'REQUIRES'
import sys, tarfile, tomllib
sdist, version = sys.argv[1:]
project = tomllib.load(tarfile.open(sdist).extractfile(f"morvane-{version}/pyproject.toml"))
print(" ".join(project["build-system"]["requires"]))
REQUIRES
)
    /usr/bin/python3 -m venv "$env"
    "$env/bin/python" -m pip uninstall --quiet --yes setuptools 2>/dev/null || true
    # shellcheck disable=SC2086 # one requirement a word
    "$env/bin/python" -m pip install --quiet --disable-pip-version-check --no-index \
        --find-links /usr/share/python-wheels $requires || fail "the build requirements $requires offline"
    (cd "$scratch" && "$env/bin/python" -m pip install --quiet --disable-pip-version-check --no-index \
        --no-build-isolation "$sdist") >"$scratch/sdist.log" 2>&1 ||
        fail "the sdist with its requirements ($requires) alone: $(tail -5 "$scratch/sdist.log")"
    echo "ok:   sdist-requirements: the sdist builds offline with what it names ($requires)"
}

# The documented bump in the clone: the version and NEWS.md's entry for it, dated DAY.
bump() {
    sed -i "s/^__version__ = \".*\"$/__version__ = \"$1\"/" "$clone/python/morvane/_version.py"
    python3 - "$clone/NEWS.md" "$1" "$2" <<'BUMP'
import sys
path, version, day = sys.argv[1:]
news = open(path).read()
at = news.index("\n## ") + 1
open(path, "w").write(news[:at] + f"## {version} ({day})\n\n- A release test's version.\n\n" + news[at:])
BUMP
    in_clone commit -qam "$1"
}
# A release dated tomorrow (UTC): its packages, built before their time, would not be built the
# same after it. Refused at once.
row_dated_tomorrow() {
    make_clone
    bump "$next_version" "$(date -u -d tomorrow +%F)"
    refused "a release dated tomorrow" "is still to come" "$clone/build" make -C "$clone" --no-print-directory release
    in_clone reset -q --hard HEAD~
    echo "ok:   dated-tomorrow: a release whose date is still to come is refused at once"
}

# The release compiled from the clone's commit at the next version, with an earlier version's
# build trees and a user's untracked and ignored files beside it.
built=
# The user's secret, written nowhere in the source.
token=token-$RANDOM-$RANDOM-$$
build_release() {
    [ -z "$built" ] || return 0
    make_clone
    throwaway_key
    local b
    # A module the next version removes.
    echo '# SPDX-License-Identifier: MIT' >"$clone/python/morvane/zz_removed.py"
    in_clone add python/morvane/zz_removed.py && in_clone commit -qm "a module"
    in_clone rm -q python/morvane/zz_removed.py && in_clone commit -qm "the module removed"
    # The documented bump, dated today (UTC).
    bump "$next_version" "$(date -u +%F)"
    # An earlier version's build trees, the module among them, and make debian's packages of a
    # change since undone; a user's untracked files (a token among them) and ignored ones.
    for b in mingw-i686 mingw-x64; do
        mkdir -p "$clone/build/$b/python-package/morvane" "$clone/build/$b/wheel"
        echo "# zz_removed" >"$clone/build/$b/python-package/morvane/zz_removed.py"
    done
    echo stale >"$clone/build/mingw-i686/wheel/morvane-$version-py3-none-win32.whl"
    echo stale >"$clone/build/mingw-x64/wheel/morvane-$version-py3-none-win_amd64.whl"
    mkdir -p "$clone/build/debian"
    for b in "morvane_$next_version.dsc" "morvane_$next_version.tar.xz" "morvane-tools_${next_version}_$arch.deb"; do
        echo stale >"$clone/build/debian/$b"
    done
    (cd "$clone/build/debian" && ls -A >.made-by-build-debian-packages)
    echo "TOKEN = \"$token\"" >"$clone/python/morvane/zz_local_notes.py"
    echo "$token" >"$clone/hostsim/samples/zz_local.lst"
    mkdir -p "$clone/python/build/lib/morvane"
    echo "TOKEN = \"$token\"" >"$clone/python/build/lib/morvane/zz_ignored.py"
    in_clone status --porcelain --ignored --untracked-files=all >"$scratch/status.before"
    mkdir "$scratch/release-tmp"
    release_in "$clone" "$scratch/built.log" TMPDIR="$scratch/release-tmp" MORVANE_RELEASE_COMPILE_ONCE=test \
        GNUPGHOME="$signer" MORVANE_SIGNING_KEY=$key DEB_BUILD_OPTIONS="parallel=3"
    built=$clone/build/release
}
row_built_untracked_files() {
    build_release
    # Every member of every archive, the .debs' data included: no file of the user's nor of an
    # earlier build, by name or by content.
    python3 - "$built" "$token" <<'SCAN' || fail "an artifact holds a file of the work tree's"
import io, lzma, os, re, sys, tarfile, zipfile
def members(name, data):
    if name.endswith((".zip", ".whl", ".nupkg")):
        archive = zipfile.ZipFile(io.BytesIO(data))
        for entry in archive.infolist():
            yield entry.filename, archive.read(entry)
    elif name.endswith((".tar.gz", ".tar.xz", ".tar")):
        archive = tarfile.open(fileobj=io.BytesIO(data))
        for entry in archive.getmembers():
            file = archive.extractfile(entry) if entry.isfile() else None
            yield entry.name, file.read() if file else b""
    elif name.endswith(".deb"):
        at = 8
        while at < len(data):
            part, size = data[at:at + 16].decode().strip(), int(data[at + 48:at + 58])
            body = data[at + 60:at + 60 + size]
            if part.startswith("data.tar"):
                yield from members(part, lzma.decompress(body) if part.endswith(".xz") else body)
            at += 60 + size + size % 2
folder, token = sys.argv[1], sys.argv[2].encode()
for name in sorted(os.listdir(folder)):
    data = open(os.path.join(folder, name), "rb").read()
    for member, content in members(name, data):
        assert not re.search(r"zz_(local|removed|ignored)", member), (name, member)
        assert token not in content, (name, member)
SCAN
    echo "ok:   untracked-files: no untracked, ignored or removed file reaches an artifact"
}
row_built_earlier_builds() {
    build_release
    # Only the next version's artifacts, none of the earlier build trees' or make debian's.
    check_release "$built" "$next_version" signed
    ! grep -qx stale "$built"/* || fail "the release holds a file of an earlier build"
    tar -xJOf "$built/morvane_$next_version.tar.xz" "morvane-$next_version/python/morvane/_version.py" |
        grep -qx "__version__ = \"$next_version\"" || fail "the source package is not the commit's"
    echo "ok:   earlier-builds: the release at $next_version holds its own artifacts alone, built from the commit"
}
row_built_signed_right() {
    build_release
    # The .buildinfo and .changes name the signed .dsc, and the .changes the signed .buildinfo.
    local dsc=$built/morvane_$next_version.dsc
    head -n 1 "$dsc" | grep -q "BEGIN PGP SIGNED MESSAGE" || fail "the .dsc is not signed"
    grep -q " $(stat -c %s "$dsc") morvane_$next_version.dsc$" "$built/morvane_${next_version}_$arch.buildinfo" ||
        fail "the .buildinfo does not name the signed .dsc's size"
    echo "ok:   signed-right: the .buildinfo and .changes name the signed files, and every signature verifies"
}
row_built_verified_as_documented() {
    build_release
    # building.md's lines, run in a copy of the release with the maintainer's key beside it.
    local lines copy=$scratch/verified
    lines=$(awk '/^## Signing and verifying a release/ { section = 1 }
                 section && /^```sh$/ { block = 1; next }
                 block && /^```$/ { exit }
                 block { print }' "$source/docs/building.md")
    [ -n "$lines" ] || fail "building.md shows no lines that verify a release"
    cp -R "$built" "$copy"
    GNUPGHOME=$signer gpg --batch --armor --export $key >"$copy/maintainer.asc"
    mkdir -p "$verifier"
    (cd "$copy" && env -u GNUPGHOME HOME="$verifier" bash -euo pipefail -c "$lines") >"$scratch/verify.log" 2>&1 ||
        fail "building.md's verification: $(cat "$scratch/verify.log")"
    echo "ok:   verified-as-documented: building.md's lines verify the signed release, dpkg-source's check included"
}
row_built_parallel_kept() {
    build_release
    grep -qx ' DEB_BUILD_OPTIONS="nocheck parallel=3"' "$built/morvane_${next_version}_$arch.buildinfo" ||
        fail "the build's options: $(grep DEB_BUILD_OPTIONS "$built/morvane_${next_version}_$arch.buildinfo")"
    echo "ok:   parallel-kept: DEB_BUILD_OPTIONS' parallel=3 is the build's"
}
# Nothing left behind: the work tree as it was but for the release, TMPDIR empty.
nothing_left() {
    local what=$1 tmp=$2
    in_clone status --porcelain --ignored --untracked-files=all | grep -v '^!! build/release/' >"$scratch/status.after" || true
    diff "$scratch/status.before" "$scratch/status.after" >&2 || fail "$what: the work tree changed"
    [ -z "$(ls -A "$tmp")" ] || fail "$what: left in TMPDIR: $(ls -A "$tmp")"
    ! compgen -G "$clone/build/make-release.*" >/dev/null || fail "$what: its scratch tree is left"
    ! compgen -G "$clone/build/.make-release.*" >/dev/null || fail "$what: its staging folder is left"
}
row_built_nothing_left() {
    build_release
    nothing_left "a release" "$scratch/release-tmp"
    echo "ok:   nothing-left: a release leaves the work tree and TMPDIR as they were"
}
compiling() { compgen -G "$clone/build/make-release.*/first/*" >/dev/null; }
compiling_or_ended() { compiling || ! kill -0 "$1" 2>/dev/null; }
# Every program of the process group PID gone.
group_gone() { ! kill -0 -- "-$1" 2>/dev/null; }
# Stopped halfway, by Ctrl+C or a TERM to its process group: nothing left, the earlier release kept.
row_built_interrupted() {
    build_release
    local signal tmp pid status sums
    sums=$(cat "$built/SHA256SUMS")
    for signal in INT TERM; do
        tmp=$scratch/interrupted-$signal status=0
        mkdir "$tmp"
        # A session of its own, whose process group is its id, taking signals as a terminal's job
        # does: a job started in the background, as make test starts this stage, ignores SIGINT,
        # which no shell can take back.
        TMPDIR=$tmp MORVANE_RELEASE_COMPILE_ONCE=test python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execv(sys.argv[1], sys.argv[1:])' "$clone/scripts/make-release.sh" >"$scratch/interrupted.log" 2>&1 </dev/null &
        pid=$!
        # Its compilations under way, or the release ended before them.
        wait_for --budget 900 compiling_or_ended $pid ||
            { kill -KILL -- -$pid; fail "the release never began to compile"; }
        compiling || { cat "$scratch/interrupted.log"; fail "the release ended before it compiled"; }
        kill -"$signal" -- -$pid
        wait $pid || status=$?
        wait_for --budget 900 group_gone $pid || fail "the stopped release's programs go on"
        [ $status -ne 0 ] || fail "the release stopped by $signal succeeded"
        nothing_left "a release stopped by $signal" "$tmp"
        [ "$(cat "$built/SHA256SUMS")" = "$sums" ] && (cd "$built" && sha256sum --quiet -c SHA256SUMS) ||
            fail "the earlier release changed"
    done
    echo "ok:   interrupted: a release stopped by INT or TERM while it compiles leaves nothing, the earlier one whole"
}

rows=(test_release folder_of_the_users second_at_once changed_work_tree dated_tomorrow version_stated_once signed_twice
      sdist_requirements built_untracked_files built_earlier_builds built_signed_right
      built_verified_as_documented built_parallel_kept built_nothing_left built_interrupted)
# The rows that take SOURCE_DIR's own builds (make test's).
of_the_builds=(test_release signed_twice)
ran=0
for row in "${rows[@]}"; do
    name=${row#built_}
    name=${name//_/-}
    group=tries
    ! printf '%s\n' "${of_the_builds[@]}" | grep -qxF -- "$row" || group=builds
    if [ ${#chosen[@]} -gt 0 ] && ! printf '%s\n' "${chosen[@]}" | grep -qxF -e "$name" -e "$group"; then continue; fi
    "row_$row"
    ran=$((ran + 1))
done
[ ${#chosen[@]} -eq 0 ] || [ $ran -gt 0 ] || fail "no row among: ${chosen[*]}"
