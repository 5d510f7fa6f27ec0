# SPDX-License-Identifier: MIT
"""Remote control of the Morvane host application from Python.

A thin binding of the QorSLIMbusMorvane_IF library on ctypes: every method makes one library
call, which blocks until the host has answered (at least two of the library's looks: one finds
the answer, the next the host's busy file gone). A negative result raises MorvaneError; a result
of 0 or more is returned.

    from morvane import Morvane, MorvaneError
    host = Morvane()                      # the installed library, or Morvane("path/to/lib")
    host.open()
    steps = host.load(r"C:\\mva\\Scripts\\testload.lst")

Every call takes timeout=SECONDS and can be interrupted with Ctrl+C; either leaves the host
possibly still at work on the command (see MorvaneTimeout). A relative path is made absolute
against the current directory, as morvanectl does; raw_path=True sends it as typed.

Morvane(trace="calls.jsonl") loads the traced build of the library instead, which appends one
JSON line per call to that file: what it wrote, each look and what it saw, and its result.
"""

import ctypes
import ctypes.util
import math
import numbers
import operator
import os
import sys
import sysconfig
import threading
import time
import warnings

from ._version import __version__

__all__ = ["__version__", "Morvane", "MorvaneError", "MorvaneTimeout", "MorvaneInterrupted", "MorvaneWarning",
           "RESULT_NAMES", "exchange_dir"]

# The result codes, names, texts and the ten functions' prototypes, made from the library's C
# headers when the package is built.
from ._tables import FUNCTIONS as _FUNCTIONS, RESULT_NAMES, RESULT_TEXTS as _RESULT_TEXTS
from ._tables import LIBRARY_WAIT_TEXT as _LIBRARY_WAIT_TEXT
from ._tables import UNNAMED_FAILURE_TEXT as _UNNAMED_FAILURE_TEXT

_WINDOWS = sys.platform == "win32"
_WINDOWS_32BIT = _WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4


# The longest timeout= taken, in seconds: a day, as morvanectl's --timeout.
MAX_TIMEOUT = 86400

# What a call given up on leaves, said by both exceptions that give up.
_LEFT_AT_WORK = ("the host may still carry the command out: the command file stays, and its "
                 "late status is removed by the next call before it sends its own command, or "
                 f"cleared by the next Open (which first waits up to {_LIBRARY_WAIT_TEXT} for the "
                 "busy file to go); "
                 "the next call from this process waits until the library's call has ended")


def exchange_dir():
    """The library's own exchange directory: c:\\mva\\tmp\\ on Windows; elsewhere ~/.mva/tmp/
    of the calling user, the home directory taken from the password database as the library
    takes it, whatever HOME says."""
    if sys.platform == "win32":
        return "c:\\mva\\tmp\\"
    import pwd
    return os.path.join(pwd.getpwuid(os.getuid()).pw_dir, ".mva", "tmp") + os.sep


class MorvaneWarning(UserWarning):
    """A result that may not be what it seems: an Open begun while a host's busy file stood."""


class MorvaneTimeout(TimeoutError):
    """A call that had no result within its timeout. The library's call goes on in the
    background until the host answers or the library gives up."""

    def __init__(self, function, timeout):
        self.function = function
        self.timeout = timeout
        super().__init__(f"{function} got no result within {timeout:g} s; {_LEFT_AT_WORK}")


class MorvaneInterrupted(KeyboardInterrupt):
    """Ctrl+C (SIGINT) during a call: raised at once, while the library's call goes on."""

    def __init__(self, function):
        self.function = function
        super().__init__(f"{function} was interrupted; {_LEFT_AT_WORK}")


