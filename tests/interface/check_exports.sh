#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared object's defined dynamic symbols must be exactly the ten exported functions.
set -euo pipefail
expected="QorSLIMbusMVClose
QorSLIMbusMVFileAppend
QorSLIMbusMVFileCSVImport
QorSLIMbusMVFileClearAll
QorSLIMbusMVFileLoad
QorSLIMbusMVFileSave
QorSLIMbusMVFileXMLExport
QorSLIMbusMVGetDLLVersion
QorSLIMbusMVGetSWVersion
QorSLIMbusMVOpen"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    echo "unexpected dynamic symbols in $1:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true
    exit 1
fi
echo "exports: the ten functions and nothing else"
