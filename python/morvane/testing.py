# SPDX-License-Identifier: MIT
"""A stand-in host for tests: morvane-hostsim started, truly serving, and stopped cleanly; and
morvanectl watch or record beside a test, for its exchanges and their timeline page.

    from morvane.testing import StandInHost
    with StandInHost(exchange_dir=d, faults=["--busy-ms", "500"]) as host:
        ...
"""

import errno
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import weakref

from morvane import _seconds

__all__ = ["StandInHost", "StandInHostError", "ExchangeWatch", "ExchangeWatchError"]

BUSY_FILE = "__MV_busy.txt"

_WINDOWS = sys.platform == "win32"

# The host's log goes to a file, never to a pipe that nobody reads while the host serves: a
# full pipe would stop the host in the middle of a command. Only its last LOG_LIMIT bytes are
# kept in memory.
LOG_LIMIT = 4 * 1024 * 1024

# The status with which morvane-hostsim refuses a directory that another host serves, and the
# one with which a strict replay ends that refused a command no rule took.
_STATUS_DIRECTORY_TAKEN = 3
_STATUS_STRICT_MISSES = 5

# How each log line of a strict replay's own begins (its refusals' messages included).
STRICT_REPLAY_WORDS = "strict replay: "


def _kill(process):
    if process.poll() is None:
        process.kill()
        process.wait()


class StandInHostError(RuntimeError):
    """The stand-in host did not start, or did not stop cleanly."""


