#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes a screenshot of the Qt TestMorvaneDll dialog under Xvfb, after a press of Open:
#   build/dev/screenshots/TestMorvaneDll-qt.png
# The dialog loads the library build on the test exchange directory (LD_LIBRARY_PATH comes
# before the program's RUNPATH), served by a stand-in host, so that the log box shows a real
# result. The script checks that this library is the one loaded, and fails otherwise: the
# shipped one would talk to the user's own directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows >/dev/null
bin=build/dev/bin
testlib=$(cd build/dev/testlib && pwd)
out=build/dev/screenshots
mkdir -p "$out"
fail() { echo "screenshot-qt: $*" >&2; exit 1; }
[ -e "$testlib/libQorSLIMbusMorvane_IF.so.1" ] || fail "no test library in $testlib"

if [ -z "${MORVANE_IN_XVFB:-}" ]; then
    MORVANE_IN_XVFB=1 exec "$(dirname "$0")/xvfb-run.sh" -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        "$0" "$@"
fi
exchange=build/dev/test-exchange
drives=$(mktemp -d)
log="$drives/host.log"
cleanup() {
    kill "${app:-}" "${host:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$drives" "$exchange"
}
trap cleanup EXIT
mkdir -p "$exchange"
"$bin/morvane-hostsim" --exchange-dir "$exchange" --drive-root "$drives" --install-samples \
    >"$log" 2>&1 &
host=$!
for _ in $(seq 100); do grep -q serving "$log" && break; sleep 0.1; done
grep -q serving "$log" || fail "the stand-in host did not start: $(cat "$log")"

LD_LIBRARY_PATH=$testlib "$bin/TestMorvaneDll" 2>/dev/null &
app=$!
for _ in $(seq 100); do
    xwininfo -name "TestMorvaneDll version 1.1" >/dev/null 2>&1 && break
    sleep 0.1
done
loaded=$(grep -o '/[^ ]*libQorSLIMbusMorvane_IF[^ ]*' "/proc/$app/maps" | sort -u)
[ "$loaded" = "$(readlink -f "$testlib/libQorSLIMbusMorvane_IF.so.1")" ] ||
    fail "the dialog loaded ${loaded:-no library}, not the test library in $testlib"
window=$(xwininfo -name "TestMorvaneDll version 1.1" | awk '/Window id:/ {print $4}')
# Press Open (the first tab stop has the focus) so that the log box shows a result line.
xdotool key --window "$window" space
for _ in $(seq 100); do grep -q 'Open,001  =>' "$log" && break; sleep 0.1; done
grep -q 'Open,001  => 0' "$log" || fail "the host did not answer Open: $(cat "$log")"
sleep 0.5  # the dialog repaints its log box once the call has returned
import -window "$window" "$out/TestMorvaneDll-qt.png"
echo "$out/TestMorvaneDll-qt.png"
