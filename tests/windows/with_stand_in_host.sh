#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command while a stand-in host serves the Wine prefix's c:\mva\tmp\:
#   with_stand_in_host.sh HOSTSIM PREFIX COMMAND [ARGS...]
# HOSTSIM is the native morvane-hostsim, or morvane-hostsim.exe, which is run under 32-bit Wine
# in PREFIX, serves its default directory, and is ended with Ctrl+C (SIGINT, which Wine hands to
# the program's console control handler) and must then leave no busy file. The host installs
# the sample scripts under the prefix's C:\mva\Scripts; its log goes to PREFIX-host.log. The exit
# status is the command's, or 1 when the host did not stop cleanly.
set -euo pipefail
hostsim=$1 prefix=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/wait_for.sh
. "$here/../support/wait_for.sh"
exchange="$prefix/drive_c/mva/tmp"
mkdir -p "$exchange"
rm -f "$exchange"/__MV_*
log="$prefix-host.log"
case "$hostsim" in
    *.exe) "$here/../../scripts/wine32-run.sh" "$prefix" "$hostsim" --install-samples >"$log" 2>&1 &
           stop=INT ;;
    *) "$hostsim" --exchange-dir "$exchange" --install-samples >"$log" 2>&1 &
       stop=TERM ;;
esac
host=$!
trap 'kill $host 2>/dev/null || true; wait $host 2>/dev/null || true' EXIT
# Serving, or ended without.
served_or_gone() { grep -q serving "$log" || ! kill -0 $host 2>/dev/null; }
wait_for served_or_gone || true
if ! grep -q serving "$log"; then
    echo "FAIL: the stand-in host did not start serving; its log:"
    cat "$log"
    exit 1
fi
status=0
"$@" || status=$?
kill -$stop $host
host_status=0
wait $host || host_status=$?
trap - EXIT
echo "--- stand-in host log ---"
cat "$log"
if [ $host_status -ne 0 ] || [ -e "$exchange/__MV_busy.txt" ]; then
    echo "FAIL: the host ended with status $host_status$([ -e "$exchange/__MV_busy.txt" ] && echo ', leaving its busy file')"
    exit 1
fi
exit $status
