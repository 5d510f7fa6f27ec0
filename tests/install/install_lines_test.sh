#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The install lines of the README and the guides, run as written, in a mount namespace whose
# /usr, /etc, /var and /opt are overlays that vanish with it and whose home directory is empty:
# nothing reaches the machine or the user's real exchange directory.
#   README.md: apt install ./build/debian/*.deb, in a folder holding the packages there, then
#              its first Python call against a stand-in host
#   docs/using.md: cmake --install build/dev --prefix /opt/morvane, in the source folder
# Usage: install_lines_test.sh PACKAGES_DIR SOURCE_DIR HOSTSIM
#   PACKAGES_DIR: where scripts/build-debian-packages.sh put them
set -euo pipefail
packages=$1 source=$2 hostsim=$3
work=$(mktemp -d /tmp/morvane-install-lines.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# apt installs only as root: an ordinary user's run says that it did not check them.
if [ "$(id -u)" -ne 0 ]; then
    echo "NOT CHECKED: the install lines (apt install needs root; this run is not root's)"
    exit 0
fi
if ! unshare -m true 2>/dev/null; then
    if [ "${MORVANE_INSTALL_TEST_VISIBLE_BUILD:-}" = 1 ]; then
        echo "NOT CHECKED: the install lines (they need a mount namespace)"
        exit 0
    fi
    fail "the install lines need a mount namespace (unshare -m); set MORVANE_INSTALL_TEST_VISIBLE_BUILD=1 to skip them"
fi

# /opt must exist to be overlaid: the guide's prefix must not land on the machine itself.
[ -d /opt ] || fail "no /opt to overlay for the guide's cmake --install line"

apt_line=$(sed -n 's/^from morvane import .*# .*sudo \(apt install .*\)$/\1/p' "$source/README.md")
cmake_line=$(sed -n 's/^Install it (`\(cmake --install [^`]*\)`.*/\1/p' "$source/docs/using.md")
[ -n "$apt_line" ] || fail "the README shows no apt install line"
[ -n "$cmake_line" ] || fail "docs/using.md shows no cmake --install line"
python_block=$(awk '/^## A first call/ {on = 1} /^## / && !/first call/ {on = 0} on' "$source/README.md" |
               awk '$0 == "```python" {f = 1; next} /^```/ {f = 0} f')

# The line names the packages where make debian puts them, in a checkout.
mkdir -p "$work/debs/build/debian"
cp "$packages"/*.deb "$work/debs/build/debian/"
printf '%s\n' "$python_block" >"$work/first.py"
home=$(getent passwd "$(id -u)" | cut -d: -f6)
case "$work/" in "${home%/}"/*) fail "the scratch folder $work lies in the home directory that the test hides" ;; esac

in_namespace() {
    set -e
    for dir in usr etc var opt; do
        [ -d "/$dir" ] || continue
        mkdir -p "$work/upper/$dir" "$work/lower-work/$dir"
        mount -t overlay overlay \
            -o "lowerdir=/$dir,upperdir=$work/upper/$dir,workdir=$work/lower-work/$dir" "/$dir"
    done
    mount -t tmpfs none "$home"
    cd "$work/debs"
    export DEBIAN_FRONTEND=noninteractive
    eval "$apt_line" </dev/null >"$work/apt.log" 2>&1 || { echo "apt: $(tail -5 "$work/apt.log")"; exit 1; }
    cd "$work"
    # The installed library serves the calling user's own ~/.mva/tmp/, here the empty home's.
    host=$("$hostsim" --background --log-file "$work/host.log" 2>>"$work/host.log")
    python3 first.py >"$work/python.out" 2>"$work/python.err" || true
    kill "$host"
    tail --pid="$host" -f /dev/null
    cd "$source"
    # One install of the build tree at a time (the .pc file for the prefix is written there).
    flock "$source/build/dev/.install.lock" bash -c "$cmake_line" >"$work/cmake.log" 2>&1 || { echo "cmake --install: $(tail -5 "$work/cmake.log")"; exit 1; }
    for file in /opt/morvane/include/QorSLIMbusMorvane_IF.h /opt/morvane/lib/libQorSLIMbusMorvane_IF.so.1; do
        [ -e "$file" ] || { echo "cmake --install put no $file"; exit 1; }
    done
    dpkg -s libqorslimbusmorvane-if1 python3-morvane >/dev/null
}
export -f in_namespace
export work home source hostsim apt_line cmake_line
was_installed=$(dpkg-query -W -f='${Status}' libqorslimbusmorvane-if1 2>/dev/null || true)
unshare -m bash -c in_namespace || fail "the install lines as written: see above"
[ "$(cat "$work/python.out")" = "(1, 2, 3)" ] ||
    fail "the README's Python call after its apt line printed: $(cat "$work/python.out" "$work/python.err")"
[ "$(dpkg-query -W -f='${Status}' libqorslimbusmorvane-if1 2>/dev/null || true)" = "$was_installed" ] ||
    fail "the namespace's install reached the machine"
echo "ok:   \"$apt_line\" and \"$cmake_line\" work as written"
