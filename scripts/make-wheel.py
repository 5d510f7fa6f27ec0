#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the Windows wheel of the morvane package, with its DLL bundled beside the modules:
    make-wheel.py PLATFORM VERSION DLL OUT_DIR LICENSE NOTICES [--traced TRACED_DLL] MODULE...
The MODULEs are the package's files as built (its tables made), named one by one: a module the
source no longer has is in no wheel, though an earlier build left it beside them. LICENSE and
NOTICES (the third-party code the DLL contains) go into its .dist-info; the traced build of the
DLL, when given, goes into morvane/traced/.
PLATFORM is win32 or win_amd64. Standard library only: a wheel is a zip file with a
.dist-info folder (PEP 427), so nothing needs to be fetched to make one."""
import base64
import hashlib
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import python_metadata  # noqa: E402 - the one metadata writer
from news import zip_date_time  # noqa: E402 - the one zip time


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main(platform, version, dll, out_dir, licence, notices, traced_dll, modules):
    if platform not in ("win32", "win_amd64"):
        sys.exit(f"make-wheel.py: unknown platform {platform}")
    files = {}
    for path in sorted(modules, key=os.path.basename):
        with open(path, "rb") as source:
            files[f"morvane/{os.path.basename(path)}"] = source.read()
    with open(dll, "rb") as library:
        files["morvane/QorSLIMbusMorvane_IF.dll"] = library.read()
    if traced_dll is not None:
        with open(traced_dll, "rb") as library:
            files["morvane/traced/QorSLIMbusMorvane_IF.dll"] = library.read()
    info = f"morvane-{version}.dist-info"
    for path, name in ((licence, "LICENSE"), (notices, "THIRD-PARTY-NOTICES.txt")):
        with open(path, "rb") as text:
            files[f"{info}/{name}"] = text.read()
    # The modules are the package as built (its tables made); its metadata is the checkout's.
    pyproject = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "python",
                             "pyproject.toml")
    files[f"{info}/METADATA"] = python_metadata.metadata(
        pyproject, version, ["LICENSE", "THIRD-PARTY-NOTICES.txt"]).encode()
    files[f"{info}/WHEEL"] = (
        "Wheel-Version: 1.0\n"
        "Generator: morvane make-wheel.py\n"
        "Root-Is-Purelib: false\n"
        f"Tag: py3-none-{platform}\n").encode()
    record = [record_line(name, data) for name, data in files.items()]
    record.append(f"{info}/RECORD,,")
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()

    # The source's one time (SOURCE_DATE_EPOCH, which the build sets from NEWS.md).
    stamp = zip_date_time()
    wheel = os.path.join(out_dir, f"morvane-{version}-py3-none-{platform}.whl")
    partial = wheel + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    os.replace(partial, wheel)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    traced = None
    if arguments[6:7] == ["--traced"]:
        traced = arguments[7] if len(arguments) > 7 else sys.exit(__doc__)
        del arguments[6:8]
    if len(arguments) < 7:
        sys.exit(__doc__)
    main(*arguments[:6], traced, arguments[6:])