class MorvaneError(Exception):
    """A call returned a negative result code."""

    def __init__(self, function, code):
        self.function = function
        self.code = code
        self.name = RESULT_NAMES.get(code)
        text = _RESULT_TEXTS.get(code, _UNNAMED_FAILURE_TEXT)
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
                     pointer_size=ctypes.sizeof(ctypes.c_void_p), find_library=ctypes.util.find_library):
    """The library to load, by its full path where it can be told: on Windows the DLL bundled in
    this package (a wheel's), else the DLL of the release archive that this plain package folder
    came in (python\\morvane\\ beside bin\\), else one on the PATH. Since Python 3.8 ctypes
    searches no PATH for a bare name, so the PATH is searched here. Elsewhere the library that
    `cmake --install` put beside this package (PREFIX/lib/python3.X/dist-packages/morvane/ and
    PREFIX/lib/), which a prefix outside the loader's search needs, else the installed shared
    library."""
    if not windows:
        beside = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(package_dir))),
                              _SO_NAME)
        if os.path.isfile(beside):
            return beside
        return find_library("QorSLIMbusMorvane_IF") or _SO_NAME
    wanted = "win_amd64" if pointer_size == 8 else "win32"
    archive = "win64" if pointer_size == 8 else "win32"
    candidates = (
        (os.path.join(package_dir, _DLL_NAME), f"install the morvane wheel for {wanted}"),
        (os.path.join(os.path.dirname(os.path.dirname(package_dir)), "bin", _DLL_NAME),
         f"use the python\\morvane\\ folder of the {archive} archive"),
    )
    for path, remedy in candidates:
        if os.path.isfile(path):
            if _pe_machine(path) != _PE_MACHINES.get(pointer_size):
                raise OSError(f"{path} is not a DLL for this {pointer_size * 8}-bit Python: "
                              f"{remedy}")
            return path
    return find_library(_DLL_NAME) or _DLL_NAME


_TRACE_VARIABLE = "MORVANE_TRACE"
_SO_NAME = "libQorSLIMbusMorvane_IF.so.1"


def _traced_library(windows=_WINDOWS, package_dir=os.path.dirname(os.path.abspath(__file__)),
                    pointer_size=ctypes.sizeof(ctypes.c_void_p),
                    multiarch=sysconfig.get_config_var("MULTIARCH")):
    """The traced build of the library, by its full path, where each kind of install puts it:
    on Windows in this package's traced\\ folder (a wheel's), else in the traced\\ folder beside
    bin\\ of the release archive this package came in; elsewhere in morvane/traced/ of the
    library directory (Debian's morvane-tools: /usr/lib/<multiarch>/morvane/traced/), found
    beside this package's own install or in the system's. OSError, naming where it looked, when
    there is none."""
    if windows:
        wanted = "win_amd64" if pointer_size == 8 else "win32"
        archive = "win64" if pointer_size == 8 else "win32"
        candidates = [
            (os.path.join(package_dir, "traced", _DLL_NAME), f"the morvane wheel for {wanted}"),
            (os.path.join(os.path.dirname(os.path.dirname(package_dir)), "traced", _DLL_NAME),
             f"the traced\\ folder of the {archive} archive"),
        ]
    else:
        # <libdir>/python3[.X]/dist-packages/morvane/ of an installed tree lies beside <libdir>/morvane/.
        libdirs = [os.path.dirname(os.path.dirname(os.path.dirname(package_dir)))]
        libdirs += [os.path.join(prefix, "lib", multiarch) for prefix in ("/usr", "/usr/local")
                    if multiarch]
        libdirs += ["/usr/lib", "/usr/local/lib"]
        candidates = [(os.path.join(directory, "morvane", "traced", _SO_NAME), "morvane-tools")
                      for directory in libdirs]
    for path, remedy in candidates:
        if os.path.isfile(path):
            if windows and _pe_machine(path) != _PE_MACHINES.get(pointer_size):
                raise OSError(f"{path} is not a DLL for this {pointer_size * 8}-bit Python: use "
                              f"{remedy}")
            return path
    looked = ", ".join(dict.fromkeys(path for path, _ in candidates))
    where = ("the morvane wheel, or the traced\\ folder of the release archive" if windows
             else "the package morvane-tools, or a build's traced/ folder as library=")
    raise OSError(f"no traced build of the library: looked for {looked}; it comes with {where}")


def _has_drive_letter(path):
    return len(path) >= 2 and path[1:2] in (":", b":") and path[:1].isalpha() and path[:1].isascii()


