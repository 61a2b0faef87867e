#!/usr/bin/python3
"""Runs the Windows build's tests under Wine: a fresh prefix on a private Xvfb display,
the whole Wine session inside the client namespace of a test network of its own (Wine
sends ICMP from the namespace its wineserver started in).

1. the portable core's unit tests, compiled for Windows;
2. the Win32 layer's tests;
3. the graph window on the X display, with the real mouse and keyboard
   (tests/win32/e2e/test_graph_window.py);
4. the real program, observed from outside (tests/win32/e2e/test_windows.py);
5. with --i686 DIR, the 32-bit program of that build (its tarnwell-watch.exe) in the same
   64-bit prefix, through WoW64: the end-to-end tests marked for it, with this build's
   helper.

Usage: run_windows_tests.py BUILD_DIR [--i686 BUILD32_DIR] [PART...]
   (parts: unit win32 graph e2e e2e32; default all, e2e32 only with --i686)
Each part prints "PART: N passed, M failed"; the run ends with the line "N passed, M failed".
"""

import getpass
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e", "tray"))
from topology import Topology  # noqa: E402

# Unit tests whose expectations are Linux's own; each has a Windows counterpart.
LINUX_ONLY = os.path.join(HERE, "linux-only-unit-tests.txt")


def linux_only_filter():
    patterns = []
    with open(LINUX_ONLY, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                patterns.append(line)
    return "-" + ":".join(patterns) if patterns else "*"


def start_display(namespace):
    # Inside the namespace, reachable only through its own abstract socket: a socket file
    # in /tmp/.X11-unix could be taken over by another X server that picked the same
    # number, and Wine would draw on that one.
    read, write = os.pipe()
    xvfb = subprocess.Popen(["ip", "netns", "exec", namespace, "Xvfb", "-displayfd", str(write),
                             "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-nolisten",
                             "unix"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    return xvfb, ":" + number.decode().strip()


def gtest_counts(output):
    """(passed, failed) from GoogleTest's own summary, or None when it never printed one:
    an exit status alone proves nothing (a 64-bit program without 64-bit Wine exits 0)."""
    ran = re.search(r"^\[==========\] (\d+) tests? from .* ran\.", output, re.M)
    if not ran:
        return None
    total = int(ran.group(1))
    passed = re.search(r"^\[  PASSED  \] (\d+) tests?\.", output, re.M)
    passed = int(passed.group(1)) if passed else 0
    skipped = re.search(r"^\[  SKIPPED \] (\d+) tests?, listed below:", output, re.M)
    skipped = int(skipped.group(1)) if skipped else 0
    return passed, total - passed - skipped


class Session:
    def __init__(self, build):
        self.build = build
        self.topology = Topology("w" + str(os.getpid()))
        self.prefix = tempfile.mkdtemp(prefix="tw-wine-")
        self.xvfb = None
        self.env = None

    def __enter__(self):
        self.topology.up()
        self.xvfb, display = start_display(self.topology.client)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY=display,
                        WINEARCH="win64",
                        TW_WIN_BUILD=self.build,
                        TW_TOPOLOGY=f"{self.topology.client},{self.topology.router},"
                        f"{self.topology.host},{self.topology.host_name}")
        return self

    def inside(self, argv, timeout, env=None):
        """Runs argv in the client namespace under `timeout`; its output and status.

        Output goes through a file, never a pipe: a Wine program may start Wine's own
        long-lived processes (wineserver, services, explorer), which inherit its standard
        handles and would hold a pipe open for the rest of the session."""
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(["ip", "netns", "exec", self.topology.client, "timeout",
                                   str(timeout)] + argv, env=dict(self.env, **(env or {})),
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                  cwd=TOP)
            out.seek(0)
            return subprocess.CompletedProcess(argv, done.returncode,
                                               out.read().decode("utf-8", "replace"))

    def __exit__(self, *exc):
        if self.env is not None:
            self.inside(["wineserver", "-k"], 30)
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        self.topology.down()
        shutil.rmtree(self.prefix, ignore_errors=True)


def run_e2e(session, env, script="test_windows.py"):
    """(passed, failed) of the e2e `script` run with `env` added to the session's."""
    e2e = session.inside(["/usr/bin/python3", os.path.join(TOP, "tests", "e2e",
                                                           "run_python_tests.py"),
                          os.path.join(HERE, "e2e", script)], 900, env)
    print(e2e.stdout)
    line = re.findall(r"^(\d+) passed, (\d+) failed", e2e.stdout, re.M)
    if not line:
        print(f"no result line (exit {e2e.returncode})")
        return 0, 1
    p, f = (int(x) for x in line[-1])
    return p, f if f or e2e.returncode == 0 else 1


def main(build, program32, parts):
    passed = failed = 0
    with Session(build) as session:
        # No wineserver of this prefix may run outside the namespace. One persistent
        # server for the whole run, started with no handles of ours.
        session.inside(["wineserver", "-k"], 30)
        session.inside(["wineserver", "-p"], 30)
        boot = session.inside(["wineboot", "-i"], 180)
        print(f"wineboot: exit {boot.returncode}")
        programs = [
            ("unit", os.path.join(build, "tests", "unit", "tw_unit_tests.exe"),
             ["--gtest_filter=" + linux_only_filter()]),
            ("win32", os.path.join(build, "tests", "win32", "tw_win32_tests.exe"), []),
        ]
        for name, exe, args in programs:
            if name not in parts:
                continue
            run = session.inside(["wine", exe] + args, 600)
            print(run.stdout)
            counts = gtest_counts(run.stdout)
            if counts is None:
                print(f"{name}: no GoogleTest summary (exit {run.returncode})")
                failed += 1
                continue
            p, f = counts
            if run.returncode != 0 and f == 0:
                f = 1
            print(f"{name}: {p} passed, {f} failed")
            passed += p
            failed += f
        if "graph" in parts:
            p, f = run_e2e(session, {}, "test_graph_window.py")
            print(f"graph: {p} passed, {f} failed")
            passed += p
            failed += f
        for name, env in (("e2e", {}), ("e2e32", {"TW_WIN_PROGRAM": program32,
                                                   "TW_WIN_SUBSET": "32-bit"})):
            if name not in parts:
                continue
            # Each part starts without the logs an earlier one left in the prefix.
            shutil.rmtree(os.path.join(session.prefix, "drive_c", "users", getpass.getuser(),
                                       "AppData", "Roaming", "Orvantis Works"),
                          ignore_errors=True)
            p, f = run_e2e(session, env)
            print(f"{name}: {p} passed, {f} failed")
            passed += p
            failed += f
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def stop(signum, frame):
    raise SystemExit(128 + signum)  # so the network and the display are taken down


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, stop)
    args = sys.argv[1:]
    build32 = None
    if "--i686" in args:
        at = args.index("--i686")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        build32 = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    parts = args[1:] or ["unit", "win32", "graph", "e2e"] + (["e2e32"] if build32 else [])
    if "e2e32" in parts and not build32:
        sys.exit("e2e32 needs --i686 BUILD32_DIR")
    program32 = os.path.join(build32, "tarnwell-watch.exe") if build32 else ""
    sys.exit(main(os.path.abspath(args[0]), program32, parts))
