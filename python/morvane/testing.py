# SPDX-License-Identifier: MIT
"""A stand-in host for tests: morvane-hostsim started, truly serving, and stopped cleanly.

    from morvane.testing import StandInHost
    with StandInHost(exchange_dir=d, faults=["--busy-ms", "500"]) as host:
        ...
"""

import errno
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import weakref

from morvane import _seconds

__all__ = ["StandInHost", "StandInHostError"]

BUSY_FILE = "__MV_busy.txt"

# The host's log goes to a file, never to a pipe that nobody reads while the host serves: a
# full pipe would stop the host in the middle of a command. Only its last LOG_LIMIT bytes are
# kept in memory.
LOG_LIMIT = 4 * 1024 * 1024

# The status with which morvane-hostsim refuses a directory that another host serves.
_STATUS_DIRECTORY_TAKEN = 3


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
    It waits for the host's own readiness signal (--ready-fd), never for a fixed time.
    """

    def __init__(self, exchange_dir=None, faults=(), hostsim=None, drive_root=None,
                 install_samples=True, timeout=10.0, scenario=None, control=False,
                 log_format="text", scenario_file=None, clear_exchange_files=False):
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
        self._cleanup()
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
