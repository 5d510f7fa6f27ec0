#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine in a prefix of the build's own, never the user's:
#   wine-run.sh [--win32] PREFIX PROGRAM [ARGS...]
# 64-bit Wine by default; --win32 runs 32-bit Wine in a 32-bit prefix. The prefix is made on first
# use, and its Wine server stays up (wineserver -p) so that later starts take a fraction of a
# second; `wineserver -k` with the same WINEPREFIX ends it.
set -euo pipefail
win32=
if [ "${1:-}" = --win32 ]; then
    win32=1
    shift
fi
prefix=$(realpath -m "$1")  # Wine wants an absolute prefix
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "$win32" ]; then
    export WINEARCH=win32
    loader=/usr/lib/wine/wine
else
    loader=/usr/lib/wine/wine64
    [ -x "$loader" ] || loader=$(command -v wine64)
fi
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            "$loader" wineboot -i >/dev/null 2>&1 </dev/null
            "$server" -w 2>/dev/null || true
        fi
    ) 9>"$prefix.lock"
fi
# Detached from our output: a server that stays up must not hold a caller's pipe open.
"$server" -p </dev/null >/dev/null 2>&1 || true
# Nor may the session's services (services.exe and those it starts): the first program of a
# session starts them, they inherit its output and live as long as the server, and a test runner
# waits for that output to close. So where they are not running yet, a program of no output
# starts them first.
session_up() {
    local d args env
    for d in /proc/[0-9]*; do
        mapfile -d '' args 2>/dev/null <"$d/cmdline" || continue
        [[ " ${args[*]} " == *'services.exe '* ]] || continue
        mapfile -d '' env 2>/dev/null <"$d/environ" || continue
        printf '%s\n' "${env[@]}" | grep -qxF "WINEPREFIX=$prefix" && return 0
    done
    return 1
}
session_up || "$loader" cmd /c exit </dev/null >/dev/null 2>&1 || true
exec "$loader" "$@"
