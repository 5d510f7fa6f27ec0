#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bindings' tables, read from the library's C headers, so that each binding's result codes,
names, texts and function prototypes are the headers' own:
    binding_tables.py python HEADER_DIR OUT        morvane/_tables.py
    binding_tables.py csharp HEADER_DIR OUT        ResultCodes.g.cs and the entry points
A new function or result code in the public header reaches both bindings with no other edit; the
library's wait (common/include/morvane/constants.h, beside this folder) reaches the Python texts.
Standard library only: setuptools runs it too, for `pip install ./python`."""
import os
import re
import sys

HEADER = "QorSLIMbusMorvane_IF.h"
RESULTS_HEADER = "QorSLIMbusMorvane_IF_results.h"
PREFIX = "QorSLIMbusMV"
# The library's own constants: its interval between looks and the looks of a wait.
CONSTANTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common", "include",
                         "morvane", "constants.h")
# A C parameter's type, as each binding passes it. Paths go as bytes the binding made itself.
C_TYPES = {
    "const char*": {"python": "ctypes.c_char_p", "csharp": "[In] byte[]", "bytes": 4},
    "int": {"python": "ctypes.c_int32", "csharp": "int", "bytes": 4},
}


class HeaderError(Exception):
    pass


def read_headers(header_dir):
    """(codes, texts, default_texts, functions): codes as [(name, value)] in the header's order,
    texts by name, the texts of an unnamed success and failure, and functions as
    [(name, [(c_type, parameter)])]."""
    try:
        with open(os.path.join(header_dir, HEADER), encoding="utf-8") as f:
            header = f.read()
        with open(os.path.join(header_dir, RESULTS_HEADER), encoding="utf-8") as f:
            results = f.read()
    except OSError as error:
        raise HeaderError(f"cannot read the library's headers: {error}") from None
    codes = [(name, int(value)) for name, value in
             re.findall(r"^#define (QOR_MORVANE_[A-Z_]+) \(?(-?[0-9]+)\)?", header, re.M)]
    if not codes:
        raise HeaderError(f"{HEADER} defines no result codes")
    start = results.find(f"{PREFIX}ResultText")
    if start < 0:
        raise HeaderError(f"{RESULTS_HEADER} has no {PREFIX}ResultText")
    body = results[start:]
    texts = dict(re.findall(r'case (QOR_MORVANE_[A-Z_]+): return "([^"]*)";', body))
    for name, _ in codes:
        if name not in texts:
            raise HeaderError(f"{RESULTS_HEADER} has no text for {name}")
    defaults = re.search(r'default: return code > 0 \? "([^"]*)" : "([^"]*)";', body)
    if not defaults:
        raise HeaderError(f"{RESULTS_HEADER} has no default texts")
    functions = []
    for name, parameters in re.findall(
            r"QOR_MORVANE_API int QOR_MORVANE_CALL (" + PREFIX + r"\w+)\(([^)]*)\);", header):
        parameters = " ".join(parameters.split())
        parsed = []
        if parameters != "void":
            for parameter in parameters.split(","):
                match = re.fullmatch(r"(.+?)\s*\b(\w+)", parameter.strip())
                c_type = match and " ".join(match.group(1).replace("*", "* ").split()).replace(" *", "*")
                if not match or c_type not in C_TYPES:
                    raise HeaderError(f"{HEADER}: {name} takes '{parameter.strip()}', which no "
                                      "binding knows how to pass")
                parsed.append((c_type, match.group(2)))
        functions.append((name, parsed))
    if not functions:
        raise HeaderError(f"{HEADER} declares no functions")
    return codes, texts, defaults.groups(), functions


def library_wait_text():
    """How long the library's wait lasts, as its texts say it: "2 s"."""
    try:
        with open(CONSTANTS, encoding="utf-8") as f:
            constants = f.read()
    except OSError as error:
        raise HeaderError(f"cannot read the library's constants: {error}") from None
    interval = re.search(r"kPollInterval\{(\d+)\}", constants)
    looks = re.search(r"kLookLimit = (\d+);", constants)
    if not interval or not looks:
        raise HeaderError("constants.h names no kPollInterval or kLookLimit")
    return f"{int(interval.group(1)) * int(looks.group(1)) / 1000:g} s"


def stack_bytes(parameters):
    # The @N of the decorated name that 32-bit Windows exports for a __stdcall function.
    return sum(C_TYPES[c_type]["bytes"] for c_type, _ in parameters)


