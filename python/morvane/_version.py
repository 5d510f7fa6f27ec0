# SPDX-License-Identifier: MIT
# The project's one version: CMake reads it for the library, the programs and every package.
__version__ = "1.0.0"
