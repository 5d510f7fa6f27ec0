#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Assembles the NuGet package Morvane.<version>.nupkg from its parts: a NuGet package is a zip
with a .nuspec and the Open Packaging Conventions' two index files.

    make-nupkg.py VERSION NEWS.md Morvane.dll Morvane.xml X86_DLL X64_DLL Morvane.targets
                  LICENSE NOTICES README.md OUT_DIR

README.md (the .NET guide) is the package's readme. MORVANE_PROJECT_URL, when set, is the
project's page and repository, which a package index shows; unset, both are left out.

The entries are in a fixed order with the time of SOURCE_DATE_EPOCH (else 1980-01-01), so the
same inputs give the same bytes.
"""

import hashlib
import os
import sys
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "scripts"))
from news import zip_date_time  # noqa: E402 - the one zip time

DESCRIPTION = ("Remote control of the Morvane host application, an editor of SLIMbus scripts, "
               "from .NET: MorvaneHost calls the ten functions of the QorSLIMbusMorvane_IF "
               "library, and throws MorvaneException with the code, its name and its meaning "
               "for a negative result. Holds the library for 32-bit and 64-bit Windows.")
AUTHORS = "the Morvane remote-control interface authors"
FRAMEWORK = "net45"


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import news as release_news  # noqa: E402 - NEWS.md's one reader


def release_notes(news, version):
    """The items of NEWS.md's entry for `version`, one "- " line each."""
    for entry_version, _, items in release_news.entries(news):
        if entry_version == version:
            return "\n".join(f"- {item}" for item in items)
    sys.exit(f"make-nupkg.py: NEWS.md has no entry for {version}")


def project_fields():
    url = os.environ.get("MORVANE_PROJECT_URL", "").strip()
    if not url:
        return ""
    if not url.startswith("https://"):
        sys.exit(f"make-nupkg.py: MORVANE_PROJECT_URL must be an https:// address, not {url!r}")
    attribute = escape(url, {'"': "&quot;"})
    return (f"\n    <projectUrl>{escape(url)}</projectUrl>"
            f'\n    <repository type="git" url="{attribute}" />')


def nuspec(version, notes):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>Morvane</id>
    <version>{version}</version>
    <title>Morvane remote control</title>
    <authors>{AUTHORS}</authors>
    <owners>{AUTHORS}</owners>
    <license type="expression">MIT</license>
    <licenseUrl>https://licenses.nuget.org/MIT</licenseUrl>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
    <description>{escape(DESCRIPTION)}</description>
    <readme>README.md</readme>{project_fields()}
    <releaseNotes>{escape(notes)}</releaseNotes>
    <copyright>Copyright (c) {AUTHORS}</copyright>
    <tags>Morvane SLIMbus QorSLIMbusMorvane_IF</tags>
    <dependencies>
      <group targetFramework=".NETFramework4.5" />
    </dependencies>
  </metadata>
</package>
"""


def main(arguments):
    if len(arguments) != 11:
        sys.exit(__doc__)
    (version, news, assembly, documentation, x86_dll, x64_dll, targets, licence, notices, readme,
     out_dir) = arguments
    with open(news, encoding="utf-8") as text:
        notes = release_notes(text.read(), version)
    manifest = nuspec(version, notes).encode()
    core = hashlib.sha256(manifest).hexdigest()[:32]
    core_path = f"package/services/metadata/core-properties/{core}.psmdcp"
    properties = f"""<?xml version="1.0" encoding="utf-8"?>
<coreProperties xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns="http://schemas.openxmlformats.org/package/2006/metadata/core-properties">
  <dc:creator>{AUTHORS}</dc:creator>
  <dc:description>{escape(DESCRIPTION)}</dc:description>
  <dc:identifier>Morvane</dc:identifier>
  <version>{version}</version>
  <keywords>Morvane SLIMbus QorSLIMbusMorvane_IF</keywords>
  <lastModifiedBy>make-nupkg.py</lastModifiedBy>
</coreProperties>
""".encode()
    rels = f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/Morvane.nuspec" Id="Rmanifest" />
  <Relationship Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/{core_path}" Id="Rcore" />
</Relationships>
""".encode()

    def read(path):
        with open(path, "rb") as source:
            return source.read()

    def windows_text(path):
        return read(path).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")

    entries = [
        ("_rels/.rels", rels),
        ("Morvane.nuspec", manifest),
        (f"lib/{FRAMEWORK}/Morvane.dll", read(assembly)),
        (f"lib/{FRAMEWORK}/Morvane.xml", read(documentation)),
        ("runtimes/win-x86/native/QorSLIMbusMorvane_IF.dll", read(x86_dll)),
        ("runtimes/win-x64/native/QorSLIMbusMorvane_IF.dll", read(x64_dll)),
        (f"build/{FRAMEWORK}/Morvane.targets", read(targets)),
        ("LICENSE.txt", windows_text(licence)),
        ("THIRD-PARTY-NOTICES.txt", windows_text(notices)),
        ("README.md", read(readme)),
        (core_path, properties),
    ]
    extensions = sorted({name.rsplit(".", 1)[-1] for name, _ in entries if "." in name.rsplit("/", 1)[-1]})
    types = "".join(
        f'<Default Extension="{extension}" ContentType="'
        + ("application/vnd.openxmlformats-package.relationships+xml" if extension == "rels" else
           "application/vnd.openxmlformats-package.core-properties+xml" if extension == "psmdcp"
           else "application/octet") + '" />'
        for extension in extensions)
    entries.append(("[Content_Types].xml",
                    ('<?xml version="1.0" encoding="utf-8"?>\n<Types xmlns="http://schemas.'
                     'openxmlformats.org/package/2006/content-types">' + types + "</Types>\n").encode()))

    stamp = zip_date_time()
    path = os.path.join(out_dir, f"Morvane.{version}.nupkg")
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w") as package:
        for name, data in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            package.writestr(info, data)
    os.replace(partial, path)
    print(path)


if __name__ == "__main__":
    main(sys.argv[1:])
