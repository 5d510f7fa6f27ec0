#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: its fields, its file list, and the tools
# run from the unpacked tree. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(find "$work/out" -maxdepth 1 -name 'qorslimbusmorvane-if_1.0.0_*.deb' -print -quit)
[ -n "$deb" ] || fail "no package made"
[ "$(dpkg-deb -f "$deb" Package)" = qorslimbusmorvane-if ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
grep -q 'Morvane host application' <<<"$(dpkg-deb -f "$deb" Description)" || fail "description"

contents=$(dpkg-deb -c "$deb")
listing=$(awk '{print $6}' <<<"$contents")
for file in ./usr/bin/morvanectl ./usr/bin/morvane-hostsim ./usr/bin/TestMorvaneDll \
            ./usr/include/QorSLIMbusMorvane_IF.h ./usr/include/QorSLIMbusMorvane_IF_results.h \
            ./usr/lib/libQorSLIMbusMorvane_IF.so.1.0.0 ./usr/lib/pkgconfig/QorSLIMbusMorvane_IF.pc \
            ./usr/lib/cmake/QorSLIMbusMorvane_IF/QorSLIMbusMorvane_IFConfig.cmake \
            ./usr/share/man/man1/morvanectl.1 ./usr/share/morvane/samples/testcsv.csv; do
    grep -qx "$file" <<<"$listing" || fail "$file missing from the package"
done
grep -q 'usr/lib/libQorSLIMbusMorvane_IF.so.1 -> ' <<<"$contents" || fail "SONAME link"

dpkg-deb -x "$deb" "$work/root"
# A plain prefix, which pkg-config's filter of system directories drops from the flags.
grep -qx 'prefix=/usr' "$work/root/usr/lib/pkgconfig/QorSLIMbusMorvane_IF.pc" ||
    fail "the .pc file's prefix: $(grep '^prefix=' "$work/root/usr/lib/pkgconfig/QorSLIMbusMorvane_IF.pc")"
flags=$(PKG_CONFIG_SYSROOT_DIR= PKG_CONFIG_LIBDIR="$work/root/usr/lib/pkgconfig" \
        pkg-config --cflags --libs QorSLIMbusMorvane_IF)
[ "$(echo $flags)" = "-lQorSLIMbusMorvane_IF" ] || fail "pkg-config flags: $flags"
out=$("$work/root/usr/bin/morvanectl" dll-version)
[ "$out" = "DLL software version = 1.00" ] || fail "unpacked morvanectl printed: $out"
echo "package test passed"
