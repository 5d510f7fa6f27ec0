#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C# examples of docs/dotnet.md, compiled and run as written: the first call against a
# stand-in host, the NUnit example by nunit-console.
#   guide_examples_test.sh dotnet.md SUITE_DIR MCS API_DIR NUNIT_FRAMEWORK NUNIT_CONSOLE HOSTSIM
# SUITE_DIR holds Morvane.dll with the Morvane.dll.config of the test library;
# MORVANE_TEST_EXCHANGE_DIR is its exchange directory.
set -euo pipefail
guide=$1 suite=$2 mcs=$3 api=$4 nunit=$5 nunit_console=$6 hostsim=$7
work=$(mktemp -d)
host=
cleanup() {
    if [ -n "$host" ]; then kill "$host" 2>/dev/null || true; tail --pid="$host" -f /dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
# The blocks in the guide's order: the first call, then the NUnit suite.
python3 - "$guide" "$work" <<'EXTRACT'
import re, sys
blocks = re.findall(r"```csharp\n(.*?)```", open(sys.argv[1]).read(), re.S)
assert len(blocks) == 2, f"{len(blocks)} C# blocks"
for name, text in zip(["FirstCall.cs", "ScriptTests.cs"], blocks):
    open(f"{sys.argv[2]}/{name}", "w").write(text)
EXTRACT
cp "$suite/Morvane.dll" "$suite/Morvane.dll.config" "$work/"
framework=(-noconfig -nostdlib "-r:$api/mscorlib.dll" "-r:$api/System.dll" "-r:$api/System.Core.dll")
"$mcs" -nologo -warnaserror+ "${framework[@]}" -r:"$work/Morvane.dll" -out:"$work/FirstCall.exe" "$work/FirstCall.cs"
"$mcs" -nologo -warnaserror+ -target:library "${framework[@]}" -r:"$work/Morvane.dll" -r:"$nunit" \
    -out:"$work/ScriptTests.dll" "$work/ScriptTests.cs"

mkdir -p "$MORVANE_TEST_EXCHANGE_DIR" "$work/drives"
host=$("$hostsim" --background --exchange-dir "$MORVANE_TEST_EXCHANGE_DIR" --drive-root "$work/drives" \
       --install-samples 2>/dev/null)
output=$(cd "$work" && mono FirstCall.exe)
expected=$'library version 256\nhost version 01.02.03\nloaded, 4 steps'
if [ "$output" != "$expected" ]; then
    echo "FAIL: the first call printed:"
    echo "$output"
    exit 1
fi
echo "ok:   the first call prints what the guide says"
kill "$host"; tail --pid="$host" -f /dev/null; host=
rm -f "$MORVANE_TEST_EXCHANGE_DIR"/__MV_*

(cd "$work" && MORVANE_HOSTSIM=$hostsim "$nunit_console" -nologo -noshadow ScriptTests.dll) >"$work/nunit.log" 2>&1 ||
    { cat "$work/nunit.log"; echo "FAIL: the NUnit example"; exit 1; }
grep -q "Tests run: 2, Errors: 0, Failures: 0" "$work/nunit.log" ||
    { cat "$work/nunit.log"; echo "FAIL: the NUnit example did not run its two tests"; exit 1; }
echo "ok:   the NUnit example's two tests pass"
