"""A stand-in host for tests: morvane-hostsim started, truly serving, and stopped cleanly.

    from morvane.testing import StandInHost
    with StandInHost(exchange_dir=d, faults=["--busy-ms", "500"]) as host:
        ...
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile

__all__ = ["StandInHost", "StandInHostError"]

BUSY_FILE = "__MV_busy.txt"


class StandInHostError(RuntimeError):
    """The stand-in host did not start, or did not stop cleanly."""


class StandInHost:
    """Runs morvane-hostsim on an exchange directory for the length of a `with` block.

    exchange_dir: the directory to serve (default: the library's own).
    faults: further morvane-hostsim options, such as ["--force-code", "-2"].
    hostsim: the program (default: morvane-hostsim on PATH).
    drive_root, install_samples: as the options of the same names.
    scenario: scenario rules, as the text of a scenario file or a path to one.
    control: True for a control FIFO, through which add_rule() changes a running host.
    log_format: "text" or "json" (see json_log()).
    It waits for the host's own readiness signal (--ready-fd), never for a fixed time.
    """

    def __init__(self, exchange_dir=None, faults=(), hostsim=None, drive_root=None,
                 install_samples=True, timeout=10.0, scenario=None, control=False,
                 log_format="text"):
        self.exchange_dir = os.fspath(exchange_dir) if exchange_dir is not None else None
        self.faults = list(faults)
        self.hostsim = hostsim or shutil.which("morvane-hostsim") or "morvane-hostsim"
        self.drive_root = drive_root
        self.install_samples = install_samples
        self.timeout = timeout
        self.scenario = scenario
        self.control = control
        self.log_format = log_format
        self.process = None
        self.log = b""
        self._files = None
        self._control_path = None

    def _scenario_file(self):
        if isinstance(self.scenario, os.PathLike) or (
                isinstance(self.scenario, str) and "\n" not in self.scenario
                and os.path.isfile(self.scenario)):
            return os.fspath(self.scenario)
        path = os.path.join(self._files.name, "scenario.txt")
        with open(path, "w") as out:
            out.write(self.scenario)
        return path

    def add_rule(self, rule):
        """Adds a scenario rule to the running host, tried before all others."""
        if self._control_path is None:
            raise StandInHostError("the host was started without control=True")
        with open(self._control_path, "w") as control:
            control.write(rule.strip() + "\n")

    def json_log(self):
        """The log so far (after stop(): all of it) as a list of objects."""
        import json
        return [json.loads(line) for line in self.log.decode().splitlines() if line.startswith("{")]

    def start(self):
        self._files = tempfile.TemporaryDirectory(prefix="morvane-hostsim-")
        ready_read, ready_write = os.pipe()
        command = [os.fspath(self.hostsim), "--ready-fd", str(ready_write),
                   "--log-format", self.log_format]
        if self.scenario is not None:
            command += ["--scenario", self._scenario_file()]
        if self.control:
            # Beside the exchange directory, never in it.
            self._control_path = os.path.join(self._files.name, "control")
            command += ["--control", self._control_path]
        if self.exchange_dir is not None:
            command += ["--exchange-dir", self.exchange_dir]
        if self.drive_root is not None:
            command += ["--drive-root", os.fspath(self.drive_root)]
        if self.install_samples:
            command.append("--install-samples")
        command += self.faults
        try:
            self.process = subprocess.Popen(command, pass_fds=(ready_write,),
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL)
        finally:
            os.close(ready_write)
        try:
            ready, _, _ = select.select([ready_read], [], [], self.timeout)
            signal_text = os.read(ready_read, 16) if ready else b""
        finally:
            os.close(ready_read)
        if signal_text != b"ready\n":
            self.process.kill()
            output, _ = self.process.communicate()
            raise StandInHostError(f"morvane-hostsim did not start serving "
                                   f"(status {self.process.returncode}): {output.decode(errors='replace')}")
        return self

    def stop(self):
        """Stops the host with SIGTERM and returns its log; it leaves no busy file."""
        if self.process is None:
            return self.log.decode(errors="replace")
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            output, _ = self.process.communicate(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            output, _ = self.process.communicate()
        self.log += output
        status = self.process.returncode
        self.process = None
        if self._files is not None:
            self._files.cleanup()
            self._files = None
            self._control_path = None
        if status != 0:
            raise StandInHostError(f"morvane-hostsim ended with status {status}")
        if self.exchange_dir is not None and os.path.exists(os.path.join(self.exchange_dir, BUSY_FILE)):
            raise StandInHostError("morvane-hostsim left its busy file behind")
        return self.log.decode(errors="replace")

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False
