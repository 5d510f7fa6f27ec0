# SPDX-License-Identifier: MIT
# The package's result codes and function prototypes (morvane/_tables.py) are made from the
# library's C headers as it is built, so that they are the headers' own. From a checkout the
# headers are beside this folder; a source distribution carries the made file instead.
import importlib.util
import os

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
HEADERS = os.path.join(HERE, os.pardir, "interface", "include")
GENERATOR = os.path.join(HERE, os.pardir, "scripts", "binding_tables.py")
SHIPPED = os.path.join(HERE, "morvane", "_tables.py")


class BuildWithTables(build_py):
    def run(self):
        super().run()
        out = os.path.join(self.build_lib, "morvane", "_tables.py")
        if os.path.isfile(GENERATOR):
            found = importlib.util.spec_from_file_location("binding_tables", GENERATOR)
            tables = importlib.util.module_from_spec(found)
            found.loader.exec_module(tables)
            try:
                tables.write("python", HEADERS, out)
            except tables.HeaderError as error:
                raise SystemExit(f"morvane: {error}") from None
        elif not os.path.isfile(SHIPPED):
            raise SystemExit("morvane: neither the library's headers (../interface/include) nor "
                             "a made morvane/_tables.py: build from a checkout or a source "
                             "distribution")


setup(cmdclass={"build_py": BuildWithTables})
