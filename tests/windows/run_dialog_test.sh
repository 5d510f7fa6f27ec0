#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Win32 TestMorvaneDll under Wine and Xvfb against a stand-in host (the native one, or
# morvane-hostsim.exe under Wine) and drives it with dialog_driver. Leaves a screenshot:
#   run_dialog_test.sh HOSTSIM WINE_RUN PREFIX TestMorvaneDll.exe dialog_driver.exe SCREENSHOT
set -euo pipefail
hostsim=$1 wine_run=$2 prefix=$3 program=$4 driver=$5 screenshot=$6
here=$(cd "$(dirname "$0")" && pwd)

# A display of its own, free at the moment it is taken: xvfb-run waits until Xvfb serves.
if [ -z "${MORVANE_IN_XVFB:-}" ]; then
    MORVANE_IN_XVFB=1 exec "$(dirname "$0")/../../scripts/xvfb-run.sh" -a \
        -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

session() {
    set -euo pipefail
    log="$prefix-host.log"
    "$wine_run" "$prefix" "$program" &
    app=$!
    "$wine_run" "$prefix" "$driver" press
    window=$(xwininfo -name "TestMorvaneDll version 1.1" | awk '/Window id:/ {print $4}')
    import -window "$window" "$screenshot"
    echo "screenshot: $screenshot"
    "$wine_run" "$prefix" "$driver" about
    "$wine_run" "$prefix" "$driver" enter
    wait $app
    # Enter ended the program with the session open: no Close was sent on the way out.
    last=$(grep '=>' "$log" | tail -n 1)
    case "$last" in
        *"  Open,001  =>"*) echo "ok:   the last command was the last press (Open), no Close on the way out" ;;
        *) echo "FAIL: last command: $last"; return 1 ;;
    esac

    "$wine_run" "$prefix" "$program" &
    app=$!
    "$wine_run" "$prefix" "$driver" escape
    wait $app
    [ "$(grep -c '=>' "$log")" -eq 11 ] && echo "ok:   Escape sent no command" ||
        { echo "FAIL: commands after Escape"; return 1; }
}
export -f session
export prefix program driver wine_run screenshot
"$here/with_stand_in_host.sh" "$hostsim" "$prefix" bash -c session