def _host_path(path, working_dir, windows):
    """`path` as morvanectl sends it: a relative path made absolute against `working_dir` (both
    str or both bytes); one with a drive letter, a leading separator or nothing stays."""
    def same_kind(text):
        return text if isinstance(path, str) else text.encode()

    slash, backslash, dot = same_kind("/"), same_kind("\\"), same_kind(".")
    separators = (slash, backslash) if windows else (slash,)

    def without_dots(rest):
        while len(rest) >= 2 and rest[:1] == dot and rest[1:2] in separators:
            rest = rest[2:]
        return rest

    def joined(directory, rest, separator):
        if directory and directory[-1:] not in separators:
            directory += separator
        return directory + without_dots(rest)

    if not path:
        return path
    if not windows:
        if path[:1] in (slash, backslash) or _has_drive_letter(path):
            return path
        return joined(working_dir, path, slash)
    if path[:1] in separators:
        if path[1:2] in separators:
            return path  # \\server\share
        return working_dir[:2] + path if _has_drive_letter(working_dir) else path
    if _has_drive_letter(path):
        if path[2:3] in separators:
            return path
        own = _has_drive_letter(working_dir) and path[:1].lower() == working_dir[:1].lower()
        return (joined(working_dir, path[2:], backslash) if own
                else path[:2] + backslash + without_dots(path[2:]))
    return joined(working_dir, path, backslash)


def _encode(path, raw_path=False):
    """A path as the library takes it: 8-bit text in the system's code page, made absolute as
    morvanectl makes it unless `raw_path`. A path the C string cannot carry whole is refused
    before anything is sent."""
    path = os.fspath(path)  # TypeError for anything that is not a path
    # Only a relative path needs the working directory, which may have been removed.
    any_directory = "C:\\" if _WINDOWS else "/"
    any_directory = any_directory if isinstance(path, str) else any_directory.encode()
    if not raw_path and path and _host_path(path, any_directory, _WINDOWS) != path:
        try:
            here = os.getcwd() if isinstance(path, str) else os.getcwdb()
        except OSError as error:
            raise FileNotFoundError(f"cannot tell the current directory to make {path!r} "
                                    f"absolute ({error.strerror}); give an absolute path, or "
                                    f"raw_path=True") from None
        path = _host_path(path, here, _WINDOWS)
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
    # An integer of any kind (numpy's included), but not a truth value of any kind: numpy's
    # bool_ is no bool, yet no Integral either.
    if isinstance(address, bool) or not isinstance(address, numbers.Integral):
        raise TypeError(f"a logical address must be an integer, not {type(address).__name__}")
    value = operator.index(address)
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise OverflowError(f"logical address {value} is outside the signed 32-bit range "
                            f"{_INT32_MIN} to {_INT32_MAX}")
    return value


def _timeout_seconds(timeout):
    if timeout is None:
        return None
    return _seconds(timeout, "timeout")


