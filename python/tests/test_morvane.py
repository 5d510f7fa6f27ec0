# SPDX-License-Identifier: MIT
"""The Python binding against the stand-in host, through the library build whose exchange
directory is the test one (MORVANE_LIBRARY, MORVANE_TEST_EXCHANGE_DIR)."""

import os
import pathlib
import re
import threading

import pytest

import morvane
from morvane import Morvane, MorvaneError
from morvane.testing import StandInHost, StandInHostError
from waiting import EVENT_BUDGET, wait_for

SCRIPTS = "C:\\mva\\Scripts\\"


@pytest.fixture
def library():
    return Morvane(os.environ["MORVANE_LIBRARY"])


def test_names_match_the_c_header():
    header = pathlib.Path(os.environ["MORVANE_HEADER"]).read_text()
    defined = {int(value): name for name, value in
               re.findall(r"#define (QOR_MORVANE_\w+) \(?(-?\d+)\)?", header)}
    assert defined == morvane.RESULT_NAMES


def test_dll_version_needs_no_host(library):
    assert library.dll_version() == (1, 0)


def test_every_method_against_the_stand_in_host(library, morvane_host, tmp_path):
    with pytest.raises(MorvaneError) as refused:
        library.load(SCRIPTS + "testload.lst")
    assert (refused.value.code, refused.value.name) == (-2, "QOR_MORVANE_ACTION_NOT_ALLOWED")
    assert "QorSLIMbusMVFileLoad" in str(refused.value)

    assert library.open() == 0
    assert library.sw_version() == (1, 2, 3)
    assert library.load(SCRIPTS + "testload.lst") == 4                 # str
    assert library.append((SCRIPTS + "testappend.lst").encode()) == 6  # bytes
    assert library.csv_import(pathlib.PureWindowsPath(SCRIPTS + "testcsv.csv"), 12) == 9
    assert library.xml_export(tmp_path / "out.xml") == 9              # path-like
    assert library.save(tmp_path / "out.lst") == 9
    assert (tmp_path / "out.xml").exists()
    assert library.clear_all() == 0
    with pytest.raises(MorvaneError) as missing:
        library.load(tmp_path / "missing.lst")
    assert (missing.value.code, missing.value.name) == (-1, "QOR_MORVANE_NOT_FOUND")
    assert library.close() == 0


def test_calls_from_several_threads_take_turns(library, morvane_host):
    results = []
    threads = [threading.Thread(target=lambda: results.append(library.sw_version()))
               for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [(1, 2, 3)] * 4


def test_an_unnamed_code_has_no_name(library, tmp_path):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    os.makedirs(directory, exist_ok=True)
    with StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                     drive_root=tmp_path, faults=["--force-code", "-9"]):
        with pytest.raises(MorvaneError) as failed:
            library.close()
    assert (failed.value.code, failed.value.name) == (-9, None)
    assert "unnamed failure" in str(failed.value)


def test_the_host_stops_cleanly_without_a_busy_file(tmp_path):
    directory = tmp_path / "exchange"
    directory.mkdir()
    host = StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path, faults=["--busy-forever"]).start()
    (directory / "__MV_cmd.txt").write_text("Open,001")
    assert wait_for((directory / "__MV_busy.txt").exists)
    log = host.stop()
    assert "serving" in log and "stopped" in log
    assert not (directory / "__MV_busy.txt").exists()


def _host(tmp_path, **options):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    os.makedirs(directory, exist_ok=True)
    return StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path, **options)


def test_a_rule_for_one_command_changes_exactly_one_answer(library, tmp_path):
    with _host(tmp_path, scenario="# the first Open is refused\nOpen times=1 result=-2\n"):
        with pytest.raises(MorvaneError) as refused:
            library.open()
        assert refused.value.code == -2
        assert library.open() == 0
        assert library.open() == 0


