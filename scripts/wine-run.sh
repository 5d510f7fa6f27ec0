#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in a prefix of the build's own, never the user's:
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# The prefix is made on first use.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64)

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            "$loader" wineboot -i >/dev/null 2>&1 </dev/null
            "${loader%64}server64" -w 2>/dev/null || wineserver -w 2>/dev/null || true
        fi
    ) 9>"$prefix.lock"
fi
exec "$loader" "$@"
