#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows deliverables by their PE tables:
#   MORVANE_VERSION=X.Y.Z [TRACED_DLL=traced/QorSLIMbusMorvane_IF.dll] check_binaries.sh OBJDUMP POINTER_SIZE QorSLIMbusMorvane_IF.dll TestMorvaneDll.exe [TOOL.exe...]
# - the DLL exports exactly the ten functions (decorated stdcall names on 32-bit Windows),
#   imports only system DLLs and reads no environment variable; the traced build likewise, but
#   it reads MORVANE_TRACE;
# - the program imports those ten names from QorSLIMbusMorvane_IF.dll and carries dialogs 102
#   and 100, icon group 128, the string of 101 and the version record;
# - each tool (morvane-hostsim.exe, morvanectl.exe) imports only system DLLs and the library
#   (morvanectl not even that: it has a traced copy of the library compiled in), and carries a
#   version record of the project's version.
set -euo pipefail
objdump=$1 pointer_size=$2 dll=$3 exe=$4
shift 4
tools=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

functions="QorSLIMbusMVOpen@0 QorSLIMbusMVClose@0 QorSLIMbusMVGetSWVersion@0
QorSLIMbusMVGetDLLVersion@0 QorSLIMbusMVFileLoad@4 QorSLIMbusMVFileSave@4
QorSLIMbusMVFileAppend@4 QorSLIMbusMVFileCSVImport@8 QorSLIMbusMVFileXMLExport@4
QorSLIMbusMVFileClearAll@0"
expected=$(for f in $functions; do
    if [ "$pointer_size" = 4 ]; then echo "_$f"; else echo "${f%@*}"; fi
done | LC_ALL=C sort)

system_dlls='^(KERNEL32|msvcrt|USER32|ADVAPI32|api-ms-win-[a-z0-9-]+)\.dll$'
# The functions a binary imports by name, from every DLL.
imported_functions() { "$objdump" -p "$1" | awk '/DLL Name:/ {on=1; getline; next}
    on && /^\s*$/ {on=0} on {print $NF}'; }
check_library() {  # FILE WHAT READS_ENVIRONMENT
    local exports dll_imports
    # Export names: the rows of the [Ordinal/Name Pointer] table.
    exports=$("$objdump" -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
        on && /^\s*$/ {on=0} on {print $NF}' | LC_ALL=C sort)
    [ "$exports" = "$expected" ] && pass "$2 exports exactly the ten names" ||
        fail "$2's exports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$exports"))"
    dll_imports=$("$objdump" -p "$1" | awk '/DLL Name:/ {print $3}')
    if echo "$dll_imports" | grep -viqE "$system_dlls"; then
        fail "$2 imports non-system DLLs: $(echo "$dll_imports" | grep -viE "$system_dlls" | tr '\n' ' ')"
    else
        pass "$2 imports only system DLLs ($(echo $dll_imports))"
    fi
    if grep -qE '^(GetEnvironmentVariable|getenv|_wgetenv|_dupenv)' <<<"$(imported_functions "$1")"; then
        [ "$3" = yes ] && pass "$2 reads its variable" || fail "$2 reads the environment"
    else
        [ "$3" = no ] && pass "$2 reads no environment variable" || fail "$2 does not read MORVANE_TRACE"
    fi
}
check_library "$dll" "the DLL" no
if [ -n "${TRACED_DLL:-}" ]; then
    check_library "$TRACED_DLL" "the traced DLL" yes
fi

# The program's imports from the library: rows after its "DLL Name:" line, up to a blank.
exe_imports=$("$objdump" -p "$exe" | awk '/DLL Name: QorSLIMbusMorvane_IF.dll/ {on=1; getline; next}
    on && /^\s*$/ {on=0} on {print $NF}' | LC_ALL=C sort)
[ "$exe_imports" = "$expected" ] && pass "the program imports the ten names from QorSLIMbusMorvane_IF.dll" ||
    fail "program imports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$exe_imports"))"
other_imports=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}' | grep -v '^QorSLIMbusMorvane_IF.dll$')
if echo "$other_imports" | grep -viqE "$system_dlls"; then
    fail "the program imports non-system DLLs: $(echo "$other_imports" | grep -viE "$system_dlls" | tr '\n' ' ')"
