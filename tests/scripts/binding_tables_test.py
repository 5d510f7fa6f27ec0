#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bindings follow the C header: a function and a result code added to a copy of the headers
reach the Python and C# tables with no other edit, and a header the bindings cannot follow is
refused by name. binding_tables_test.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

source = sys.argv[1]
generator = os.path.join(source, "scripts", "binding_tables.py")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(headers, kind, out):
    return subprocess.run([sys.executable, generator, kind, headers, out],
                          capture_output=True, text=True)


with tempfile.TemporaryDirectory() as work:
    headers = os.path.join(work, "include")
    shutil.copytree(os.path.join(source, "interface", "include"), headers)
    header = os.path.join(headers, "QorSLIMbusMorvane_IF.h")
    results = os.path.join(headers, "QorSLIMbusMorvane_IF_results.h")
    original = {path: open(path).read() for path in (header, results)}

    def write(path, text):
        with open(path, "w") as f:
            f.write(text)

    # One new function and one new code, as a developer adds them.
    write(header, original[header].replace(
        "/* Empties the host's script. */",
        "#define QOR_MORVANE_DISK_FULL (-8) /* the host's disk is full */\n"
        "QOR_MORVANE_API int QOR_MORVANE_CALL QorSLIMbusMVFileMerge(const char* path,\n"
        "                                                           int logicalAddress);\n"
        "/* Empties the host's script. */"))
    write(results, original[results].replace(
        '        case QOR_MORVANE_INVALID_VALUE: return "a value was refused as invalid";',
        '        case QOR_MORVANE_INVALID_VALUE: return "a value was refused as invalid";\n'
        '        case QOR_MORVANE_DISK_FULL: return "the host\'s disk is full";'))
    python_out, csharp_out = os.path.join(work, "_tables.py"), os.path.join(work, "Tables.g.cs")
    for kind, out in (("python", python_out), ("csharp", csharp_out)):
        done = run(headers, kind, out)
        check(done.returncode == 0, f"{kind}: {done.stderr}")
    tables = {}
    exec(open(python_out).read(), tables)
    check(tables["FUNCTIONS"].get("QorSLIMbusMVFileMerge") is not None and
          tables["FUNCTIONS"]["QorSLIMbusMVFileMerge"][1] == 8, "python: FileMerge and its 8 bytes")
    check(len(tables["FUNCTIONS"]) == 11, "python: eleven functions")
    check(tables["RESULT_NAMES"].get(-8) == "QOR_MORVANE_DISK_FULL", "python: the new code's name")
    check(tables["RESULT_TEXTS"].get(-8) == "the host's disk is full", "python: the new code's text")
    check(tables.get("LIBRARY_WAIT_TEXT") == "2 s", "python: the library's wait from its constants")
    csharp = open(csharp_out).read()
    for expected in ('EntryPoint = "QorSLIMbusMVFileMerge"', 'EntryPoint = "_QorSLIMbusMVFileMerge@8"',
                     "internal static extern int FileMerge([In] byte[] path, int logicalAddress);",
                     "public const int DiskFull = -8;", 'case -8: return "the host\'s disk is full";'):
        check(expected in csharp, f"csharp: {expected}")

    # What the bindings cannot follow is refused, saying what, and nothing is left written.
    refusals = [
        (original[header].replace("QorSLIMbusMVFileLoad(const char* path)",
                                  "QorSLIMbusMVFileLoad(double path)"), original[results],
         "QorSLIMbusMVFileLoad takes 'double path'"),
        (original[header], original[results].replace(
            '        case QOR_MORVANE_COMMAND_BUSY: return "the host is busy";\n', ""),
         "no text for QOR_MORVANE_COMMAND_BUSY"),
    ]
    for header_text, results_text, said in refusals:
        write(header, header_text)
        write(results, results_text)
        out = os.path.join(work, "refused.py")
        done = run(headers, "python", out)
        check(done.returncode != 0 and said in done.stderr, f"refused: {said}: {done.stderr}")
        check(not os.path.exists(out) and not os.path.exists(out + ".partial"),
              f"refused: {said}: a file was written")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("ok: the bindings' tables follow the header")
