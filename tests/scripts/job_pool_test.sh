#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The job pool of builds side by side (scripts/job-pool.sh, scripts/job-slot.sh): commands
# launched together never run more at once than the pool holds, each gets its exit status, the
# tokens all come back, a pool without its keeper holds nothing up, and the budget
# (scripts/jobs.sh) follows MORVANE_JOBS and make's -jN.
#   job_pool_test.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() {
    if [ "$2" = "$3" ]; then echo "ok:   $1"; else echo "FAIL: $1: expected $3, got $2"; status=1; fi
}
launcher=$source/scripts/job-slot.sh
# shellcheck source=../../scripts/job-pool.sh
. "$source/scripts/job-pool.sh"
# shellcheck source=../support/wait_for.sh
. "$source/tests/support/wait_for.sh"
waits=$source/tests/support/wait_for.sh

# Six commands on a pool of two, each holding its token a while and noting how many ran with it.
mkdir "$work/running"
(
    job_pool_open "$work" 2
    for i in 1 2 3 4 5 6; do
        timeout 10 "$launcher" sh -c 'mkdir "$1/running/$2" && ls "$1/running" | wc -l >>"$1/counts" &&
                           sleep 0.3 && rmdir "$1/running/$2" && exit "$3"' sh "$work" "$i" $((i % 2)) &
    done
    failed=0
    for job in $(jobs -p); do wait "$job" || failed=$((failed + 1)); done
    echo "$failed" >"$work/failed"
    # Every token back in the pool: two can be taken at once, a third cannot.
    timeout 2 bash -c 'exec 3<>"$1"; read -r -N 2 -u 3 && ! read -r -t 0.2 -N 1 -u 3' sh "$MORVANE_JOB_POOL"
    echo $? >"$work/tokens"
)
check "six commands ran" "$(wc -l <"$work/counts")" 6
check "at most two at once" "$(sort -n "$work/counts" | tail -1)" 2
check "each command's exit status kept" "$(cat "$work/failed")" 3
check "every token back" "$(cat "$work/tokens")" 0

# A build before another goes first: with the one token held, a command of priority 1 and then
# one of priority 0 wait for it; the token goes to the second. Five times, as the kernel may wake
# either first.
order=
for round in 1 2 3 4 5; do
    dir=$work/priority-$round
    mkdir "$dir"
    (
        job_pool_open "$dir" 1
        timeout 10 "$launcher" sh -c '. "$2"; echo held >>"$1/order"; wait_for test -e "$1/release"' \
            sh "$dir" "$waits" &
        # Each wait bounded, so that a launcher that never gets there fails the check.
        wait_for test -s "$dir/order"
        MORVANE_JOB_PRIORITY=1 timeout 10 "$launcher" sh -c 'echo later >>"$1/order"' sh "$dir" &
        MORVANE_JOB_PRIORITY=0 timeout 10 "$launcher" sh -c 'echo first >>"$1/order"' sh "$dir" &
        # Once the priority 0 command waits (it holds the waiting lock of its priority).
        wait_for sh -c '! flock -n -x "$1" true' sh "$MORVANE_JOB_POOL.waiting-0"
        touch "$dir/release"
        wait
    )
    order+="$(tr '\n' ' ' <"$dir/order")| "
done
check "the build before goes first" "$order" "$(printf 'held first later | %.0s' 1 2 3 4 5)"
check "each command's time noted" "$(wc -l <"$work/priority-1/job-pool.times")" 3

# Many short commands of several builds on a pool of two, the later builds' asking a second at
# a time: every token comes back, none is lost.
dir=$work/burst
mkdir "$dir"
(
    job_pool_open "$dir" 2
    for i in $(seq 60); do
        MORVANE_JOB_PRIORITY=$((i % 4)) timeout 60 "$launcher" sh -c 'sleep 0.0$1' sh $((i % 10)) &
    done
    wait
    timeout 2 bash -c 'exec 3<>"$1"; read -r -N 2 -u 3 && ! read -r -t 0.2 -N 1 -u 3' sh "$MORVANE_JOB_POOL"
    echo $? >"$dir/tokens"
)
check "a burst of several builds' commands gives every token back" "$(cat "$dir/tokens")" 0
check "and runs each of them" "$(wc -l <"$dir/job-pool.times")" 60

# The keeper gone: a command runs at once rather than wait for a token that never comes.
mkfifo "$work/stale-pool"
MORVANE_JOB_POOL=$work/stale-pool timeout 5 "$launcher" true
check "a pool without its keeper holds nothing up" $? 0
MORVANE_JOB_POOL='' "$launcher" sh -c 'exit 7'
check "no pool: the command as it is" $? 7

# The budget.
cores=$(nproc)
while IFS='|' read -r jobs makeflags expected; do
    check "budget: MORVANE_JOBS=$jobs MAKEFLAGS=$makeflags" \
          "$(MORVANE_JOBS=$jobs MAKEFLAGS=$makeflags "$source/scripts/jobs.sh" 2>/dev/null || echo refused)" \
          "${expected/cores/$cores}"
done <<'ROWS'
||cores
3||3
|-j5 --jobserver-auth=3,4|5
|k -j12|12
3|-j5|3
7|-j5|5
|-j|cores
0||refused
x4||refused
ROWS
exit $status