fi

for tool in "${tools[@]}"; do
    tool_imports=$("$objdump" -p "$tool" | awk '/DLL Name:/ {print $3}')
    allowed=$system_dlls
    if [ "$(basename "$tool")" != morvanectl.exe ]; then
        allowed="$system_dlls|^QorSLIMbusMorvane_IF\.dll$"
    fi
    if echo "$tool_imports" | grep -viqE "$allowed"; then
        fail "$(basename "$tool") imports $(echo "$tool_imports" | grep -viE "$allowed" | tr '\n' ' ')"
    else
        pass "$(basename "$tool") imports only $([ "$allowed" = "$system_dlls" ] && echo "system DLLs" || echo "system DLLs and the library") ($(echo $tool_imports))"
    fi
done

# Release binaries carry no debug sections.
for binary in "$dll" ${TRACED_DLL:+"$TRACED_DLL"} "$exe" "${tools[@]}"; do
    if grep -q '\.debug' <<<"$("$objdump" -h "$binary")"; then
        fail "$(basename "$binary") carries debug sections"
    else
        pass "$(basename "$binary") carries no debug sections"
    fi
done

# Resources: "type id" pairs from the resource directory tree.
resources=$("$objdump" -p "$exe" | awk '
    function hex(text,    i, value) {
        value = 0; text = tolower(substr(text, 3))
        for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return value
    }
    /The .rsrc Resource Directory section/ {on=1; next}
    on && /Resources start at/ {on=0}
    # The indentation after the offset tells the level: type, name, language.
    on && /Entry: ID:/ {
        match($0, /^[0-9a-f]+ +/); depth = RLENGTH
        sub(",", "", $4); id = hex($4)
        if (typeDepth == 0 || depth <= typeDepth) { typeDepth = depth; type = id }
        else if (depth <= typeDepth + 2) print type, id
    }')
has_resource() { grep -qx "$1 $2" <<<"$resources"; }
for pair in "5 102:dialog 102" "5 100:dialog 100" "14 128:icon group 128" \
            "6 7:string table block holding string 101" "16 1:version record"; do
    if has_resource ${pair%%:*}; then pass "resource: ${pair#*:}"; else fail "missing resource: ${pair#*:}"; fi
done

# Texts of the resources (UTF-16 in the file).
texts=$(strings -el "$exe")
for text in "TestMorvaneDll version 1.1" "About TestMorvaneDll" "TestMorvaneDll Version 1.0" \
            "&About TestMorvaneDll..." "MS Sans Serif"; do
    grep -qxF "$text" <<<"$texts" && pass "text \"$text\"" || fail "missing text \"$text\""
done
version=$(echo "$texts" | tr '\n' '|')
for field in "040904B0" "FileDescription|TestMorvaneDll MFC Application" \
             "FileVersion|1, 0, 0, 1" "InternalName|TestMorvaneDll" \
             "OriginalFilename|TestMorvaneDll.EXE" "ProductName|TestMorvaneDll Application" \
             "ProductVersion|1, 0, 0, 1"; do
    case "|$version" in
        *"|$field|"*) pass "version record: ${field/|/ = }" ;;
        *) fail "version record lacks ${field/|/ = }" ;;
    esac
done

# Each tool carries a version record with the project's version and the product name.
for tool in "${tools[@]}"; do
    record=$(strings -el "$tool" | tr '\n' '|')
    for field in "ProductName|Morvane remote-control interface" "FileVersion|$MORVANE_VERSION" \
                 "ProductVersion|$MORVANE_VERSION" "OriginalFilename|$(basename "$tool")"; do
        case "|$record" in
            *"|$field|"*) pass "$(basename "$tool") version record: ${field/|/ = }" ;;
            *) fail "$(basename "$tool") version record lacks ${field/|/ = }" ;;
        esac
    done
done

# The library carries no version record.
if grep -q "The .rsrc Resource Directory section" <<<"$("$objdump" -p "$dll")"; then
    fail "the DLL carries resources"
else
    pass "the DLL carries no resources"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all binary checks passed"