def test_a_rule_added_through_the_control_channel_changes_the_next_answer(library, tmp_path):
    with _host(tmp_path, control=True, log_format="json") as host:
        assert library.open() == 0
        assert library.load(SCRIPTS + "testload.lst") == 4
        host.add_rule("FileLoad times=1 result=-1")
        with pytest.raises(MorvaneError) as failed:
            library.load(SCRIPTS + "testload.lst")
        assert failed.value.code == -1
        # The session and the script survived: no restart.
        assert library.append(SCRIPTS + "testappend.lst") == 6
    commands = [entry for entry in host.json_log() if "command" in entry]
    assert [entry["command"] for entry in commands] == [
        "Open,001", "FileLoad,004,C:\\mva\\Scripts\\testload.lst",
        "FileLoad,004,C:\\mva\\Scripts\\testload.lst", "FileAppend,006,C:\\mva\\Scripts\\testappend.lst"]
    assert [entry["result"] for entry in commands] == [0, 4, -1, 6]
    assert [entry["rule"] for entry in commands] == [None, None, "FileLoad times=1 result=-1", None]
    assert all(isinstance(entry["duration_ms"], int) and entry["time"] for entry in commands)
    assert commands[1]["message"] == "loaded 4 steps, script has 4 steps"


def test_error_texts_match_the_c_header():
    header = pathlib.Path(os.environ["MORVANE_HEADER"]).with_name(
        "QorSLIMbusMorvane_IF_results.h").read_text()
    body = header[header.index("QorSLIMbusMVResultText"):]
    texts = dict(re.findall(r'case (QOR_MORVANE_\w+): return "([^"]*)";', body))
    codes = {name: code for code, name in morvane.RESULT_NAMES.items()}
    assert {codes[name]: text for name, text in texts.items() if codes[name] < 0} == \
        morvane._RESULT_TEXTS
    assert len(morvane._RESULT_TEXTS) == 7


# Values the C call cannot carry are refused before anything is sent: no host runs here, so a
# call that went out would take two seconds and end in MorvaneError instead.
@pytest.mark.parametrize("call, error", [
    (lambda m: m.load("three.lst\0garbage"), ValueError),
    (lambda m: m.save(b"x\0y"), ValueError),
    (lambda m: m.csv_import("c.csv", 2**32 + 12), OverflowError),
    (lambda m: m.csv_import("c.csv", 2**70), OverflowError),
    (lambda m: m.csv_import("c.csv", -2**31 - 1), OverflowError),
    (lambda m: m.csv_import("c.csv", 12.9), TypeError),
    (lambda m: m.csv_import("c.csv", "12"), TypeError),
    (lambda m: m.load(None), TypeError),
    (lambda m: m.append(12), TypeError),
], ids=["nul-in-str", "nul-in-bytes", "address-2**32+12", "address-2**70", "address-below-int32",
        "address-float", "address-str", "path-none", "path-int"])
def test_values_the_call_cannot_carry_are_refused_before_sending(library, call, error):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    os.makedirs(directory, exist_ok=True)
    with pytest.raises(error):
        call(library)
    assert not os.path.exists(os.path.join(directory, "__MV_cmd.txt"))


def test_limits_of_the_address_still_go_through(library, morvane_host):
    library.open()
    for address in (2**31 - 1, -2**31):
        with pytest.raises(MorvaneError) as refused:  # the stand-in host refuses them
            library.csv_import(SCRIPTS + "testcsv.csv", address)
        assert refused.value.code == -7
    commands = [line for line in morvane_host.log.decode().splitlines() if "FileAppend,007" in line]
    assert [line.split("=>")[0].split(",")[-1].strip() for line in commands] == \
        ["2147483647", "-2147483648"]


def _exchange(directory, text):
    """One exchange as a client that needs no library: write, wait, read, clean up."""
    command = directory / "__MV_cmd.txt"
    status = directory / "__MV_status.txt"
    busy = directory / "__MV_busy.txt"
    command.write_text(text)
    assert wait_for(lambda: status.exists() and not busy.exists()), f"no answer to {text}"
    result = status.read_text()
    status.unlink()
    command.unlink()
    return result


def test_a_long_run_with_long_paths_is_answered_to_the_end(tmp_path):
    # Each answer logs a line of about 500 bytes: far more than a pipe holds.
    directory = tmp_path / "exchange"
    directory.mkdir()
    path = "C:\\mva\\Scripts\\" + "p" * 470 + ".lst"
    with StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                     drive_root=tmp_path / "drives") as host:
        results = [_exchange(directory, f"FileLoad,004,{path}") for _ in range(300)]
    # No session: refused, but answered every time.
    assert [result.splitlines()[0] for result in results] == ["-2"] * 300
    assert host.log.decode().count("FileLoad,004,") == 300


