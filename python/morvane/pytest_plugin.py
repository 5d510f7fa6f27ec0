# SPDX-License-Identifier: MIT
"""A pytest fixture on StandInHost: `morvane_host`, a stand-in host serving the exchange
directory of the library under test for one test. Enable it with
`pytest_plugins = ["morvane.pytest_plugin"]`.

Which directory it serves:
- MORVANE_TEST_EXCHANGE_DIR names it, for a library built with that fixed directory;
- MORVANE_TEST_LIBRARY_DIR=1 serves the installed library's own directory (~/.mva/tmp/ of the
  calling user; c:\\mva\\tmp\\ on Windows), where no other host may be serving.
Without either, the fixture skips the test rather than touch the user's exchange directory.
MORVANE_HOSTSIM names the program if it is not on PATH.

`pytest --morvane-trace=FILE` gives the fixture `morvane_trace` that file's absolute path (None
without the option), for `Morvane(trace=morvane_trace)`: the library's own trace of the test's
calls, one JSON line per call, appended to FILE for the whole run.

The fixture makes the directory if it is missing and removes nothing but the four exchange
files: before the test by its host, once that holds the directory, and after it. A directory
that another host serves fails the test with nothing touched; one that holds anything else
fails it, before it runs; a file that the test itself left there fails that test, after it ran.

Recordings, as vcrpy's cassettes:

    @pytest.mark.morvane_recording("recordings/test_load.rec", mode="once")
    def test_load(morvane_host): ...

The path is taken from the test file's folder. mode "once" records when the recording is
missing and replays it otherwise; "none" only replays; "all" records again; "new_episodes"
records, keeping the rule of every exchange the recording held (so that its replay is
unchanged) and adding the others. A replay is strict: a call the recording holds no rule for
gets -2 and fails the test with the stand-in's message. To record, the host that serves the
directory (the real one) answers, and `morvanectl record` writes the file beside the test;
the fixture then starts no stand-in and yields the recorder. allow_playback_repeats=True lets
a replayed rule answer again once used up.

A failing test shows its exchanges: `morvanectl watch` (MORVANE_MORVANECTL, else on PATH) runs
beside each test, and on failure its lines are added to the report and its timeline page is
written beside the report (`--morvane-pages DIR`, else the folder of --junitxml, else pytest's
temporary folder), its path named in the report and as the JUnit property morvane_timeline.
"""

import os
import re
import shutil

import pytest

from morvane import exchange_dir
from morvane.testing import (ExchangeWatch, ExchangeWatchError, StandInHost, StandInHostError,
                             morvanectl_program, same_directory, watched_directory)

EXCHANGE_FILES = ("__MV_cmd.txt", "__MV_busy.txt", "__MV_status.txt", "__MV_reply.bin")

# The record modes, as vcrpy names them.
MODES = ("once", "none", "all", "new_episodes")

library_exchange_dir = exchange_dir  # the installed library's own


def pytest_addoption(parser):
    parser.addoption("--morvane-trace", metavar="FILE", default=None,
                     help="the file the traced library appends its calls' lines to, for "
                          "Morvane(trace=morvane_trace)")
    parser.addoption("--morvane-pages", metavar="DIR", default=None,
                     help="where a failing test's timeline page of its exchanges is written "
                          "(default: the folder of --junitxml, else pytest's temporary folder)")


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "morvane_recording(path, mode='once', allow_playback_repeats=False): replay "
                   "the morvane_host fixture's exchanges from a recording, or record them "
                   "against the host that serves the directory, as the mode says (once, none, "
                   "all, new_episodes)")


def _foreign_files(directory):
    return sorted(set(os.listdir(directory)) - set(EXCHANGE_FILES))


def prepare_exchange_dir(directory):
    """Makes `directory` if needed; fails the test when it holds anything but the exchange
    files, which is then left as it is. The exchange files are the host's to remove, once it
    holds the directory: another host may be serving it."""
    os.makedirs(directory, exist_ok=True)
    foreign = _foreign_files(directory)
    if foreign:
        pytest.fail(f"the exchange directory {directory} holds other files than the exchange "
                    f"files ({', '.join(foreign)}); it is left as it is", pytrace=False)


