#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# morvane-hostsim.exe and morvanectl.exe under 32-bit Wine, on the prefix's c:\mva\tmp\:
#   hostsim_exe_test.sh PREFIX morvane-hostsim.exe morvanectl.exe
# check-host, watch, record and compare against the host; every subcommand's exact lines and
# exit status (with inputs and outputs the host refuses: a directory, the exchange files by any
# spelling Windows takes: either separator, any case, a trailing dot; nothing written), the
# exchange files refused as morvanectl's own output by any such spelling, a second host refused
# with status 3, a rule appended to the control file, a removed directory ending the host with
# status 4, and Ctrl+C (SIGINT, handed by Wine to the console control handler) ending a host that
# holds the busy file, with status 0 and no busy file left.
set -euo pipefail
prefix=$1 hostsim=$2 ctl=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/wait_for.sh
. "$here/../support/wait_for.sh"
run() { "$here/../../scripts/wine32-run.sh" "$prefix" "$@"; }
exchange="$prefix/drive_c/mva/tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(run "$hostsim" --version | tr -d '\r')
grep -qx 'exchange directory c:\\mva\\tmp\\' <<<"$version" || fail "--version: $version"

# Subcommand | result line on stdout | progress line on stderr | exit status.
cases=$(cat <<'TABLE'
load C:\mva\Scripts\testload.lst|Fileload - Error code -2 [QOR_MORVANE_ACTION_NOT_ALLOWED]|Loading [C:\mva\Scripts\testload.lst] .....|1
open|Open = 0|Opening ....|0
sw-version|Qor Morvane software version = 01.02.03|Getting Morvane SW version ....|0
load C:\mva\Scripts\testload.lst|Fileload C:\mva\Scripts\testload.lst = 4|Loading [C:\mva\Scripts\testload.lst] .....|0
append C:\mva\Scripts\testappend.lst|FileAppend C:\mva\Scripts\testappend.lst = 6|Append [C:\mva\Scripts\testappend.lst] .....|0
csv-import C:\mva\Scripts\testcsv.csv 5|CSVImport C:\mva\Scripts\testcsv.csv, la= 5 => 9|CSV Import [C:\mva\Scripts\testcsv.csv] Logical Address 5  .....|0
save C:\mva\out\saved.lst|FileSave C:\mva\out\saved.lst = 9|Saving [C:\mva\out\saved.lst] .....|0
xml-export C:\mva\out\saved.xml|XMLExport C:\mva\out\saved.xml = 9|XML Export [C:\mva\out\saved.xml] .....|0
load C:\mva\Scripts\missing.lst|Fileload - Error code -1 [QOR_MORVANE_NOT_FOUND]|Loading [C:\mva\Scripts\missing.lst] .....|1
load C:\mva\Scripts|Fileload - Error code -1 [QOR_MORVANE_NOT_FOUND]|Loading [C:\mva\Scripts] .....|1
save C:\mva\tmp\__MV_status.txt|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [C:\mva\tmp\__MV_status.txt] .....|1
save c:/MVA/tmp/__MV_cmd.txt|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [c:/MVA/tmp/__MV_cmd.txt] .....|1
save C:\mva\tmp\__MV_CMD.TXT|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [C:\mva\tmp\__MV_CMD.TXT] .....|1
save c:\MVA\TMP\__mv_status.txt|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [c:\MVA\TMP\__mv_status.txt] .....|1
save C:\mva\tmp/__mv_BUSY.txt.|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [C:\mva\tmp/__mv_BUSY.txt.] .....|1
xml-export C:\mva\tmp\__MV_Reply.Bin|XMLExport - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|XML Export [C:\mva\tmp\__MV_Reply.Bin] .....|1
load C:\mva\tmp\__MV_CMD.txt|Fileload - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Loading [C:\mva\tmp\__MV_CMD.txt] .....|1
save C:\mva\Scripts|FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]|Saving [C:\mva\Scripts] .....|1
load C:\..\..\mva\Scripts\testload.lst|Fileload C:\..\..\mva\Scripts\testload.lst = 4|Loading [C:\..\..\mva\Scripts\testload.lst] .....|0
clear-all|Clear All = 0|Clearing All ....|0
close|Close = 0|Closing ....|0
TABLE
)
session() {
    set -uo pipefail
    exchange="$prefix/drive_c/mva/tmp"
    mkdir -p "$prefix/drive_c/mva/out"
    while IFS='|' read -r command want_out want_err want_status; do
        read -r -a words <<<"$command"
        status=0
        out=$(run "$ctl" "${words[@]}" 2>"$work/err") || status=$?
        out=$(tr -d '\r' <<<"$out")
        err=$(tr -d '\r' <"$work/err" | head -n 1)
        [ "$out" = "$want_out" ] || { echo "FAIL: $command: stdout \"$out\", wanted \"$want_out\""; return 1; }
        [ "$err" = "$want_err" ] || { echo "FAIL: $command: stderr \"$err\", wanted \"$want_err\""; return 1; }
        [ "$status" = "$want_status" ] || { echo "FAIL: $command: status $status, wanted $want_status"; return 1; }
        echo "ok:   morvanectl.exe $command"
        # What the host refused is left unwritten: the exchange directory holds nothing but the
        # last reply between calls, by any spelling.
        stray=$(find "$exchange" -maxdepth 1 -iname '__mv_*' ! -name '__MV_reply.bin' -printf '%f ')
        [ -z "$stray" ] || { echo "FAIL: $command: left in the exchange directory: $stray"; return 1; }
    done <<<"$cases"
    # The script written is the same text the Linux host writes: a list of the nine steps.
    [ "$(grep -c . "$prefix/drive_c/mva/out/saved.lst")" -ge 9 ] || { echo "FAIL: saved.lst"; return 1; }
    grep -q '<' "$prefix/drive_c/mva/out/saved.xml" || { echo "FAIL: saved.xml"; return 1; }

    # A command longer than any the library sends is refused unread.
    exchange="$prefix/drive_c/mva/tmp"
    rm -f "$exchange/__MV_status.txt"
    head -c 600 /dev/zero | tr '\0' 'x' >"$exchange/__MV_cmd.txt"
    wait_for test -s "$exchange/__MV_status.txt" || true
    [ "$(head -n 1 "$exchange/__MV_status.txt" 2>/dev/null)" = -7 ] ||
        { echo "FAIL: a 600-character command: status \"$(cat "$exchange/__MV_status.txt" 2>&1)\""; return 1; }
    rm -f "$exchange"/__MV_*
    echo "ok:   a 600-character command is answered -7"

    # -v tells the library's own looks, from the trace of the copy compiled into morvanectl.exe,
    # through a private trace file that is removed afterwards.
    run "$ctl" -v sw-version >/dev/null 2>"$work/verbose" || { echo "FAIL: -v sw-version"; return 1; }
    for line in "the library's own account, from its trace:" "look 1: status present" \
                'returned 66051, from the status line "66051"'; do
        grep -qF "$line" <(tr -d '\r' <"$work/verbose") ||
            { echo "FAIL: -v lacks \"$line\":"; cat "$work/verbose"; return 1; }
    done
    echo "ok:   morvanectl.exe -v tells the library's own looks"

    status=0
    run "$hostsim" >"$work/second.log" 2>&1 || status=$?
    [ $status -eq 3 ] || { echo "FAIL: a second host: status $status"; cat "$work/second.log"; return 1; }
    echo "ok:   a second host on the same directory exits with status 3"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export -f session run wait_for
export prefix hostsim ctl here cases work
"$here/with_stand_in_host.sh" "$hostsim" "$prefix" bash -c session || fail "the session"

# A rule appended to the control file changes the next answer, and that one only.
rules="$prefix/drive_c/mva/rules.txt"
rm -f "$rules" "$exchange"/__MV_*
"$here/../../scripts/wine32-run.sh" "$prefix" "$hostsim" --control 'c:\mva\rules.txt' >"$work/control.log" 2>&1 &
host=$!
wait_for grep -q serving "$work/control.log" || true
echo 'Open times=1 result=-2' >>"$rules"
wait_for grep -q 'rule added' "$work/control.log" || true
first=$(run "$ctl" --code open 2>/dev/null | tr -d '\r') || true
second=$(run "$ctl" --code open 2>/dev/null | tr -d '\r') || true
[ "$first $second" = "-2 0" ] && echo "ok:   a control-file rule changed the next answer only" ||
    { fail "control file: answers $first, $second"; cat "$work/control.log"; }
kill -INT $host
wait $host || fail "the control host ended with status $?"
rm -f "$rules"

# A served directory that goes away ends the host.
mkdir -p "$prefix/drive_c/mva/gone"
"$here/../../scripts/wine32-run.sh" "$prefix" "$hostsim" --exchange-dir 'c:\mva\gone\' >"$work/gone.log" 2>&1 &
host=$!
wait_for grep -q serving "$work/gone.log" || true
rmdir "$prefix/drive_c/mva/gone"
status=0
if ! timeout 10 tail --pid=$host -f /dev/null; then
    fail "the host did not notice its directory removed"
    kill -KILL $host
fi
wait $host || status=$?
[ $status -eq 4 ] && echo "ok:   a removed directory ends the host with status 4" ||
    { fail "a removed directory: status $status"; cat "$work/gone.log"; }

# Ctrl+C while the busy file is held.
rm -f "$exchange"/__MV_*
# Started through the runner itself, not a function, so that $! is the Windows program's process.
"$here/../../scripts/wine32-run.sh" "$prefix" "$hostsim" --busy-forever >"$work/busy.log" 2>&1 &
host=$!
wait_for grep -q serving "$work/busy.log" || true
printf 'Open,001' >"$exchange/__MV_cmd.txt"
wait_for test -e "$exchange/__MV_busy.txt" || true
[ -e "$exchange/__MV_busy.txt" ] || fail "the busy-forever host took no busy file"
kill -INT $host
status=0
if ! timeout 10 tail --pid=$host -f /dev/null; then
    fail "the host did not end within 10 s of Ctrl+C"
    kill -KILL $host
fi
wait $host || status=$?
[ $status -eq 0 ] || fail "after Ctrl+C the host's status is $status"
[ ! -e "$exchange/__MV_busy.txt" ] || fail "after Ctrl+C the busy file is left"
grep -q 'stopped' "$work/busy.log" || fail "the host did not log its stop"
rm -f "$exchange"/__MV_*
[ $failures -eq 0 ] && echo "ok:   Ctrl+C ended the host holding the busy file: status 0, no busy file"

# morvanectl writes no output over an exchange file either, by any spelling Windows takes.
for target in 'C:\MVA\TMP\__mv_BUSY.TXT' 'c:\mva\tmp/__MV_Status.txt.'; do
    status=0
    # Bounded: a record that takes the file watches until stopped.
    timeout 120 "$here/../../scripts/wine32-run.sh" "$prefix" "$ctl" record "$target" \
        >"$work/refused.txt" 2>&1 || status=$?
    if [ $status -eq 6 ] && grep -q "one of the exchange directory's own files" "$work/refused.txt" &&
        [ -z "$(find "$exchange" -maxdepth 1 -iname '__mv_*' -printf '%f ')" ]; then
        echo "ok:   morvanectl.exe record $target: refused with status 6, nothing written"
    else
        fail "record $target: status $status, $(tr -d '\r' <"$work/refused.txt")"
    fi
done

# The watching subcommands: check-host judges the host, watch shows another client's exchange,
# record writes it as a scenario, and Ctrl+C ends both with status 0.
printf 'GetSWVersion delay-ms=300\n' >"$prefix/drive_c/mva/bench.txt"
"$here/../../scripts/wine32-run.sh" "$prefix" "$hostsim" --scenario 'c:\mva\bench.txt' >"$work/bench.log" 2>&1 &
host=$!
wait_for grep -q serving "$work/bench.log" || true
status=0
run "$ctl" check-host --html 'c:\mva\check.html' >"$work/check.txt" 2>&1 || status=$?
grep -q '^version-packing  *PASS  version 01.02.03' <<<"$(tr -d '\r' <"$work/check.txt")" &&
    [ $status -eq 0 ] &&
    echo "ok:   morvanectl.exe check-host: every rule holds" ||
    { fail "check-host: status $status"; cat "$work/check.txt"; }
# The same timeline page as on Linux: a row per exchange sent, the rules linked to them.
page=$prefix/drive_c/mva/check.html
[ "$(grep -o '<section[^>]* id="x' "$page" 2>/dev/null | wc -l)" -eq 3 ] &&
    grep -q '<td>version-packing</td>' "$page" && ! grep -q 'http-equiv="refresh"' "$page" &&
    echo "ok:   morvanectl.exe check-host --html wrote its timeline page" ||
    fail "check-host --html: $(head -c 300 "$page" 2>&1)"
watched() {  # SUBCOMMAND... : runs it in the background until it has seen GetSWVersion's result
    "$here/../../scripts/wine32-run.sh" "$prefix" "$ctl" "$@" >"$work/watch.txt" 2>&1 &
    local watcher=$! status=0
    wait_for grep -q watching "$work/watch.txt" || true
    run "$ctl" sw-version >/dev/null 2>&1 || true
    wait_for grep -q 'result 66051' "$work/watch.txt" || true
    kill -INT $watcher
    timeout 10 tail --pid=$watcher -f /dev/null || kill -KILL $watcher
    wait $watcher || status=$?
    return $status
}
if watched watch && grep -q '  "GetSWVersion,003"$' <<<"$(tr -d '\r' <"$work/watch.txt")" &&
    grep -q 'result 66051: Qor Morvane software version = 01.02.03' "$work/watch.txt"; then
    echo "ok:   morvanectl.exe watch showed another client's exchange"
else
    fail "watch"; cat "$work/watch.txt"
fi
# The host answers after 300 ms; a loaded machine adds to what the watch sees, never takes off.
if watched record 'c:\mva\recorded.txt' &&
    grep -qE '^GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=(3[0-9]{2}|[4-9][0-9]{2}|1[0-9]{3}) ' \
        "$prefix/drive_c/mva/recorded.txt"; then
    echo "ok:   morvanectl.exe record wrote the exchange as a scenario rule"
else
    fail "record"; cat "$work/watch.txt" "$prefix/drive_c/mva/recorded.txt"
fi
# compare: the recording against itself, and against one whose answer changed.
recorded="$prefix/drive_c/mva/recorded.txt"
tr -d '\r' <"$recorded" | sed 's/ result=66051$/ result=1/' >"$prefix/drive_c/mva/changed.txt"
compared=0
same=$(run "$ctl" compare 'c:\mva\recorded.txt' 'c:\mva\recorded.txt' | tr -d '\r') || compared=$?
changed_status=0
changed=$(run "$ctl" compare 'c:\mva\recorded.txt' 'c:\mva\changed.txt' | tr -d '\r') || changed_status=$?
if [ "$compared" = 0 ] && grep -q ' the same$' <<<"$same" && [ "$changed_status" = 1 ] &&
    grep -qx 'GetSWVersion,003: 66051 -> 1' <<<"$changed"; then
    echo "ok:   morvanectl.exe compare named the changed answer"
else
    fail "compare: $compared \"$same\", $changed_status \"$changed\""
fi
kill -INT $host
wait $host || fail "the scenario host ended with status $?"
rm -f "$exchange"/__MV_* "$prefix/drive_c/mva/bench.txt" "$prefix/drive_c/mva/recorded.txt" \
      "$prefix/drive_c/mva/check.html" "$prefix/drive_c/mva/changed.txt"
exit $((failures > 0))
