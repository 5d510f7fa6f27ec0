# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# The shell tests' one polling wait (wait_for.h is the C++ tests', waiting.py the Python
# tests'): for an event that shows only in a file, a log or a process, a command is run until it
# succeeds or a generous budget runs out. A loaded machine makes a test slower, never failing;
# no fixed sleep follows. Sourced by bash and sh alike:
#   . tests/support/wait_for.sh
#   wait_for [--budget SECONDS] COMMAND [ARG...]
# runs COMMAND every 50 ms until it succeeds (status 0) or SECONDS (30 unless given) have
# passed (status 1, after one last try).
wait_for() {
    _wait_budget=30
    if [ "$1" = --budget ]; then
        _wait_budget=$2
        shift 2
    fi
    _wait_deadline=$(($(date +%s) + _wait_budget))
    until "$@"; do
        if [ "$(date +%s)" -ge "$_wait_deadline" ]; then
            "$@" && return 0
            return 1
        fi
        sleep 0.05
    done
}