def clear_exchange_files(directory):
    for name in EXCHANGE_FILES:
        try:
            os.remove(os.path.join(directory, name))
        except FileNotFoundError:
            pass


def _served_directory():
    directory = os.environ.get("MORVANE_TEST_EXCHANGE_DIR")
    if directory:
        return directory, directory
    if os.environ.get("MORVANE_TEST_LIBRARY_DIR") == "1":
        return library_exchange_dir(), None  # None: the host's default, the library's own
    pytest.skip("neither MORVANE_TEST_EXCHANGE_DIR nor MORVANE_TEST_LIBRARY_DIR=1 is set")
    return None, None


@pytest.fixture
def morvane_trace(request):
    """The file of --morvane-trace, absolute, or None: Morvane(trace=morvane_trace)."""
    path = request.config.getoption("--morvane-trace")
    return os.path.abspath(path) if path else None


class _Recording:
    """What a test's morvane_recording marker asks for."""

    def __init__(self, marker, test_dir):
        if len(marker.args) != 1:
            raise pytest.UsageError("morvane_recording takes one path: "
                                    "@pytest.mark.morvane_recording(\"name.rec\", mode=\"once\")")
        unknown = set(marker.kwargs) - {"mode", "allow_playback_repeats"}
        if unknown:
            raise pytest.UsageError(f"morvane_recording takes mode= and "
                                    f"allow_playback_repeats=, not {', '.join(sorted(unknown))}")
        self.mode = marker.kwargs.get("mode", "once")
        if self.mode not in MODES:
            raise pytest.UsageError(f"morvane_recording mode={self.mode!r}: one of "
                                    f"{', '.join(MODES)}")
        self.allow_playback_repeats = bool(marker.kwargs.get("allow_playback_repeats", False))
        self.path = os.path.join(test_dir, os.fsdecode(marker.args[0]))
        exists = os.path.exists(self.path)
        if self.mode == "none" and not exists:
            pytest.fail(f"no recording {self.path} to replay (mode \"none\" only replays: "
                        f"record it with mode \"once\" or \"all\")", pytrace=False)
        self.replays = self.mode == "none" or (self.mode == "once" and exists)
        self.new_episodes = self.mode == "new_episodes" and exists


class _Session:
    """One test's host or recorder, and the watch beside it."""

    def __init__(self, pages, host=None, watch=None, recording=None):
        self.pages = pages  # where a failing test's page goes
        self.host = host
        self.watch = watch
        self.recording = recording
        self.watch_missing = ""  # why no watch runs, if none does
        self.shown = False

    def refusals(self):
        if self.host is None or self.recording is None or not self.recording.replays:
            return []
        return self.host.refusals()


_watched = {}  # the directory each morvanectl watches, asked once a session


def _watched_by(morvanectl):
    if morvanectl not in _watched:
        _watched[morvanectl] = watched_directory(morvanectl)
    return _watched[morvanectl]


def _watch_beside(directory, page):
    """A watch on `directory`, or None and why there is none."""
    morvanectl = morvanectl_program()
    if morvanectl is None:
        return None, "no morvanectl to watch with (MORVANE_MORVANECTL, or on PATH)"
    watched = _watched_by(morvanectl)
    if watched is None or not same_directory(watched, directory):
        return None, (f"{morvanectl} watches {watched}, not {directory}, the directory the "
                      f"library under test uses")
    try:
        return ExchangeWatch(morvanectl, page=page).start(), ""
    except ExchangeWatchError as error:
        return None, str(error)


def _recorder(directory, recording, page):
    morvanectl = morvanectl_program()
    if morvanectl is None:
        pytest.fail(f"recording {recording.path} needs morvanectl: put it on PATH or name it in "
                    f"MORVANE_MORVANECTL", pytrace=False)
    watched = _watched_by(morvanectl)
    if watched is None or not same_directory(watched, directory):
        pytest.fail(f"{morvanectl} watches {watched}, not {directory}, the directory the library "
                    f"under test uses: it cannot record the test's exchanges", pytrace=False)
    os.makedirs(os.path.dirname(os.path.abspath(recording.path)), exist_ok=True)
    try:
        return ExchangeWatch(morvanectl, page=page, recording=recording.path,
                             new_episodes=recording.new_episodes,
                             overwrite=recording.mode == "all").start()
    except ExchangeWatchError as error:
        pytest.fail(f"cannot record {recording.path}: {error}", pytrace=False)
    return None


