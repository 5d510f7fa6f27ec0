#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and uses it as a user would: a C client built with
# the CMake package and with pkg-config, and the installed morvanectl with the build tree out
# of sight. Usage: consumer_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expected_client=$'QorSLIMbusMorvane_IF 1.00\n-6 is QOR_MORVANE_COMMAND_BUSY: the host is busy'

# One install of the build tree at a time: each writes the .pc file for its prefix there first.
flock "$build/.install.lock" cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
prefix=$work/prefix
lib=$(find "$prefix" -name 'libQorSLIMbusMorvane_IF.so.1' -print -quit)
[ -n "$lib" ] || fail "no libQorSLIMbusMorvane_IF.so.1 installed"
grep -q 'SONAME.*\[libQorSLIMbusMorvane_IF.so.1\]' <<<"$(readelf -d "$lib")" || fail "no SONAME"
for file in include/QorSLIMbusMorvane_IF.h include/QorSLIMbusMorvane_IF_results.h \
            bin/morvanectl bin/morvane-hostsim share/man/man1/morvanectl.1.gz \
            share/man/man1/morvane-hostsim.1.gz share/morvane/samples/testload.lst; do
    [ -e "$prefix/$file" ] || fail "$file not installed"
done

# With the CMake package and its imported target.
cmake -S "$source/tests/install/client" -B "$work/with-cmake" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
[ "$("$work/with-cmake/client")" = "$expected_client" ] || fail "CMake-built client"

# With pkg-config, whose flags alone make a client that runs: the prefix is no directory the
# loader searches by itself.
libdir=$(dirname "$lib")
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs QorSLIMbusMorvane_IF)
# As make or a shell takes pkg-config's words: a blank in a path comes escaped.
eval "set -- $flags"
cc "$source/tests/install/client/client.c" "$@" -o "$work/with-pkg-config"
[ "$(env -u LD_LIBRARY_PATH "$work/with-pkg-config")" = "$expected_client" ] ||
    fail "pkg-config-built client"
# The installed Python package loads the library installed beside it.
site=$(find "$prefix" -type d -name dist-packages -print -quit)
[ "$(env -u LD_LIBRARY_PATH PYTHONPATH="$site" /usr/bin/python3 -c \
     'import morvane; print(morvane.Morvane().dll_version())')" = "(1, 0)" ] ||
    fail "the installed Python package does not load the installed library"

# No installed file names the build tree.
if grep -rlF "$build" "$prefix"; then
    fail "installed files carry the build path $build"
fi

# The installed tools, the prefix moved elsewhere and the build tree hidden under an empty
# file system where the system allows it.
mv "$prefix" "$work/moved"
# Without a mount namespace the build tree stays in sight, and a tool that loads from it would
# pass: that fails, unless MORVANE_INSTALL_TEST_VISIBLE_BUILD=1 accepts the weaker check.
# shellcheck source=mount-namespace.sh
. "$source/tests/install/mount-namespace.sh"
read -ra mount_namespace <<<"$(mount_namespace_options)"
if [ ${#mount_namespace[@]} -gt 0 ]; then
    hidden=yes
elif [ "${MORVANE_INSTALL_TEST_VISIBLE_BUILD:-}" = 1 ]; then
    hidden=no
    echo "NOT CHECKED: that the installed tools run with the build tree out of sight" \
         "(no mount namespace here; MORVANE_INSTALL_TEST_VISIBLE_BUILD=1)"
else
    fail "cannot hide the build tree (no mount namespace is granted here); set MORVANE_INSTALL_TEST_VISIBLE_BUILD=1 to check without it"
fi
run_hidden() {
    if [ $hidden = yes ]; then
        unshare "${mount_namespace[@]}" sh -c 'mount -t tmpfs none "$1" && shift && exec "$@"' sh "$build" "$@"
    else
        "$@"
    fi
}
out=$(run_hidden "$work/moved/bin/morvanectl" dll-version) || fail "installed morvanectl"
[ "$out" = "DLL software version = 1.00" ] || fail "morvanectl printed: $out"
version=$(run_hidden "$work/moved/bin/morvanectl" --version)
[ "${version%%$'\n'*}" = "morvanectl $("$source/scripts/version.sh")" ] ||
    fail "morvanectl --version"
# morvanectl has a traced copy of the library compiled in; the traced drop-in for the library
# lies in its own folder, with the same file names, and a client built against the library
# loads it from there.
! grep -q "libQorSLIMbusMorvane_IF" <<<"$(ldd "$work/moved/bin/morvanectl")" ||
    fail "morvanectl loads the library instead of its own traced copy"
traced=$(find "$work/moved" -path '*/morvane/traced/libQorSLIMbusMorvane_IF.so.1' -print -quit)
[ -n "$traced" ] || fail "no traced build installed in <libdir>/morvane/traced/"
grep -q 'SONAME.*\[libQorSLIMbusMorvane_IF.so.1\]' <<<"$(readelf -d "$traced")" || fail "the traced build's SONAME"
grep -q "$(dirname "$traced")/libQorSLIMbusMorvane_IF.so.1" \
    <<<"$(LD_LIBRARY_PATH=$(dirname "$traced") ldd "$work/with-cmake/client")" ||
    fail "a client does not load the traced build in place of the library"
[ "$(LD_LIBRARY_PATH=$(dirname "$traced") "$work/with-cmake/client")" = "$expected_client" ] ||
    fail "a client on the traced build"
echo "consumer test passed"
