#!/usr/bin/env bash
# Takes a screenshot of the Qt TestMorvaneDll dialog under Xvfb:
#   build/dev/screenshots/TestMorvaneDll-qt.png
# The dialog talks to the library build on the test exchange directory, served by a stand-in
# host, so that the log box can show a real result; no user directory is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows >/dev/null
bin=build/dev/bin
out=build/dev/screenshots
mkdir -p "$out"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exchange=build/dev/test-exchange
drives=$(mktemp -d)
cleanup() {
    kill "${app:-}" "${host:-}" "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$drives" "$exchange"
}
trap cleanup EXIT
mkdir -p "$exchange"
"$bin/morvane-hostsim" --exchange-dir "$exchange" --drive-root "$drives" --install-samples >/dev/null &
host=$!
sleep 1

DISPLAY=$display LD_LIBRARY_PATH=build/dev/testlib "$bin/TestMorvaneDll" 2>/dev/null &
app=$!
for _ in $(seq 50); do
    if DISPLAY=$display xwininfo -name "TestMorvaneDll version 1.1" >/dev/null 2>&1; then break; fi
    sleep 0.2
done
sleep 1
window=$(DISPLAY=$display xwininfo -name "TestMorvaneDll version 1.1" | awk '/Window id:/ {print $4}')
# Press Open (the first tab stop has the focus) so that the log box shows a result line.
DISPLAY=$display xdotool key --window "$window" space
sleep 1.5
DISPLAY=$display import -window "$window" "$out/TestMorvaneDll-qt.png"
echo "$out/TestMorvaneDll-qt.png"