def _pages_dir(config, tmp_path_factory):
    chosen = config.getoption("--morvane-pages")
    if chosen:
        return chosen
    junit = getattr(config.option, "xmlpath", None)
    if junit:
        return os.path.dirname(os.path.abspath(junit))
    return str(tmp_path_factory.getbasetemp() / "morvane-pages")


@pytest.fixture
def morvane_host(request, tmp_path, tmp_path_factory):
    directory, option = _served_directory()
    marker = request.node.get_closest_marker("morvane_recording")
    test_file = getattr(request.node, "path", None) or request.node.fspath
    recording = _Recording(marker, os.path.dirname(str(test_file))) if marker else None
    # The page is written aside, and copied beside the report only for a failing test.
    page = str(tmp_path_factory.mktemp("morvane-timeline", numbered=True) / "timeline.html")
    pages = _pages_dir(request.config, tmp_path_factory)
    if recording is not None and not recording.replays:
        # The host serving the directory answers, and is left alone: nothing is removed.
        recorder = _recorder(directory, recording, page)
        session = _Session(pages, watch=recorder, recording=recording)
        request.node._morvane_session = session
        yield recorder
        status = recorder.stop()
        if status != 0:
            pytest.fail(f"morvanectl record {recording.path} ended with status {status}: "
                        f"{recorder.errors.strip()}", pytrace=False)
        return

    prepare_exchange_dir(directory)
    host = StandInHost(exchange_dir=option, hostsim=os.environ.get("MORVANE_HOSTSIM"),
                       drive_root=tmp_path / "drives", clear_exchange_files=True,
                       scenario_file=recording.path if recording else None,
                       strict=True if recording else None,
                       allow_playback_repeats=recording.allow_playback_repeats if recording
                       else False)
    host.start()  # refused, with nothing touched, where another host serves
    session = _Session(pages, host=host, recording=recording)
    request.node._morvane_session = session
    try:
        session.watch, session.watch_missing = _watch_beside(directory, page)
        yield host
    finally:
        try:
            if session.watch is not None:
                session.watch.stop()
            host.stop()
        except StandInHostError:
            # The refusals failed the test already, with the stand-in's message.
            if not session.refusals():
                raise
        finally:
            clear_exchange_files(directory)  # this test's host served it until now
    left = _foreign_files(directory) if os.path.isdir(directory) else []
    if left:
        pytest.fail(f"this test left other files than the exchange files in {directory} "
                    f"({', '.join(left)}); they are left as they are", pytrace=False)


def _page_name(nodeid):
    return re.sub(r"[^\w.-]+", "_", nodeid).strip("_")[:150] + ".html"


def _show_exchanges(item, report, session):
    """Adds the test's exchanges to its report, and its page beside the report."""
    session.shown = True
    watch = session.watch
    if watch is None:
        report.sections.append(("morvane exchanges", f"not watched: {session.watch_missing}"))
        return
    watch.stop()  # the exchange under way is told as far as it got, and the page finished
    report.sections.append(("morvane exchanges", watch.lines or "(no exchange)\n"))
    if watch.page is None or not os.path.exists(watch.page):
        return
    try:
        os.makedirs(session.pages, exist_ok=True)
        page = os.path.join(session.pages, _page_name(item.nodeid))
        shutil.copyfile(watch.page, page)
    except OSError as error:
        report.sections.append(("morvane timeline", f"the page could not be written: {error}"))
        return
    report.sections.append(("morvane timeline", f"this test's exchanges: {page}"))
    item.user_properties.append(("morvane_timeline", page))  # JUnit takes them at teardown


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    session = getattr(item, "_morvane_session", None)
    if session is None or report.when != "call":
        return
    refused = session.refusals()
    if refused:
        message = (f"the replay of {session.recording.path} refused calls it holds no rule "
                   f"for:\n" + "\n".join(refused))
        if report.passed:
            report.outcome = "failed"
            report.longrepr = message
        else:
            report.sections.append(("morvane replay", message))
    if report.failed and not session.shown:
        _show_exchanges(item, report, session)
