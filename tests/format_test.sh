#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree as .clang-format and shellcheck want it: every tracked C and C++ file formatted (a
# difference fails, naming the file), every shell script free of shellcheck's warnings.
#   format_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0
mapfile -d '' sources < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
mapfile -d '' scripts < <(git ls-files -z -- '*.sh' .ci/run)
if ! clang-format --dry-run -Werror -- "${sources[@]}"; then
    echo "FAIL: not formatted as .clang-format says (clang-format -i FILE mends it)"
    status=1
fi
if ! shellcheck -S warning -f gcc -- "${scripts[@]}"; then
    echo "FAIL: shellcheck's warnings above"
    status=1
fi
[ $status -eq 0 ] && echo "format: ${#sources[@]} C and C++ files formatted, ${#scripts[@]} scripts checked"
exit $status
