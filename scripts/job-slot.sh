#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The presets' compiler and linker launcher: runs its command holding one token of the job pool
# that MORVANE_JOB_POOL names, when it names one, so that builds side by side (make test's) run
# no more compilations together than the budget; else it just runs the command.
#   job-slot.sh COMMAND [ARGUMENTS...]
# The pool is a FIFO holding one byte a job, as make's jobserver, which scripts/job-pool.sh fills
# and keeps open, holding a lock on POOL.keeper meanwhile. A token is given back when the command
# ends, however it ends; with no keeper the command runs without one.
pool=${MORVANE_JOB_POOL:-}
if [ -z "$pool" ] || [ ! -p "$pool" ] || flock -n "$pool.keeper" true 2>/dev/null ||
    ! exec 9<>"$pool"; then
    exec "$@"
fi
token=
give_back() { [ -z "$token" ] || printf '%s' "$token" >&9; }
trap give_back EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
IFS= read -r -N 1 -u 9 token
"$@" 9>&-