def test_misuse_of_the_stand_in_host_is_refused_at_once(tmp_path):
    directory = tmp_path / "exchange"
    directory.mkdir()
    host = StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path / "drives", control=True).start()
    first = host.process
    with pytest.raises(StandInHostError, match=r'refused the rule: .*did you mean "Open"'):
        host.add_rule("Opne result=-2")
    with pytest.raises(StandInHostError, match="already started"):
        host.start()
    assert host.process is first and first.poll() is None
    first.terminate()
    first.wait()
    with pytest.raises(StandInHostError, match="not running"):
        host.add_rule("Open result=-2")
    host.stop()
    assert host.process is None


def test_a_forgotten_stand_in_host_does_not_outlive_its_object(tmp_path):
    directory = tmp_path / "exchange"
    directory.mkdir()
    host = StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path / "drives").start()
    process = host.process
    del host
    import gc
    gc.collect()
    assert process.wait(timeout=10) is not None


def test_the_fixture_keeps_foreign_files_and_removes_only_exchange_files(tmp_path):
    from morvane.pytest_plugin import clear_exchange_files, prepare_exchange_dir
    directory = tmp_path / "project"
    directory.mkdir()
    (directory / "notes.txt").write_text("mine")
    (directory / "__MV_status.txt").write_text("0")
    with pytest.raises(pytest.fail.Exception, match="holds other files than the exchange files "
                                                    r"\(notes.txt\)"):
        prepare_exchange_dir(str(directory))
    assert sorted(os.listdir(directory)) == ["__MV_status.txt", "notes.txt"]

    fresh = tmp_path / "missing" / "tmp"
    prepare_exchange_dir(str(fresh))
    for name in ("__MV_cmd.txt", "__MV_busy.txt", "__MV_status.txt", "__MV_reply.bin"):
        (fresh / name).write_text("x")
    # The exchange files are the host's to remove, once it holds the directory.
    prepare_exchange_dir(str(fresh))
    assert len(os.listdir(fresh)) == 4
    clear_exchange_files(str(fresh))
    assert os.listdir(fresh) == []


def test_a_helper_touches_nothing_of_a_host_that_already_serves(library, tmp_path):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    with _host(tmp_path, faults=["--busy-ms", "3000"]):
        answer = []
        call = threading.Thread(target=lambda: answer.append(library.sw_version()))
        call.start()
        busy = os.path.join(directory, "__MV_busy.txt")
        wait_for(lambda: os.path.exists(busy) or not call.is_alive())
        second = StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                             drive_root=tmp_path / "drives2", clear_exchange_files=True)
        with pytest.raises(StandInHostError, match="another host already serves"):
            second.start()
        assert os.path.exists(busy) and os.path.exists(os.path.join(directory, "__MV_cmd.txt"))
        call.join()
        assert answer == [(1, 2, 3)], "the call under way got its own answer"


def test_a_host_clears_what_an_earlier_session_left_once_it_holds_the_directory(library,
                                                                                tmp_path):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    for name in ("__MV_cmd.txt", "__MV_status.txt", "__MV_reply.bin", "__MV_busy.txt"):
        pathlib.Path(directory, name).write_text("7\n")
    with StandInHost(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                     drive_root=tmp_path / "drives", clear_exchange_files=True):
        assert os.listdir(directory) == []
        assert library.sw_version() == (1, 2, 3)


def test_the_json_log_keeps_paths_byte_for_byte(library, tmp_path):
    paths = [b"/tmp/caf\xc3\xa9.lst", "/tmp/\u65e5\u672c.lst".encode(), b"/tmp/\xff\xc3.lst",
             b"/tmp/\xed\xa0\x80.lst"]  # valid UTF-8 twice, then stray and surrogate bytes
    with _host(tmp_path, log_format="json") as host:
        for path in paths:
            with pytest.raises(MorvaneError):
                library.load(path)  # no session: refused, but logged
    commands = [entry["command"] for entry in host.json_log() if "command" in entry]
    assert commands[:2] == ["FileLoad,004,/tmp/café.lst", "FileLoad,004,/tmp/日本.lst"]
    # Bytes that are no UTF-8 come back through Python's surrogateescape.
    assert [command.encode("utf-8", "surrogateescape") for command in commands] == \
        [b"FileLoad,004," + path for path in paths]


def test_a_second_host_on_the_same_directory_is_refused_clearly(tmp_path):
    directory = tmp_path / "exchange"
    directory.mkdir()
    options = dict(exchange_dir=directory, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                   drive_root=tmp_path / "drives")
    with StandInHost(**options):
        with pytest.raises(StandInHostError, match="another host already serves"):
            StandInHost(**options).start()


