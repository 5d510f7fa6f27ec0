#!/bin/sh
# SPDX-License-Identifier: MIT
# The outside hosts of outside_hosts_test.cpp side by side on a machine loaded on every core
# (stress-ng), each in a test process of its own with an exchange directory of its own, each
# round after round: with the real library in every call, the watch tells each exchange as its
# caller got it (or a set of results that holds it), never "still under way" once the call has
# returned, and from the callers' trace exactly. Usage:
#   outside_hosts_loaded.sh MORVANECTL_TESTS STRESS_NG ROUNDS
# MORVANE_LOADED_ROUNDS overrides ROUNDS (the closing figure of a change: 10).
set -u
tests=$1
stress=$2
rounds=${MORVANE_LOADED_ROUNDS:-$3}
case $rounds in '' | *[!0-9]* | 0)
    echo "outside_hosts_loaded.sh: rounds must be a whole number above 0, not \"$rounds\"" >&2
    exit 2
    ;;
esac

logs=$(mktemp -d "${TMPDIR:-/tmp}/morvane-loaded-XXXXXX") || exit 1
stress_pid=
finish() {
    if [ -n "$stress_pid" ]; then
        kill "$stress_pid" 2>/dev/null
        wait "$stress_pid" 2>/dev/null
    fi
    rm -rf "$logs"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

hosts=$("$tests" --gtest_list_tests --gtest_filter='Watch/OutsideHosts.*' |
    sed -n 's|^  [^/]*/\([A-Za-z0-9_]*\)  *#.*|\1|p' | sort -u)
if [ -z "$hosts" ]; then
    echo "outside_hosts_loaded.sh: $tests lists no outside hosts" >&2
    exit 1
fi
cores=$(nproc)
# Never longer than the rounds could take, should this script be killed.
"$stress" --cpu "$cores" --timeout $((rounds * 120 + 120)) --quiet </dev/null >/dev/null 2>&1 &
stress_pid=$!

started=$(date +%s)
pids=
for host in $hosts; do
    "$tests" --gtest_filter="Watch/OutsideHosts.*/$host" --gtest_repeat="$rounds" \
        </dev/null >"$logs/$host" 2>&1 &
    pids="$pids $!:$host"
done
failed=
for entry in $pids; do
    wait "${entry%%:*}" || failed="$failed ${entry#*:}"
done
wall=$(($(date +%s) - started))

count=$(echo "$hosts" | wc -l)
echo "outside_hosts_loaded.sh: $count hosts side by side, $rounds rounds each, under" \
    "stress-ng --cpu $cores: $wall s"
for host in $failed; do
    echo "---- $host"
    grep -v -e '^\[ *OK' -e '^\[ RUN' -e '^\[-' -e '^\[=' -e '^Note:' -e '^$' "$logs/$host" |
        head -200
done
if [ -n "$failed" ]; then
    echo "outside_hosts_loaded.sh: failed:$failed" >&2
    exit 1
fi
