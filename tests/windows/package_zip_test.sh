#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Windows release archive with CPack and checks its file list and its guide's line
# ends. Usage: package_zip_test.sh BUILD_DIR VERSION BITS (32 or 64)
set -euo pipefail
build=$1 version=$2 bits=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# One CPack at a time in a build folder (make release may pack it meanwhile): it writes its
# install manifests there.
(cd "$build" && flock .cpack.lock cpack -G ZIP -B "$work" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
flavour=win32 def=i686 triplet=i686-w64-mingw32 wheel_tag=win32 machine=332 tools=(bin/morvane-hostsim.exe bin/morvanectl.exe samples/testload.lst
                        samples/testappend.lst samples/testcsv.csv dotnet/Morvane.dll dotnet/Morvane.xml)
if [ "$bits" = 64 ]; then
    flavour=win64 def=x86_64 triplet=x86_64-w64-mingw32 wheel_tag=win_amd64 machine=34404 tools=()
fi
name="QorSLIMbusMorvane_IF-$version-$flavour"
archive="$work/$name.zip"
[ -f "$archive" ] || fail "no $name.zip"
listing=$(cd "$work" && cmake -E tar tf "$archive")
for file in bin/QorSLIMbusMorvane_IF.dll traced/QorSLIMbusMorvane_IF.dll bin/TestMorvaneDll.exe lib/QorSLIMbusMorvane_IF.lib \
            lib/libQorSLIMbusMorvane_IF.dll.a lib/QorSLIMbusMorvane_IF-$def.def \
            lib/cmake/QorSLIMbusMorvane_IF/QorSLIMbusMorvane_IFConfig.cmake \
            include/QorSLIMbusMorvane_IF.h include/QorSLIMbusMorvane_IF_results.h \
            docs/windows.md docs/using.md README-Windows.txt LICENSE.txt THIRD-PARTY-NOTICES.txt NEWS.txt \
            python/morvane/__init__.py python/morvane/_tables.py \
            "python/morvane-$version-py3-none-$wheel_tag.whl" "${tools[@]}"; do
    grep -qx "$name/$file" <<<"$listing" || fail "$file missing from the archive"
done
# Nothing of the build's own test doubles, and nothing but what a user needs.
if grep -E '_testdir|testlib|_tests?\.exe|wineprefix' <<<"$listing"; then
    fail "the archive holds test files"
fi
# The tools and their samples only where the guide says: in the 32-bit archive.
if [ "$bits" = 64 ] && grep -E "^$name/(samples/|bin/morvane|dotnet/)" <<<"$listing"; then
    fail "the 64-bit archive holds the tools' or the assembly's files"
fi
(cd "$work" && cmake -E tar xf "$archive")
# Every guide that a shipped readme names is in the archive.
for named in $(grep -ohE 'docs\\[A-Za-z0-9_.-]+\.md' "$work/$name"/README-*.txt | sort -u); do
    [ -f "$work/$name/${named//\\//}" ] || fail "a readme names $named, which the archive lacks"
done
# In name order, each folder 0755 and each file 0644 or 0755, whatever the packing file system
# listed first or the umask was.
python3 - "$archive" <<'ORDER' || fail "the archive's entries are not in name order with fixed modes"
import sys, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
names = [e.filename for e in entries]
assert names == sorted(names), names
for e in entries:
    assert (e.external_attr >> 16) & 0o777 in ((0o755,) if e.is_dir() else (0o644, 0o755)), e
ORDER
# The wheel's notices name what the wheel holds (the DLL): no tool's libraries.
python3 - "$work/$name/python/morvane-$version-py3-none-$wheel_tag.whl" <<'WHEEL' || fail "the wheel's notices"
import sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
[notices] = [n for n in wheel.namelist() if n.endswith(".dist-info/THIRD-PARTY-NOTICES.txt")]
text = wheel.read(notices).decode()
assert "this wheel" in text and "winpthreads" in text, text[:200]
for other in ("CLI11", "pugixml", "JSON for Modern C++"):
    assert other not in text, other
WHEEL
# The licence, and the notice of every piece of third-party code its binaries contain.
grep -q "^MIT License" "$work/$name/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
notices="$work/$name/THIRD-PARTY-NOTICES.txt"
grep -q "mingw-w64-libraries/winpthreads" "$notices" || fail "no winpthreads notice"
for part in "Upstream-Name: CLI11" "pugixml"; do
    if [ "$bits" = 32 ]; then
        grep -q "$part" "$notices" || fail "no notice of $part for the tools"
    elif grep -q "$part" "$notices"; then
        fail "a notice of $part, which the 64-bit archive does not hold"
    fi
done
readme="$work/$name/README-Windows.txt"
grep -q "(not built)" "$readme" && fail "README-Windows.txt names what was not built"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README-Windows.txt is not CR LF"
grep -q "for $bits-bit Windows" "$readme" || fail "README-Windows.txt names the wrong platform"
grep -q "^    $triplet-gcc client.c" "$readme" || fail "README-Windows.txt names the wrong MinGW compiler"
# Every file and folder the guide's list names is in this archive, and every program in bin\
# is listed.
# (awk reads the file itself: stopping early in a pipe would kill its writer, silently here.)
named=$(awk '{sub(/\r$/, "")} /^What is here$/ {on = 1; next} on && /^$/ {exit}
             on && /^[a-z]+\\/ {print $1}' "$readme" | tr '\\' /)
[ -n "$named" ] || fail "README-Windows.txt lists no files"
for file in $named; do
    grep -q "^$name/$file" <<<"$listing" || fail "README-Windows.txt names $file, not in the archive"
done
for file in $(grep -E "^$name/bin/.*\.(exe|dll)$" <<<"$listing" | sed "s|^$name/||"); do
    grep -qx "$file" <<<"$named" || fail "README-Windows.txt does not list $file"
done
# The wheel: its metadata, its files with their recorded hashes, and a DLL of its own kind.
python3 - "$work/$name/python/morvane-$version-py3-none-$wheel_tag.whl" "$version" "$wheel_tag" \
    "$machine" <<'CHECK' || fail "the wheel"
import base64, hashlib, sys, zipfile
wheel, version, tag, machine = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
archive = zipfile.ZipFile(wheel)
info = f"morvane-{version}.dist-info"
names = sorted(archive.namelist())
assert names == sorted(["morvane/__init__.py", "morvane/_tables.py", "morvane/_version.py", "morvane/pytest_plugin.py", "morvane/testing.py",
                        "morvane/QorSLIMbusMorvane_IF.dll", "morvane/traced/QorSLIMbusMorvane_IF.dll",
                        f"{info}/METADATA", f"{info}/WHEEL",
                        f"{info}/RECORD", f"{info}/LICENSE",
                        f"{info}/THIRD-PARTY-NOTICES.txt"]), names
metadata = archive.read(f"{info}/METADATA").decode()
assert "Name: morvane\n" in metadata and f"Version: {version}\n" in metadata, metadata
assert "License: MIT\n" in metadata and "License-File: LICENSE\n" in metadata, metadata
assert b"winpthreads" in archive.read(f"{info}/THIRD-PARTY-NOTICES.txt"), "the DLL's notices"
assert f"Tag: py3-none-{tag}\n" in archive.read(f"{info}/WHEEL").decode()
for line in archive.read(f"{info}/RECORD").decode().splitlines():
    name, digest, size = line.split(",")
    if name.endswith("RECORD"):
        continue
    data = archive.read(name)
    expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    assert digest == f"sha256={expected}" and int(size) == len(data), name
for name in ("morvane/QorSLIMbusMorvane_IF.dll", "morvane/traced/QorSLIMbusMorvane_IF.dll"):
    dll = archive.read(name)
    offset = int.from_bytes(dll[0x3C:0x40], "little")
    assert int.from_bytes(dll[offset + 4:offset + 6], "little") == machine, f"{name}'s machine"
CHECK
# pip itself takes the wheel for its platform, as a Windows Python's would: tags, metadata and
# RECORD as pip reads them, the package and its DLL where a site-packages gets them.
target="$work/pip-$wheel_tag"
/usr/bin/python3 -m pip install --quiet --disable-pip-version-check --no-index --no-deps \
    --root-user-action=ignore --only-binary=:all: --platform "$wheel_tag" --implementation py \
    --python-version 3 --target "$target" \
    "$work/$name/python/morvane-$version-py3-none-$wheel_tag.whl" || fail "pip refuses the wheel"
for file in morvane/__init__.py morvane/QorSLIMbusMorvane_IF.dll "morvane-$version.dist-info/RECORD"; do
    [ -f "$target/$file" ] || fail "pip did not install $file"
done
cmp -s "$target/morvane/QorSLIMbusMorvane_IF.dll" "$work/$name/bin/QorSLIMbusMorvane_IF.dll" ||
    fail "the wheel's DLL is not the archive's"
cmp -s "$target/morvane/traced/QorSLIMbusMorvane_IF.dll" "$work/$name/traced/QorSLIMbusMorvane_IF.dll" ||
    fail "the wheel's traced DLL is not the archive's"
cmp -s "$work/$name/bin/QorSLIMbusMorvane_IF.dll" "$work/$name/traced/QorSLIMbusMorvane_IF.dll" &&
    fail "the traced DLL is the shipped one"
echo "ok:   $name.zip holds the DLL, both import libraries, the headers, the CMake package, the guides and the wheel"