def _fake_dll(path, machine):
    """The headers a DLL's machine is read from: MZ, the offset of PE, PE and the machine."""
    header = bytearray(0x80)
    header[:2] = b"MZ"
    header[0x3C:0x40] = (0x40).to_bytes(4, "little")
    header[0x40:0x44] = b"PE\0\0"
    header[0x44:0x46] = machine.to_bytes(2, "little")
    path.write_bytes(bytes(header))


@pytest.mark.parametrize("where, machine, pointer_size, on_path, chosen", [
    ("package", 0x014C, 4, None, "package"),   # a win32 wheel in a 32-bit Python
    ("package", 0x8664, 8, None, "package"),   # a win_amd64 wheel in a 64-bit Python
    ("package", 0x014C, 8, None, "refused"),   # a 32-bit DLL cannot load into a 64-bit Python
    ("package", 0x8664, 4, None, "refused"),
    ("archive", 0x8664, 8, "C:\\x\\QorSLIMbusMorvane_IF.dll", "archive"),  # the zip's python\morvane\
    ("archive", 0x014C, 8, None, "refused"),
    (None, None, 8, "C:\\x\\QorSLIMbusMorvane_IF.dll", "path"),  # found on the PATH, by its path
    (None, None, 4, None, "bare"),             # left to Windows' own search
])
def test_the_dll_is_loaded_by_its_own_path_where_one_can_be_told(tmp_path, where, machine,
                                                                 pointer_size, on_path, chosen):
    from morvane import _default_library
    package_dir = tmp_path / "python" / "morvane"
    package_dir.mkdir(parents=True)
    dlls = {"package": package_dir / "QorSLIMbusMorvane_IF.dll",
            "archive": tmp_path / "bin" / "QorSLIMbusMorvane_IF.dll"}
    if where is not None:
        dlls[where].parent.mkdir(exist_ok=True)
        _fake_dll(dlls[where], machine)
    asked = []

    def find_library(name):
        asked.append(name)
        return on_path

    def choose():
        return _default_library(windows=True, package_dir=str(package_dir),
                                pointer_size=pointer_size, find_library=find_library)
    if chosen == "refused":
        remedy = ("install the morvane wheel for " if where == "package" else "archive")
        with pytest.raises(OSError, match=remedy):
            choose()
        return
    expected = {"package": str(dlls["package"]), "archive": str(dlls["archive"]),
                "path": on_path, "bare": "QorSLIMbusMorvane_IF.dll"}[chosen]
    assert choose() == expected
    assert asked == ([] if chosen in ("package", "archive") else ["QorSLIMbusMorvane_IF.dll"])


def test_a_call_held_by_a_busy_host_gives_way_to_ctrl_c_and_to_its_timeout(tmp_path):
    import signal
    import subprocess
    import sys
    import time
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    with _host(tmp_path, faults=["--busy-forever"]):
        started = time.monotonic()
        with pytest.raises(morvane.MorvaneTimeout, match="may still carry the command out"):
            Morvane(os.environ["MORVANE_LIBRARY"]).sw_version(timeout=0.5)
        # The busy host is waited for without limit: the half second given ends the call.
        assert time.monotonic() - started < EVENT_BUDGET
        # A program of the user's, interrupted while the host holds its busy file.
        # It says "calling" once its call waits inside the binding, where Ctrl+C is taken.
        script = ("import morvane, os, sys, threading\n"
                  "from waiting import wait_for\n"
                  "host = morvane.Morvane(os.environ['MORVANE_LIBRARY'])\n"
                  "main = threading.main_thread().ident\n"
                  "def waiting():\n"
                  "    frame, names = sys._current_frames().get(main), []\n"
                  "    while frame is not None:\n"
                  "        names, frame = names + [frame.f_code.co_name], frame.f_back\n"
                  "    return '_call' in names and names[0] == 'wait'\n"
                  "threading.Thread(target=lambda: wait_for(waiting) and\n"
                  "                 print('calling', flush=True), daemon=True).start()\n"
                  "try:\n"
                  "    host.sw_version()\n"
                  "except morvane.MorvaneInterrupted as stopped:\n"
                  "    print(stopped, flush=True)\n"
                  "    sys.exit(7)\n")
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                 text=True, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        assert child.stdout.readline() == "calling\n"
        assert os.path.exists(os.path.join(directory, "__MV_busy.txt")), "the host holds no busy file"
        # The busy host is waited for without limit: Ctrl+C, not the call, ends it.
        child.send_signal(signal.SIGINT)
        try:
            status = child.wait(timeout=EVENT_BUDGET)
        finally:
            if child.poll() is None:
                child.kill()
        assert status == 7
        assert "may still carry the command out" in child.stdout.read()


