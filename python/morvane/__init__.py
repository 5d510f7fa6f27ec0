"""Remote control of the Morvane host application from Python.

A thin binding of the QorSLIMbusMorvane_IF library on ctypes: every method makes one library
call, which blocks until the host has answered (at least 400 ms). A negative result raises
MorvaneError; a result of 0 or more is returned.

    from morvane import Morvane, MorvaneError
    host = Morvane()                      # the installed library, or Morvane("path/to/lib")
    host.open()
    steps = host.load(r"C:\\mva\\Scripts\\testload.lst")
"""

import ctypes
import ctypes.util
import operator
import os
import sys

__all__ = ["Morvane", "MorvaneError", "RESULT_NAMES"]

# The library's named result codes, as its header names them.
RESULT_NAMES = {
    0: "QOR_MORVANE_OK",
    -1: "QOR_MORVANE_NOT_FOUND",
    -2: "QOR_MORVANE_ACTION_NOT_ALLOWED",
    -3: "QOR_MORVANE_FILE_WRITE_ERROR",
    -4: "QOR_MORVANE_FILE_READ_ERROR",
    -5: "QOR_MORVANE_XML_TRANSLATION_ERROR",
    -6: "QOR_MORVANE_COMMAND_BUSY",
    -7: "QOR_MORVANE_INVALID_VALUE",
}

_RESULT_TEXTS = {
    -1: "the host did not find the file or item",
    -2: "the host does not allow this now",
    -3: "the command could not be written",
    -4: "no answer from the host in time",
    -5: "the host could not translate the XML",
    -6: "the host is busy",
    -7: "a value was refused as invalid",
}

# Each function: its name, its argument types and their bytes on the stack (the @N of the
# decorated name that 32-bit Windows exports).
_FUNCTIONS = {
    "QorSLIMbusMVOpen": ((), 0),
    "QorSLIMbusMVClose": ((), 0),
    "QorSLIMbusMVGetSWVersion": ((), 0),
    "QorSLIMbusMVGetDLLVersion": ((), 0),
    "QorSLIMbusMVFileLoad": ((ctypes.c_char_p,), 4),
    "QorSLIMbusMVFileSave": ((ctypes.c_char_p,), 4),
    "QorSLIMbusMVFileAppend": ((ctypes.c_char_p,), 4),
    "QorSLIMbusMVFileCSVImport": ((ctypes.c_char_p, ctypes.c_int32), 8),
    "QorSLIMbusMVFileXMLExport": ((ctypes.c_char_p,), 4),
    "QorSLIMbusMVFileClearAll": ((), 0),
}

_WINDOWS = sys.platform == "win32"
_WINDOWS_32BIT = _WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4


class MorvaneError(Exception):
    """A call returned a negative result code."""

    def __init__(self, function, code):
        self.function = function
        self.code = code
        self.name = RESULT_NAMES.get(code)
        text = _RESULT_TEXTS.get(code, "an unnamed failure from the host")
        super().__init__(f"{function} failed with {code} {self.name or ''} ({text})".replace("  ", " "))


_DLL_NAME = "QorSLIMbusMorvane_IF.dll"
# The machine field of a PE file's header, by the pointer size of the Python that can load it.
_PE_MACHINES = {4: 0x014C, 8: 0x8664}


def _pe_machine(path):
    """The machine a Windows DLL is built for (0x014C for x86, 0x8664 for x64), or None."""
    try:
        with open(path, "rb") as dll:
            header = dll.read(4096)
    except OSError:
        return None
    if header[:2] != b"MZ" or len(header) < 0x40:
        return None
    offset = int.from_bytes(header[0x3C:0x40], "little")
    if header[offset:offset + 4] != b"PE\0\0" or len(header) < offset + 6:
        return None
    return int.from_bytes(header[offset + 4:offset + 6], "little")


def _default_library(windows=_WINDOWS, package_dir=os.path.dirname(os.path.abspath(__file__)),
                     pointer_size=ctypes.sizeof(ctypes.c_void_p)):
    """The library to load: on Windows the DLL bundled in this package (a wheel's), before any
    on the search path; elsewhere the installed shared library."""
    if not windows:
        return ctypes.util.find_library("QorSLIMbusMorvane_IF") or "libQorSLIMbusMorvane_IF.so.1"
    bundled = os.path.join(package_dir, _DLL_NAME)
    if not os.path.isfile(bundled):
        return _DLL_NAME
    if _pe_machine(bundled) != _PE_MACHINES.get(pointer_size):
        wanted = "win_amd64" if pointer_size == 8 else "win32"
        raise OSError(f"{bundled} is not a DLL for this {pointer_size * 8}-bit Python: install "
                      f"the morvane wheel for {wanted}")
    return bundled


def _encode(path):
    """A path as the library takes it: 8-bit text in the system's code page. A path the C
    string cannot carry whole is refused before anything is sent."""
    path = os.fspath(path)  # TypeError for anything that is not a path
    if isinstance(path, str):
        # "strict": a character the code page lacks must not become another file's name.
        path = path.encode("mbcs", "strict") if _WINDOWS else os.fsencode(path)
    if b"\0" in path:
        raise ValueError("a path must not contain a NUL character: the library would see only "
                         "the part before it")
    return path


_INT32_MIN, _INT32_MAX = -2**31, 2**31 - 1


def _address(address):
    """A logical address as the library takes it: a signed 32-bit integer, never rounded."""
    value = operator.index(address)  # TypeError for 12.9, "12" and the like
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise OverflowError(f"logical address {value} is outside the signed 32-bit range "
                            f"{_INT32_MIN} to {_INT32_MAX}")
    return value


class Morvane:
    """The ten functions of QorSLIMbusMorvane_IF. Calls from several threads take turns inside
    the library, in the order they were made."""

    def __init__(self, library=None):
        path = os.fspath(library) if library is not None else _default_library()
        loader = ctypes.WinDLL if _WINDOWS else ctypes.CDLL  # stdcall on Windows
        self._library = loader(path)
        self._functions = {}
        for name, (argtypes, stack_bytes) in _FUNCTIONS.items():
            exported = f"_{name}@{stack_bytes}" if _WINDOWS_32BIT else name
            function = getattr(self._library, exported)
            function.argtypes = list(argtypes)
            function.restype = ctypes.c_int32
            self._functions[name] = function

    def _call(self, name, *args):
        code = self._functions[name](*args)
        if code < 0:
            raise MorvaneError(name, code)
        return code

    def open(self):
        return self._call("QorSLIMbusMVOpen")

    def close(self):
        return self._call("QorSLIMbusMVClose")

    def sw_version(self):
        """The host's version as (major, minor, patch)."""
        packed = self._call("QorSLIMbusMVGetSWVersion")
        return ((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF)

    def dll_version(self):
        """The library's version as (major, minor); needs no host."""
        packed = self._call("QorSLIMbusMVGetDLLVersion")
        return (packed // 256, packed % 256)

    def load(self, path):
        return self._call("QorSLIMbusMVFileLoad", _encode(path))

    def save(self, path):
        return self._call("QorSLIMbusMVFileSave", _encode(path))

    def append(self, path):
        return self._call("QorSLIMbusMVFileAppend", _encode(path))

    def csv_import(self, path, address):
        return self._call("QorSLIMbusMVFileCSVImport", _encode(path), _address(address))

    def xml_export(self, path):
        return self._call("QorSLIMbusMVFileXMLExport", _encode(path))

    def clear_all(self):
        return self._call("QorSLIMbusMVFileClearAll")