class StandInHost:
    """Runs morvane-hostsim on an exchange directory for the length of a `with` block.

    exchange_dir: the directory to serve (default: the library's own).
    faults: further morvane-hostsim options, such as ["--force-code", "-2"].
    hostsim: the program (default: morvane-hostsim on PATH).
    drive_root, install_samples: as the options of the same names.
    scenario: scenario rules, as text (a str), or a scenario file as a path-like object.
    scenario_file: a scenario file by its path (str, bytes or path-like), which must exist.
    control: True for a control FIFO, through which add_rule() changes a running host.
    log_format: "text" or "json" (see json_log()).
    clear_exchange_files: True to have the host remove the exchange files an earlier session
        left, once it holds the directory; with another host serving it, nothing is touched.
    strict: True to replay the scenario strictly (--strict: a command that no rule takes is
        refused with -2, see refusals()), False to let the host model answer it (--lenient);
        None, as the scenario's header says (a recording of morvanectl record is strict).
    allow_playback_repeats: a command that only used-up rules (times=) take is given the first
        of them again.
    It waits for the host's own readiness signal (--ready-fd), never for a fixed time.
    """

    def __init__(self, exchange_dir=None, faults=(), hostsim=None, drive_root=None,
                 install_samples=True, timeout=10.0, scenario=None, control=False,
                 log_format="text", scenario_file=None, clear_exchange_files=False,
                 strict=None, allow_playback_repeats=False):
        # Paths are kept as str, whatever they came as, so that they join with the file names.
        self.exchange_dir = os.fsdecode(exchange_dir) if exchange_dir is not None else None
        self.faults = list(faults)
        self.hostsim = hostsim or shutil.which("morvane-hostsim") or "morvane-hostsim"
        self.drive_root = os.fsdecode(drive_root) if drive_root is not None else None
        self.install_samples = install_samples
        # Checked before anything starts: a wait that cannot be kept would fail after it has.
        self.timeout = _seconds(timeout, "timeout")
        if scenario is not None and scenario_file is not None:
            raise ValueError("give scenario (rules as text) or scenario_file (a path), not both")
        if isinstance(scenario, os.PathLike):
            scenario, scenario_file = None, scenario
        elif scenario is not None and not isinstance(scenario, str):
            raise TypeError("scenario is the rules as text; give a file as scenario_file")
        if scenario_file is not None:
            scenario_file = os.fsdecode(scenario_file)
            if not os.path.isfile(scenario_file):
                raise FileNotFoundError(f"no scenario file {scenario_file}")
        self.scenario = scenario
        self.scenario_file = scenario_file
        self.control = control
        self.log_format = log_format
        self.clear_exchange_files = clear_exchange_files
        if (strict is not None or allow_playback_repeats) and scenario is None and \
                scenario_file is None:
            raise ValueError("strict and allow_playback_repeats are for a scenario: give scenario "
                             "or scenario_file")
        self.strict = strict
        self.allow_playback_repeats = allow_playback_repeats
        self.process = None
        self._log = b""
        self._log_path = None
        self._files = None
        self._control_path = None
        self._finalizer = None

    @property
    def log(self):
        """The host's log so far, as bytes: at most its last LOG_LIMIT bytes, whole lines."""
        if self._log_path is None:
            return self._log
        try:
            with open(self._log_path, "rb") as log:
                start = max(0, log.seek(0, os.SEEK_END) - LOG_LIMIT)
                log.seek(start)
                text = log.read(LOG_LIMIT)
        except OSError:
            return self._log
        # A cut log starts at its first whole line.
        return text[text.find(b"\n") + 1:] if start > 0 else text

    def _scenario_file(self):
        if self.scenario_file is not None:
            return self.scenario_file
        path = os.path.join(self._files.name, "scenario.txt")
        with open(path, "w") as out:
            out.write(self.scenario)
        return path

    def add_rule(self, rule):
        """Adds a scenario rule to the running host, tried before all others. Returns once the
        host has taken it; a rule the host refuses raises StandInHostError with its reason."""
        if "\n" in rule or "\r" in rule:
            raise ValueError("a rule is one line: call add_rule once for each rule")
        if not rule.strip() or rule.strip().startswith("#"):
            raise ValueError("a rule is a MATCH and its actions: a blank or comment line adds "
                             "none")
        if self._control_path is None:
            raise StandInHostError("the host was started without control=True")
        if self.process is None or self.process.poll() is not None:
            raise StandInHostError("the stand-in host is not running: no rule can reach it")
        try:
            # Non-blocking: a FIFO whose reader has gone refuses at once instead of waiting.
            fd = os.open(self._control_path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno in (errno.ENXIO, errno.ENOENT):
                raise StandInHostError("the stand-in host no longer reads its control "
                                       "channel") from None
            raise
        start = self._log_size()
        try:
            os.write(fd, (rule.strip() + "\n").encode())
        finally:
            os.close(fd)
        # The host answers commands before it reads control input: wait for its word on the
        # rule, so that the next call is answered by it.
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            for line in self._log_since(start):
                if "control: rule added first" in line:
                    return
                if "control: " in line:
                    raise StandInHostError(f"the stand-in host refused the rule: {line}")
            if self.process.poll() is not None:
                break
            time.sleep(0.005)
        raise StandInHostError("the stand-in host did not take the rule")

    def _log_size(self):
        try:
            return os.path.getsize(self._log_path)
        except (OSError, TypeError):
            return 0

    def _log_since(self, offset):
        """The whole log lines written after byte `offset`."""
        try:
            with open(self._log_path, "rb") as log:
                log.seek(offset)
                text = log.read(LOG_LIMIT)
        except (OSError, TypeError):
            return []
        return text[:text.rfind(b"\n") + 1].decode(errors="replace").splitlines()

    def refusals(self):
        """The log lines of the commands a strict replay refused so far, since no rule of its
        scenario took them: each names the command and the rule it came nearest to."""
        lines = self.log.decode(errors="replace").splitlines()
        if self.log_format == "json":
            import json
            found = []
            for line in lines:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                if "command" in entry and str(entry.get("message", "")).startswith(
                        STRICT_REPLAY_WORDS):
                    found.append(f"{entry['command']}  => {entry['result']}  {entry['message']}")
            return found
        return [line for line in lines if "  => " in line and STRICT_REPLAY_WORDS in line]

    def json_log(self):
        """The log so far (after stop(): all of it) as a list of objects."""
        import json
        return [json.loads(line) for line in self.log.decode().splitlines() if line.startswith("{")]

    def start(self):
        if self.process is not None:
            raise StandInHostError("this stand-in host is already started; stop() it first")
        self._files = tempfile.TemporaryDirectory(prefix="morvane-hostsim-")
        self._log_path = os.path.join(self._files.name, "host.log")
        ready_read, ready_write = os.pipe()
        command = [os.fspath(self.hostsim), "--ready-fd", str(ready_write),
                   "--log-format", self.log_format]
        if self.scenario is not None or self.scenario_file is not None:
            command += ["--scenario", self._scenario_file()]
            if self.strict is not None:
                command.append("--strict" if self.strict else "--lenient")
            if self.allow_playback_repeats:
                command.append("--allow-playback-repeats")
        if self.control:
            # Beside the exchange directory, never in it.
            self._control_path = os.path.join(self._files.name, "control")
            command += ["--control", self._control_path]
        if self.exchange_dir is not None:
            command += ["--exchange-dir", self.exchange_dir]
        if self.drive_root is not None:
            command += ["--drive-root", self.drive_root]
        if self.install_samples:
            command.append("--install-samples")
        if self.clear_exchange_files:
            command.append("--clear-exchange-files")
        command += self.faults
        try:
            with open(self._log_path, "wb") as log:
                self.process = subprocess.Popen(command, pass_fds=(ready_write,), stdout=log,
                                                stderr=subprocess.STDOUT,
                                                stdin=subprocess.DEVNULL)
        except BaseException:
            os.close(ready_read)
            self._cleanup()
            raise
        finally:
            os.close(ready_write)
        # Whatever happens to this object, its host does not outlive it.
        self._finalizer = weakref.finalize(self, _kill, self.process)
        try:
            ready, _, _ = select.select([ready_read], [], [], self.timeout)
            signal_text = os.read(ready_read, 16) if ready else b""
        finally:
            os.close(ready_read)
        if signal_text != b"ready\n":
            _kill(self.process)
            status = self.process.returncode
            output = self.log.decode(errors="replace")
            self.process = None
            self._cleanup()
            if status == _STATUS_DIRECTORY_TAKEN:
                raise StandInHostError(f"another host already serves the exchange directory: "
                                       f"{output}")
            raise StandInHostError(f"morvane-hostsim did not start serving "
                                   f"(status {status}): {output}")
        return self

    def _cleanup(self):
        if self._finalizer is not None:
            self._finalizer.detach()
            self._finalizer = None
        if self._log_path is not None:
            self._log = self.log
            self._log_path = None
        if self._files is not None:
            self._files.cleanup()
            self._files = None
            self._control_path = None

    def stop(self):
        """Stops the host with SIGTERM and returns its log; it leaves no busy file."""
        if self.process is None:
            return self.log.decode(errors="replace")
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            _kill(self.process)
        status = self.process.returncode
        self.process = None
        refused = self.refusals() if status == _STATUS_STRICT_MISSES else []
        self._cleanup()
        if refused:
            raise StandInHostError("the strict replay refused commands that no rule of its "
                                   "scenario took:\n" + "\n".join(refused))
        if status != 0:
            raise StandInHostError(f"morvane-hostsim ended with status {status}")
        if self.exchange_dir is not None and os.path.exists(os.path.join(self.exchange_dir, BUSY_FILE)):
            raise StandInHostError("morvane-hostsim left its busy file behind")
        return self.log.decode(errors="replace")

    def __enter__(self):
        return self.start()

    def __exit__(self, exc_type, exc, traceback):
        if exc_type is None:
            self.stop()
            return False
        # The block's own exception is what the test must see; a failure to stop is added to it.
        try:
            self.stop()
        except Exception as stop_error:  # noqa: BLE001 - reported beside the block's own
            if hasattr(exc, "add_note"):
                exc.add_note(f"and stopping the stand-in host failed: {stop_error}")
        return False


class ExchangeWatchError(RuntimeError):
    """morvanectl watch or record did not start, or did not end cleanly."""


def morvanectl_program(morvanectl=None):
    """The morvanectl to run: `morvanectl`, else MORVANE_MORVANECTL, else morvanectl on PATH;
    None when there is none."""
    return morvanectl or os.environ.get("MORVANE_MORVANECTL") or shutil.which("morvanectl")


def watched_directory(morvanectl):
    """The exchange directory a morvanectl build watches and its library uses, as its
    --version says; None when it cannot be run."""
    try:
        version = subprocess.run([morvanectl, "--version"], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=30, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    found = re.search(rb"^exchange directory (.*?)\r?$", version.stdout, re.MULTILINE)
    return os.fsdecode(found.group(1)) if found else None


def same_directory(a, b):
    """True when two exchange directories are one, written with or without a last separator."""
    def placed(path):
        return os.path.normcase(os.path.realpath(os.fsdecode(path).rstrip("/\\") or os.sep))
    return placed(a) == placed(b)


class ExchangeWatch:
    """morvanectl watch beside a test, or morvanectl record with recording=PATH: every exchange
    in the directory its build uses (see watched_directory()), from any client, as the watch's
    lines, and their timeline page.

    page: the timeline page to write (--html); None for none.
    recording: the recording to write; with new_episodes, a recording to add to (its rules
        kept where the session meets them, the other exchanges recorded); with overwrite, one
        to replace.
    Its output goes to files, never to a pipe nobody reads; stop() ends it as Ctrl+C does.
    """

    def __init__(self, morvanectl=None, page=None, recording=None, new_episodes=False,
                 overwrite=False, timeout=10.0):
        self.morvanectl = morvanectl_program(morvanectl)
        self.page = os.fsdecode(page) if page is not None else None
        self.recording = os.fsdecode(recording) if recording is not None else None
        if (new_episodes or overwrite) and self.recording is None:
            raise ValueError("new_episodes and overwrite are for a recording")
        self.new_episodes = new_episodes
        self.overwrite = overwrite
        self.timeout = _seconds(timeout, "timeout")
        self.process = None
        self.status = None
        self._files = None
        self._lines = ""
        self._errors = ""

    def start(self):
        if self.process is not None:
            raise ExchangeWatchError("this watch is already started; stop() it first")
        if self.morvanectl is None:
            raise ExchangeWatchError("no morvanectl to watch with: put it on PATH or name it in "
                                     "MORVANE_MORVANECTL")
        command = [os.fspath(self.morvanectl)]
        if self.recording is not None:
            command += ["record", self.recording]
            if self.new_episodes:
                command.append("--new-episodes")
            if self.overwrite:
                command.append("--overwrite")
        else:
            command.append("watch")
        if self.page is not None:
            command += ["--html", self.page]
        self._files = tempfile.TemporaryDirectory(prefix="morvanectl-watch-")
        out_path = os.path.join(self._files.name, "lines.txt")
        err_path = os.path.join(self._files.name, "errors.txt")
        # On Windows a group of its own, so that Ctrl+Break reaches it alone.
        flags = subprocess.CREATE_NEW_PROCESS_GROUP if _WINDOWS else 0
        try:
            with open(out_path, "wb") as out, open(err_path, "wb") as err:
                self.process = subprocess.Popen(command, stdout=out, stderr=err,
                                                stdin=subprocess.DEVNULL, creationflags=flags)
        except OSError as error:
            self._cleanup()
            raise ExchangeWatchError(f"cannot run {self.morvanectl}: {error}") from None
        # Said once the watch has its first look: any exchange after it is seen.
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if b"morvanectl: watching" in self._read(err_path):
                return self
            if self.process.poll() is not None:
                break
            time.sleep(0.005)
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.status = self.process.returncode
        self.process = None
        errors = self._read(err_path).decode(errors="replace").strip()
        self._cleanup()
        raise ExchangeWatchError(f"{' '.join(command[:2])} did not start watching "
                                 f"(status {self.status}): {errors}")

    def _read(self, path):
        try:
            with open(path, "rb") as text:
                return text.read()
        except OSError:
            return b""

    @property
    def lines(self):
        """The watch's lines so far, as text (after stop(): all of them)."""
        if self._files is None:
            return self._lines
        return self._read(os.path.join(self._files.name, "lines.txt")).decode(errors="replace")

    @property
    def errors(self):
        """What it said on stderr (after stop(): all of it)."""
        if self._files is None:
            return self._errors
        return self._read(os.path.join(self._files.name, "errors.txt")).decode(errors="replace")

    def stop(self):
        """Ends it as Ctrl+C does: the exchange under way is told as far as it got, the page and
        the recording are finished. Returns its exit status (0 for a clean end)."""
        if self.process is None:
            return self.status
        if self.process.poll() is None:
            self.process.send_signal(signal.CTRL_BREAK_EVENT if _WINDOWS else signal.SIGINT)
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            _kill(self.process)
        self.status = self.process.returncode
        self.process = None
        self._cleanup()
        return self.status

    def _cleanup(self):
        if self._files is not None:
            self._lines, self._errors = self.lines, self.errors
            self._files.cleanup()
            self._files = None

    def __enter__(self):
        return self.start()

    def __exit__(self, exc_type, exc, traceback):
        self.stop()
        return False