def test_values_the_call_cannot_carry_are_refused(library):
    with pytest.raises(TypeError):
        library.csv_import("a.csv", True)
    with pytest.raises(TypeError):
        library.csv_import("a.csv", False)
    with pytest.raises(ValueError):
        library.open(timeout=0)
    with pytest.raises(ValueError):
        library.open(timeout=float("nan"))


class _NumpyBool:
    """As numpy's bool_: an __index__, yet no Integral, and no bool."""
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return int(self.value)


class _NumpyInt64:
    """As numpy's int64: an Integral by registration, not a subclass of int."""
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __int__(self):
        return self.value

    def __float__(self):
        return float(self.value)


numbers_module = __import__("numbers")
numbers_module.Integral.register(_NumpyInt64)


def test_numbers_of_every_kind_are_taken_alike(library, tmp_path):
    # A truth value is no address, whatever its kind.
    with pytest.raises(TypeError):
        library.csv_import("a.csv", _NumpyBool(True))
    with pytest.raises(TypeError, match="timeout"):
        library.open(timeout=_NumpyBool(True))
    # A timeout too large for a float is out of range like any other, not an OverflowError.
    with pytest.raises(ValueError, match="at most"):
        library.open(timeout=10**400)
    with pytest.raises(OverflowError):
        library.csv_import("a.csv", _NumpyInt64(2**31))
    with _host(tmp_path, faults=["--force-code", "0"]):
        assert library.csv_import("a.csv", _NumpyInt64(12)) == 0
        assert library.open(timeout=_NumpyInt64(5)) == 0
    # The stand-in's own timeout is checked before anything starts.
    for bad in (-1, 0, float("nan"), float("inf"), 10**400):
        with pytest.raises(ValueError):
            StandInHost(exchange_dir=tmp_path, timeout=bad)
    with pytest.raises(TypeError):
        StandInHost(exchange_dir=tmp_path, timeout="5")


def test_a_blank_or_comment_rule_is_refused_at_once(tmp_path):
    import time
    with _host(tmp_path, control=True, timeout=30) as host:
        for rule in ("", "   ", "# hi"):
            started = time.monotonic()
            with pytest.raises(ValueError, match="blank or comment"):
                host.add_rule(rule)
            # Refused here, not sent for the host's word on it, which would take its timeout.
            assert time.monotonic() - started < host.timeout / 3


