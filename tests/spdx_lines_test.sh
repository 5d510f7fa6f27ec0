#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every tracked file that can carry a comment carries the project's SPDX line near its top; the
# rest (pictures, data the programs read, prose, files of a fixed format) is covered by
# debian/copyright's "Files: *".
#   spdx_lines_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
missing=()
while IFS= read -r -d '' file; do
    case "$file" in
        *.png | *.ico | *.md | *.json | LICENSE | python/LICENSE | *.txt.in | \
        fuzz/corpus/* | hostsim/samples/* | debian/source/format | debian/copyright | \
        debian/*.copyright) continue ;;
    esac
    [ -f "$file" ] || continue
    head -n 3 -- "$file" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$file")
done < <(git ls-files -z)
if [ ${#missing[@]} -gt 0 ]; then
    printf 'FAIL: no SPDX line in %s\n' "${missing[@]}"
    exit 1
fi
echo "SPDX lines: every file that can carry one does"
