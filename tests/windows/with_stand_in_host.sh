#!/usr/bin/env bash
# Runs a command while the native stand-in host serves the Wine prefix's c:\mva\tmp\:
#   with_stand_in_host.sh HOSTSIM PREFIX COMMAND [ARGS...]
# The host installs the sample scripts under the prefix's C:\mva\Scripts; its log goes to
# PREFIX-host.log. The exit status is the command's.
set -euo pipefail
hostsim=$1 prefix=$2
shift 2
exchange="$prefix/drive_c/mva/tmp"
mkdir -p "$exchange"
rm -f "$exchange"/__MV_*
log="$prefix-host.log"
"$hostsim" --exchange-dir "$exchange" --install-samples >"$log" 2>&1 &
host=$!
trap 'kill $host 2>/dev/null || true; wait $host 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q serving "$log" && break
    kill -0 $host 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
done
status=0
"$@" || status=$?
echo "--- stand-in host log ---"
cat "$log"
exit $status