def _seconds(value, what):
    """A number of seconds above 0 and at most MAX_TIMEOUT, of any real kind but a truth value."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number of seconds, not {type(value).__name__}")
    try:
        seconds = float(value)
    except OverflowError:
        seconds = math.inf  # an int too large for a float is past any limit
    if not (math.isfinite(seconds) and 0 < seconds <= MAX_TIMEOUT):
        raise ValueError(f"{what} must be above 0 and at most {MAX_TIMEOUT} seconds, "
                         f"got {value!r}")
    return seconds


class Morvane:
    """The ten functions of QorSLIMbusMorvane_IF. Calls from several threads take turns inside
    the library, in the order they were made.

    library: the shared library (default: the installed one; on Windows the DLL bundled here).
    exchange_dir: the library's exchange directory, which open() looks at (default: the
    installed library's own, exchange_dir()).
    trace: a file for the library's trace (str, bytes or path-like). The traced build of the
    library is loaded (or `library`, which must then be a traced build) and MORVANE_TRACE is set
    to the file's absolute path in os.environ: for the whole process, so that every traced
    library in it, and every program it starts, appends its calls' lines there too.
    """

    def __init__(self, library=None, exchange_dir=None, trace=None):
        if trace is not None:
            trace = os.path.abspath(os.fsdecode(os.fspath(trace)))
            path = os.fspath(library) if library is not None else _traced_library()
        else:
            path = os.fspath(library) if library is not None else _default_library()
        loader = ctypes.WinDLL if _WINDOWS else ctypes.CDLL  # stdcall on Windows
        self._library = loader(path)
        if trace is not None:
            os.environ[_TRACE_VARIABLE] = trace
        self.trace = trace
        self._exchange_dir = os.fsdecode(exchange_dir) if exchange_dir is not None else None
        self._functions = {}
        for name, (argtypes, stack_bytes) in _FUNCTIONS.items():
            exported = f"_{name}@{stack_bytes}" if _WINDOWS_32BIT else name
            function = getattr(self._library, exported)
            function.argtypes = list(argtypes)
            function.restype = ctypes.c_int32
            self._functions[name] = function

    def _call(self, name, *args, timeout=None):
        """The call on a thread of its own, waited for here in short steps, so that Ctrl+C and
        the timeout end the wait at once; the library's call itself cannot be interrupted."""
        limit = _timeout_seconds(timeout)
        function = self._functions[name]
        outcome = {}
        done = threading.Event()

        def run():
            try:
                outcome["code"] = function(*args)
            finally:
                done.set()

        threading.Thread(target=run, name=f"morvane {name}", daemon=True).start()
        deadline = None if limit is None else time.monotonic() + limit
        try:
            while not done.wait(0.05 if deadline is None
                                else max(0.0, min(0.05, deadline - time.monotonic()))):
                if deadline is not None and time.monotonic() >= deadline:
                    raise MorvaneTimeout(name, limit)
        except KeyboardInterrupt:
            raise MorvaneInterrupted(name) from None
        code = outcome["code"]
        if code < 0:
            raise MorvaneError(name, code)
        return code

    def open(self, timeout=None):
        """Open clears what an earlier exchange left; a host still at work on that exchange after
        Open's wait for its busy file to go (the library's whole wait) may write its late answer
        after Open's command, which then comes back as Open's. A MorvaneWarning says when a busy
        file stood there as Open began."""
        directory = self._exchange_dir if self._exchange_dir is not None else exchange_dir()
        busy = os.path.lexists(os.path.join(directory, "__MV_busy.txt"))
        try:
            return self._call("QorSLIMbusMVOpen", timeout=timeout)
        finally:
            if busy:
                warnings.warn(MorvaneWarning(
                    f"a busy file stood in {directory} as Open began: a host may still have "
                    f"been at work on an earlier command, and its late answer may have come as "
                    f"Open's"), stacklevel=2)

    def close(self, timeout=None):
        return self._call("QorSLIMbusMVClose", timeout=timeout)

    def sw_version(self, timeout=None):
        """The host's version as (major, minor, patch)."""
        packed = self._call("QorSLIMbusMVGetSWVersion", timeout=timeout)
        return ((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF)

    def dll_version(self):
        """The library's version as (major, minor); needs no host, and answers at once."""
        packed = self._functions["QorSLIMbusMVGetDLLVersion"]()
        return (packed // 256, packed % 256)

    def load(self, path, timeout=None, raw_path=False):
        return self._call("QorSLIMbusMVFileLoad", _encode(path, raw_path), timeout=timeout)

    def save(self, path, timeout=None, raw_path=False):
        return self._call("QorSLIMbusMVFileSave", _encode(path, raw_path), timeout=timeout)

    def append(self, path, timeout=None, raw_path=False):
        return self._call("QorSLIMbusMVFileAppend", _encode(path, raw_path), timeout=timeout)

    def csv_import(self, path, address, timeout=None, raw_path=False):
        return self._call("QorSLIMbusMVFileCSVImport", _encode(path, raw_path),
                          _address(address), timeout=timeout)

    def xml_export(self, path, timeout=None, raw_path=False):
        return self._call("QorSLIMbusMVFileXMLExport", _encode(path, raw_path), timeout=timeout)

    def clear_all(self, timeout=None):
        return self._call("QorSLIMbusMVFileClearAll", timeout=timeout)
