#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make run`: serves the exchange directory with a stand-in host (unless one already serves it),
# then opens the TestMorvaneDll dialog; without a display it drives a short session through the
# library with morvanectl instead. It stops the host it started.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/dev/bin

log=$(mktemp)
host_pid=
stop_host() {
    if [ -n "$host_pid" ]; then
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
        echo
        echo "--- stand-in host log ---"
        cat "$log"
    fi
    rm -f "$log"
}
trap stop_host EXIT

"$bin/morvane-hostsim" --install-samples >"$log" 2>&1 &
pid=$!
for _ in $(seq 200); do
    if grep -q "serving" "$log"; then
        host_pid=$pid
        break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        if wait "$pid"; then status=0; else status=$?; fi
        if [ "$status" -eq 3 ]; then
            echo "A stand-in host already serves the exchange directory; using it."
        else
            cat "$log"
            echo "The stand-in host did not start (status $status)." >&2
            exit 1
        fi
        break
    fi
    sleep 0.05
done
[ -n "$host_pid" ] && sed -n '/serving/p' "$log"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/TestMorvaneDll" ]; then
    echo "Opening the TestMorvaneDll dialog; close it (Esc) to end."
    "$bin/TestMorvaneDll"
    exit 0
fi
echo "No display (DISPLAY is not set): running the command-line session instead."

ctl() {
    echo "\$ morvanectl $*"
    "$bin/morvanectl" "$@" 2>&1 || true
}

scripts='C:\mva\Scripts'
ctl dll-version
ctl sw-version
ctl open
ctl load "$scripts\\testload.lst"
ctl append "$scripts\\testappend.lst"
ctl csv-import "$scripts\\testcsv.csv" 12
ctl xml-export "$scripts\\testxml.xml"
ctl save "$scripts\\testsave.lst"
ctl clear-all
ctl close