def test_a_relative_path_is_made_absolute_unless_sent_raw(library, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with _host(tmp_path, log_format="json") as host:
        library.open()
        with pytest.raises(MorvaneError):
            library.load("missing.lst")
        with pytest.raises(MorvaneError):
            library.load("missing.lst", raw_path=True)
        with pytest.raises(MorvaneError):
            library.load(b"./missing.lst")
    commands = [entry["command"] for entry in host.json_log()
                if entry.get("command", "").startswith("FileLoad")]
    assert commands == [f"FileLoad,004,{tmp_path}/missing.lst", "FileLoad,004,missing.lst",
                        f"FileLoad,004,{tmp_path}/missing.lst"], host.log


def test_open_warns_when_a_busy_file_stood_as_it_began(tmp_path):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    library = Morvane(os.environ["MORVANE_LIBRARY"], exchange_dir=directory)
    with _host(tmp_path):
        with warnings_caught() as caught:
            assert library.open() == 0
        assert not caught
        # A busy file left by a host at work on an earlier call (here: planted).
        pathlib.Path(directory, "__MV_busy.txt").write_text("")
        with pytest.warns(morvane.MorvaneWarning, match="late answer may have come as Open's"):
            assert library.open() == 0


def warnings_caught():
    import warnings
    return warnings.catch_warnings(record=True)


def test_the_stand_in_helpers_refuse_what_they_cannot_take_as_meant(tmp_path):
    directory = tmp_path / "exchange"
    directory.mkdir()
    hostsim = os.environ.get("MORVANE_HOSTSIM")
    # A directory given as bytes is served and stopped like any other.
    with StandInHost(exchange_dir=os.fsencode(directory), hostsim=hostsim,
                     drive_root=tmp_path / "drives", control=True) as host:
        with pytest.raises(ValueError, match="one line"):
            host.add_rule("Open times=1 result=5\nClose bogus=1")
    # A path is a path and text is text: a str is rules, a missing file is refused.
    with pytest.raises(FileNotFoundError):
        StandInHost(exchange_dir=directory, hostsim=hostsim, scenario_file="my_rules.txt")
    with pytest.raises(StandInHostError, match="my_rules.txt"):
        StandInHost(exchange_dir=directory, hostsim=hostsim, drive_root=tmp_path / "drives",
                    scenario="my_rules.txt").start()
    rules = tmp_path / "rules.txt"
    rules.write_text("Open result=-2\n")
    for given in ({"scenario": rules}, {"scenario_file": str(rules)}):
        with StandInHost(exchange_dir=directory, hostsim=hostsim, drive_root=tmp_path / "drives",
                         **given):
            pass
    # The block's own exception is the one seen, even when stopping fails too.
    with pytest.raises(ZeroDivisionError):
        with StandInHost(exchange_dir=directory, hostsim=hostsim,
                         drive_root=tmp_path / "drives") as host:
            host.process.kill()
            1 / 0


def test_the_fixture_blames_a_stray_file_on_the_test_that_left_it(pytester):
    pytester.makeconftest('pytest_plugins = ["morvane.pytest_plugin"]\n')
    pytester.makepyfile(
        "import os\n"
        "def test_leaves_a_file(morvane_host):\n"
        "    open(os.path.join(os.environ['MORVANE_TEST_EXCHANGE_DIR'], 'stray.txt'), 'w').close()\n"
        "def test_after_it(morvane_host):\n"
        "    pass\n")
    try:
        result = pytester.runpytest_subprocess("-p", "no:cacheprovider")
    finally:
        stray = os.path.join(os.environ["MORVANE_TEST_EXCHANGE_DIR"], "stray.txt")
        if os.path.exists(stray):
            os.remove(stray)
    result.stdout.fnmatch_lines(["*ERROR at teardown of test_leaves_a_file*",
                                 "this test left other files * (stray.txt)*"])


def test_the_fixture_touches_nothing_where_another_host_serves(pytester, tmp_path):
    directory = os.environ["MORVANE_TEST_EXCHANGE_DIR"]
    pytester.makeconftest('pytest_plugins = ["morvane.pytest_plugin"]\n')
    pytester.makepyfile("def test_uses_the_host(morvane_host):\n    pass\n")
    with _host(tmp_path):
        # What a call under way there has in the directory, as the other host sees it.
        reply = pathlib.Path(directory, "__MV_reply.bin")
        reply.write_text("the other host's")
        result = pytester.runpytest_subprocess("-p", "no:cacheprovider")
        assert reply.read_text() == "the other host's"
        reply.unlink()
    result.stdout.fnmatch_lines(["*another host already serves*"])


def test_a_traced_library_appends_a_line_for_each_call(morvane_host, tmp_path, monkeypatch):
    import json
    monkeypatch.delenv("MORVANE_TRACE", raising=False)  # and put back as it was afterwards
    trace = tmp_path / "calls.jsonl"
    host = Morvane(os.environ["MORVANE_LIBRARY"], trace=trace)
    assert os.environ["MORVANE_TRACE"] == str(trace) == host.trace
    assert host.open() == 0
    assert host.sw_version() == (1, 2, 3)
    assert host.dll_version() == (1, 0)
    with pytest.raises(MorvaneError):
        host.load(SCRIPTS + "missing.lst")
    lines = [json.loads(line) for line in trace.read_text().splitlines()]
    assert [(line["function"], line["result"]) for line in lines] == [
        ("QorSLIMbusMVOpen", 0), ("QorSLIMbusMVGetSWVersion", 0x010203),
        ("QorSLIMbusMVFileLoad", -1)]
    assert lines[2]["command"] == "FileLoad,004," + SCRIPTS + "missing.lst"
    assert all(line["pid"] == os.getpid() and line["looks"] for line in lines)


def _installed(tree, relative, data=b"x"):
    path = tree.joinpath(*relative.split("/"))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return str(path)


@pytest.mark.parametrize("where", ["wheel", "archive", None])
def test_the_traced_dll_is_found_where_the_wheel_or_the_archive_puts_it(tmp_path, where):
    from morvane import _traced_library
    package_dir = tmp_path / "python" / "morvane"
    package_dir.mkdir(parents=True)
    places = {"wheel": "python/morvane/traced/QorSLIMbusMorvane_IF.dll",
              "archive": "traced/QorSLIMbusMorvane_IF.dll"}
    if where is None:
        with pytest.raises(OSError, match="no traced build of the library"):
            _traced_library(windows=True, package_dir=str(package_dir), pointer_size=8)
        return
    dll = tmp_path / "machine.dll"
    _fake_dll(dll, 0x8664)
    expected = _installed(tmp_path, places[where], dll.read_bytes())
    assert _traced_library(windows=True, package_dir=str(package_dir), pointer_size=8) == expected
    with pytest.raises(OSError, match="not a DLL for this 32-bit Python"):
        _traced_library(windows=True, package_dir=str(package_dir), pointer_size=4)


@pytest.mark.parametrize("where", ["installed tree", "debian", None])
def test_the_traced_library_is_found_where_an_install_puts_it(tmp_path, where, monkeypatch):
    import morvane as package
    from morvane import _traced_library
    # An install under a prefix: <libdir>/python3/dist-packages/morvane beside <libdir>/morvane.
    package_dir = tmp_path / "lib" / "python3" / "dist-packages" / "morvane"
    package_dir.mkdir(parents=True)
    system = {}  # files of the system's own directories, as this test pretends them
    real_isfile = os.path.isfile
    monkeypatch.setattr(package.os.path, "isfile",
                        lambda path: path in system or (str(path).startswith(str(tmp_path))
                                                        and real_isfile(path)))
    if where == "installed tree":
        expected = _installed(tmp_path, "lib/morvane/traced/libQorSLIMbusMorvane_IF.so.1")
    elif where == "debian":
        expected = "/usr/lib/x86_64-linux-gnu/morvane/traced/libQorSLIMbusMorvane_IF.so.1"
        system[expected] = True
    else:
        with pytest.raises(OSError, match="morvane-tools"):
            _traced_library(windows=False, package_dir=str(package_dir), multiarch="x86_64-linux-gnu")
        return
    assert _traced_library(windows=False, package_dir=str(package_dir),
                           multiarch="x86_64-linux-gnu") == expected


def test_the_plugin_names_the_trace_file_of_its_option(pytester, tmp_path):
    pytester.makeconftest('pytest_plugins = ["morvane.pytest_plugin"]\n')
    pytester.makepyfile(
        "import os\n"
        "def test_named(morvane_trace):\n"
        f"    assert morvane_trace == {str(tmp_path / 'calls.jsonl')!r}\n")
    pytester.runpytest(f"--morvane-trace={tmp_path / 'calls.jsonl'}").assert_outcomes(passed=1)
    pytester.makepyfile("def test_none(morvane_trace):\n    assert morvane_trace is None\n")
    pytester.runpytest().assert_outcomes(passed=1)


_RECORDED_TEST = '''
import os

import pytest

from morvane import Morvane, MorvaneError


@pytest.mark.morvane_recording("recordings/session.rec", mode=os.environ["REC_MODE"])
def test_session(morvane_host):
    host = Morvane(os.environ["MORVANE_LIBRARY"])
    assert host.open() == 0
    print("version", host.sw_version())
    extra = os.environ.get("REC_EXTRA")
    if extra == "call":
        host.clear_all()
    elif extra == "ignored":
        try:
            host.clear_all()
        except MorvaneError:
            pass
    assert host.close() == 0
'''


def test_record_modes_record_replay_strictly_and_add_new_episodes(pytester, tmp_path, monkeypatch):
    pytester.makeconftest('pytest_plugins = ["morvane.pytest_plugin"]\n')
    pytester.makepyfile(test_recorded=_RECORDED_TEST)
    recording = pytester.path / "recordings" / "session.rec"

    def run(mode, extra=None, real_host_version=None):
        """The test in `mode`; with a stand-in in the real host's role that answers
        GetSWVersion with `real_host_version`, when one is to serve."""
        monkeypatch.setenv("REC_MODE", mode)
        if extra:
            monkeypatch.setenv("REC_EXTRA", extra)
        else:
            monkeypatch.delenv("REC_EXTRA", raising=False)
        if real_host_version is None:
            return pytester.runpytest_subprocess("-p", "no:cacheprovider", "-s")
        with _host(tmp_path, scenario=f"GetSWVersion result={real_host_version}\n"):
            return pytester.runpytest_subprocess("-p", "no:cacheprovider", "-s")

    missing = run("none")
    missing.assert_outcomes(errors=1)
    missing.stdout.fnmatch_lines(["*no recording*session.rec to replay*"])

    run("once", real_host_version=6).assert_outcomes(passed=1)  # recorded
    recorded = recording.read_text()
    assert recorded.startswith("# Recorded by morvanectl record")
    assert "GetSWVersion exact=GetSWVersion,003 times=1" in recorded and "result=6" in recorded
    replayed = run("once")  # replayed, strictly: the real host is not there
    replayed.assert_outcomes(passed=1)
    replayed.stdout.fnmatch_lines(["*version (0, 0, 6)*"])
    assert recording.read_text() == recorded

    # A call the recording does not hold fails the test with the stand-in's message, whether
    # the test looks at its result or not.
    for extra in ("call", "ignored"):
        added = run("none", extra)
        added.assert_outcomes(failed=1)
        added.stdout.fnmatch_lines(["*FileClearAll,009  => -2  strict replay: no rule takes this "
                                    "command; the nearest is line *"])
    assert recording.read_text() == recorded

    # new_episodes records it against the real host, which now answers otherwise, and keeps the
    # rules the session met: the replay gives what it gave before, and the new call.
    run("new_episodes", "call", real_host_version=7).assert_outcomes(passed=1)
    episodes = recording.read_text()
    assert "FileClearAll exact=FileClearAll,009 times=1" in episodes
    assert "result=7" not in episodes
    again = run("none", "call")
    again.assert_outcomes(passed=1)
    again.stdout.fnmatch_lines(["*version (0, 0, 6)*"])

    # all records it anew.
    run("all", real_host_version=7).assert_outcomes(passed=1)
    replaced = recording.read_text()
    assert "result=7" in replaced and "FileClearAll" not in replaced
    run("none").stdout.fnmatch_lines(["*version (0, 0, 7)*"])


def test_a_failing_test_shows_its_exchanges_and_names_its_page(pytester):
    pytester.makeconftest('pytest_plugins = ["morvane.pytest_plugin"]\n')
    pytester.makepyfile(
        "import os\n"
        "from morvane import Morvane\n"
        "def test_fails_on_purpose(morvane_host):\n"
        "    host = Morvane(os.environ['MORVANE_LIBRARY'])\n"
        "    assert host.open() == 0\n"
        "    assert host.sw_version() == (9, 9, 9)\n"
        "def test_passes(morvane_host):\n"
        "    Morvane(os.environ['MORVANE_LIBRARY']).open()\n")
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider",
                                           "--junitxml=reports/junit.xml")
    result.assert_outcomes(failed=1, passed=1)
    result.stdout.fnmatch_lines(["*- morvane exchanges -*",
                                 '*"Open,001"*', "*result 0: *",
                                 '*"GetSWVersion,003"*', "*result 66051*",
                                 "*- morvane timeline -*",
                                 "*this test's exchanges: *test_fails_on_purpose.html"])
    pages = sorted((pytester.path / "reports").glob("*.html"))
    assert [page.name for page in pages] == [
        "test_a_failing_test_shows_its_exchanges_and_names_its_page.py_test_fails_on_purpose.html"]
    assert "GetSWVersion,003" in pages[0].read_text()
    junit = (pytester.path / "reports" / "junit.xml").read_text()
    assert f'<property name="morvane_timeline" value="{pages[0]}"' in junit

@pytest.mark.parametrize("installed_beside, chosen", [
    (True, "beside"),    # cmake --install --prefix DIR: DIR/lib/ holds the library
    (False, "found"),    # a Debian package: the loader's own search
])
def test_a_prefix_install_loads_the_library_beside_its_package(tmp_path, installed_beside,
                                                               chosen):
    from morvane import _default_library
    lib = tmp_path / "prefix" / "lib"
    package_dir = lib / "python3.11" / "dist-packages" / "morvane"
    package_dir.mkdir(parents=True)
    if installed_beside:
        (lib / "libQorSLIMbusMorvane_IF.so.1").write_bytes(b"\x7fELF")
    found = _default_library(windows=False, package_dir=str(package_dir),
                             find_library=lambda name: "/usr/lib/x/libQorSLIMbusMorvane_IF.so.1")
    assert found == {"beside": str(lib / "libQorSLIMbusMorvane_IF.so.1"),
                     "found": "/usr/lib/x/libQorSLIMbusMorvane_IF.so.1"}[chosen]
