#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The presets' compiler and linker launcher: runs its command holding one token of the job pool
# that MORVANE_JOB_POOL names, when it names one, so that builds side by side (make test's) run
# no more compilations together than the budget; else it just runs the command.
#   job-slot.sh COMMAND [ARGUMENTS...]
# The pool is a FIFO holding one byte a job, as make's jobserver, which scripts/job-pool.sh fills
# and keeps open, holding a lock on POOL.keeper meanwhile; with no keeper the command runs
# without a token. A token is given back when the command ends, however it ends.
# MORVANE_JOB_PRIORITY (0, the first, to 6, the last and the default) orders builds: while a
# command of a build before this one waits for a token, this one leaves the tokens to it. Each command's own time, from
# its token to its end, is added to POOL.times, with the file it made.
pool=${MORVANE_JOB_POOL:-}
if [ -z "$pool" ] || [ ! -p "$pool" ] || flock -n "$pool.keeper" true 2>/dev/null ||
    ! exec 9<>"$pool"; then
    exec "$@"
fi
level=${MORVANE_JOB_PRIORITY:-6}
[[ $level =~ ^[0-6]$ ]] || level=6
token=
give_back() { [ -z "$token" ] || printf '%s' "$token" >&9; token=; }
trap give_back EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Whether a command of a build before this one waits for a token now.
others_wait() {
    local before
    for ((before = 0; before < level; before++)); do
        flock -n -x "$pool.waiting-$before" true 2>/dev/null || return 0
    done
    return 1
}
while :; do
    # Waits until none of the builds before this one waits, then for a token, which it gives
    # back at once when one of theirs came to wait meanwhile. (No timed read: bash may drop a
    # byte it read as the time ran out, and a token lost stops the builds.)
    for ((before = 0; before < level; before++)); do
        flock -x "$pool.waiting-$before" true 2>/dev/null || true
    done
    exec 8>"$pool.waiting-$level"
    flock -s 8
    IFS= read -r -N 1 -u 9 token
    exec 8>&-
    [ -n "$token" ] || continue
    others_wait || break
    give_back
    # Out of the queue a while, and then behind the gate while the build before waits, so that
    # its command gets the token rather than this one again.
    sleep 0.2
done
made=
previous=
for argument in "$@"; do
    [ "$previous" != -o ] || made=$argument
    previous=$argument
done
start=${EPOCHREALTIME/./}
"$@" 9>&-
status=$?
end=${EPOCHREALTIME/./}
# Named by its build's folder under the pool's (build/dev/..., build/debian.../...).
where=${PWD#"$(dirname "$pool")"/}
printf '%d.%03d\t%s/%s\n' $(((end - start) / 1000000)) $(((end - start) / 1000 % 1000)) "$where" \
    "${made:-$1}" >>"$pool.times"
exit $status
