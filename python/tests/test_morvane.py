"""The Python binding against the stand-in host, through the library build whose exchange
directory is the test one (MORVANE_LIBRARY, MORVANE_TEST_EXCHANGE_DIR)."""

import os
import pathlib
import re
import threading

import pytest

import morvane
from morvane import Morvane, MorvaneError
from morvane.testing import StandInHost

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
    for _ in range(200):
        if (directory / "__MV_busy.txt").exists():
            break
        threading.Event().wait(0.01)
    assert (directory / "__MV_busy.txt").exists()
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
