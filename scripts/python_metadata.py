#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The core metadata of every Python artifact, from python/pyproject.toml and its readme:

    python_metadata.py PYPROJECT VERSION OUT [LICENSE_FILE...]

The wheels, the Debian package's installed metadata and the sdist (built by setuptools from the
same pyproject.toml) all say the same. MORVANE_PROJECT_URL, when set, is the project's page.
"""

import os
import sys
import tomllib


def metadata(pyproject, version, licence_files=()):
    with open(pyproject, "rb") as source:
        project = tomllib.load(source)["project"]
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {version}",
        f"Summary: {project['description']}",
    ]
    for author in project.get("authors", []):
        lines.append(f"Author: {author['name']}")
    lines.append(f"License: {project['license']['text']}")
    url = os.environ.get("MORVANE_PROJECT_URL", "").strip()
    if url:
        lines.append(f"Project-URL: Homepage, {url}")
    lines += [f"Classifier: {classifier}" for classifier in project.get("classifiers", [])]
    lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"License-File: {name}" for name in licence_files]
    lines.append("Description-Content-Type: text/markdown")
    readme = os.path.join(os.path.dirname(pyproject), project["readme"])
    with open(readme, encoding="utf-8") as text:
        description = text.read()
    return "\n".join(lines) + "\n\n" + description


def main(arguments):
    if len(arguments) < 3:
        sys.exit(__doc__)
    pyproject, version, out = arguments[:3]
    text = metadata(pyproject, version, arguments[3:])
    partial = out + ".part"
    with open(partial, "w", encoding="utf-8", newline="\n") as target:
        target.write(text)
    os.replace(partial, out)


if __name__ == "__main__":
    main(sys.argv[1:])
