"""A Wine session for one test, as the Windows tests run theirs: a fresh 64-bit prefix,
its own Xvfb, every Wine process inside a network namespace with only loopback and a
resolver that is not there (the X server reachable only through that namespace's
abstract socket), each command under `timeout`, output through a file."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "tray"))
from desktop import end_process, start_reporting  # noqa: E402
from netns import Namespace  # noqa: E402


class WineSession:
    def __init__(self):
        self.namespace = Namespace("tw-pw")
        self.prefix = tempfile.mkdtemp(prefix="tw-wine-")
        self.xvfb = None
        try:
            self._start_x()
            self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                            WINEARCH="win64", DISPLAY=self.display)
            # One persistent server for the session, started with no handles of ours.
            self.run(["wineserver", "-p"], 30)
            boot = self.run(["wineboot", "-i"], 180)
            if boot.returncode != 0:
                raise RuntimeError(f"wineboot: exit {boot.returncode}\n{boot.stdout}")
        except BaseException:
            self.close()
            raise

    def _start_x(self):
        self.xvfb, number = start_reporting(
            ["ip", "netns", "exec", self.namespace.name, "Xvfb", "-displayfd", "{fd}",
             "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-nolisten", "unix"], "Xvfb")
        self.display = ":" + number

    def _argv(self, argv, timeout):
        return ["ip", "netns", "exec", self.namespace.name, "timeout", str(timeout)] + argv

    def run(self, argv, timeout):
        """argv to its end; its output (standard error too) and status. Wine's own
        long-lived processes would inherit a pipe and hold it open: a file it is."""
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(self._argv(argv, timeout), env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=timeout + 30)
            out.seek(0)
            return subprocess.CompletedProcess(argv, done.returncode,
                                               out.read().decode("utf-8", "replace"))

    def start(self, argv, timeout):
        """argv started in the session; the caller waits for it."""
        return subprocess.Popen(self._argv(argv, timeout), env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def close(self):
        if getattr(self, "env", None) is not None:
            self.run(["wineserver", "-k"], 30)
        if self.xvfb is not None:
            end_process(self.xvfb, 10)
        self.namespace.close()
        shutil.rmtree(self.prefix, ignore_errors=True)
