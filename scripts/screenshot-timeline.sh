#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The timeline pages of docs/: a watch of a mixed session and a check-host of a faulty host,
# each against the stand-in host on the build's test exchange directory, rendered by Chromium.
#   screenshot-timeline.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
ctl=$build/testlib/morvanectl
hostsim=$build/bin/morvane-hostsim
exchange=$build/test-exchange
work=$(mktemp -d)
host=
stop_host() {
    if [ -n "$host" ]; then kill "$host" 2>/dev/null || true; tail --pid="$host" -f /dev/null; host=; fi
}
trap 'stop_host; rm -rf "$work"' EXIT
mkdir -p "$exchange" "$out"
rm -f "$exchange"/__MV_*
serve() {
    host=$("$hostsim" --background --exchange-dir "$exchange" --drive-root "$work/drives" \
           --install-samples --scenario "$1" 2>/dev/null)
}
# The pages as a user's machine shows them: this machine's folders (the checkout, a temporary
# folder's random name) become the example's, and none may be left.
neutral_home=/home/me
shoot() {
    local page=$work/shown.html
    python3 - "$1" "$page" "$exchange/" "$neutral_home/.mva/tmp/" "$work" "$neutral_home/work" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
for machine, shown in zip(sys.argv[3::2], sys.argv[4::2]):
    text = text.replace(machine, shown)
open(sys.argv[2], "w", encoding="utf-8").write(text)
PY
    if grep -qF -e "$build" -e "$work" -e "$(cd "$(dirname "$0")/.." && pwd)" "$page"; then
        echo "screenshot-timeline.sh: $1 still names a folder of this machine" >&2
        exit 1
    fi
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1100,"$3" \
        --screenshot="$2" "file://$page" 2>/dev/null
}

# A mixed session: plain answers, one never answered, a busy file that outlives the status, a
# status without a number, and a host slow to start but in time.
cat >"$work/mixed.txt" <<'RULES'
GetSWVersion times=1 never-answer
Close times=1 linger-looks=13
FileSave times=1 raw-status=done
FileAppend times=1 delay-ms=700 linger-looks=3
RULES
serve "$work/mixed.txt"
"$ctl" watch --html "$work/watch.html" >/dev/null 2>"$work/watch.err" &
watch=$!
until grep -q watching "$work/watch.err" 2>/dev/null; do sleep 0.05; done
for call in open sw-version close open "load C:\\mva\\Scripts\\testload.lst" \
            "save $work/out.lst" "append C:\\mva\\Scripts\\testappend.lst" close; do
    # shellcheck disable=SC2086
    "$ctl" $call >/dev/null 2>&1 || true
done
until [ "$(grep -o '<section[^>]* id="x' "$work/watch.html" | wc -l)" -ge 8 ]; do sleep 0.05; done
kill -INT $watch
wait $watch || true
stop_host
shoot "$work/watch.html" "$out/timeline-watch.png" 1500

# A faulty host: GetSWVersion with a busy file that stays too long, Close with a status
# without a number.
cat >"$work/faulty.txt" <<'RULES'
Close times=1 raw-status=closed
GetSWVersion times=1 linger-looks=14
RULES
rm -f "$exchange"/__MV_*
serve "$work/faulty.txt"
"$ctl" check-host --html "$work/check.html" >/dev/null 2>&1 || true
stop_host
shoot "$work/check.html" "$out/timeline-check-host.png" 1500
echo "screenshot-timeline.sh: $out/timeline-watch.png $out/timeline-check-host.png"