def python_tables(codes, texts, defaults, functions):
    lines = [
        "# SPDX-License-Identifier: MIT",
        f"# Made by binding_tables.py from {HEADER} and {RESULTS_HEADER}.",
        "import ctypes",
        "",
        "# The library's named result codes, as its header names them.",
        "RESULT_NAMES = {",
        *(f"    {value}: {name!r}," for name, value in codes),
        "}",
        "",
        "# What each named failure means.",
        "RESULT_TEXTS = {",
        *(f"    {value}: {texts[name]!r}," for name, value in codes if value < 0),
        "}",
        f"UNNAMED_SUCCESS_TEXT = {defaults[0]!r}",
        f"UNNAMED_FAILURE_TEXT = {defaults[1]!r}",
        "",
        "# How long the library waits when every look finds nothing, as its texts say it.",
        f"LIBRARY_WAIT_TEXT = {library_wait_text()!r}",
        "",
        "# Each function: its argument types and their bytes on the stack (the @N of the decorated",
        "# name that 32-bit Windows exports).",
        "FUNCTIONS = {",
    ]
    for name, parameters in functions:
        types = "".join(C_TYPES[c_type]["python"] + ", " for c_type, _ in parameters)
        lines.append(f"    {name!r}: (({types.rstrip(' ')}), {stack_bytes(parameters)}),")
    lines.append("}")
    return "\n".join(lines) + "\n"


def csharp_text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def csharp_tables(codes, texts, defaults, functions):
    def pascal(name):
        return "".join(word.capitalize() for word in name[len("QOR_MORVANE_"):].split("_"))

    constants = "".join(
        f"        /// <summary>{value}, {name}: {texts[name]}.</summary>\n"
        f"        public const int {pascal(name)} = {value};\n" for name, value in codes)
    names = "".join(f'                case {value}: return "{name}";\n' for name, value in codes)
    text_cases = "".join(f'                case {value}: return "{csharp_text(texts[name])}";\n'
                         for name, value in codes)

    def imports(decorated):
        out = []
        for name, parameters in functions:
            entry = f"_{name}@{stack_bytes(parameters)}" if decorated else name
            convention = ", CallingConvention = CallingConvention.StdCall" if decorated else ""
            declared = ", ".join(f"{C_TYPES[c_type]['csharp']} {parameter}"
                                 for c_type, parameter in parameters)
            out.append(f'            [DllImport(LibraryName, EntryPoint = "{entry}", '
                       f"ExactSpelling = true{convention})]\n"
                       f"            internal static extern int {name[len(PREFIX):]}({declared});\n")
        return "".join(out)

    return f"""// SPDX-License-Identifier: MIT
// Made by binding_tables.py from {HEADER} and {RESULTS_HEADER}.
using System.Runtime.InteropServices;

namespace Morvane
{{
    /// <summary>The library's named result codes, with their names and meanings as the C
    /// headers give them. A result of 0 or more is success; below -7 a failure with no
    /// name.</summary>
    public static class ResultCodes
    {{
{constants}
        /// <summary>The name of a code from 0 to -7 ("QOR_MORVANE_COMMAND_BUSY"), or null for
        /// any other code.</summary>
        public static string Name(int code)
        {{
            switch (code)
            {{
{names}                default: return null;
            }}
        }}

        /// <summary>A one-line description of any result code.</summary>
        public static string Text(int code)
        {{
            switch (code)
            {{
{text_cases}                default: return code > 0 ? "{csharp_text(defaults[0])}" : "{csharp_text(defaults[1])}";
            }}
        }}
    }}

    public static partial class NativeMethods
    {{
        // A path goes out as the zero-terminated bytes HostPath made, never through the
        // marshaller's own conversion, which would best-fit a character to another one.
        static class Plain
        {{
{imports(False)}        }}

        // The stdcall decoration: underscore, name, "@" and the bytes of the arguments.
        static class Stdcall32
        {{
{imports(True)}        }}
    }}
}}
"""


WRITERS = {"python": python_tables, "csharp": csharp_tables}


def write(kind, header_dir, out):
    text = WRITERS[kind](*read_headers(header_dir))
    # Rewritten only when it changes, so that nothing built from it is rebuilt for nothing; never
    # left half-written.
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    partial = out + ".partial"
    with open(partial, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(partial, out)


def main(argv):
    if len(argv) != 4 or argv[1] not in WRITERS:
        sys.exit(__doc__)
    try:
        write(argv[1], argv[2], argv[3])
    except HeaderError as error:
        sys.exit(f"binding_tables.py: {error}")


if __name__ == "__main__":
    main(sys.argv)
