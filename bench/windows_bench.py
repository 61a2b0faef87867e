#!/usr/bin/python3
"""The Windows program's figures, each as a ratio against a peer measured in the same run:

- size: the stripped, statically linked tarnwell-watch.exe against the stripped Linux
  binary (which links Qt and the C++ runtime as shared libraries);
- CPU per probe under Wine: our echo path (IcmpSendEcho through one handle, as the poll
  does) against Wine's own ping.exe started as a process for each probe. CPU is counted
  for the whole Wine session (wineserver and Wine's services included) in a cpuacct
  cgroup of the run's own, so work that Wine does on another process's behalf counts;
- start to icon under Wine: from starting the program until Wine's tray shows its icon,
  against a bare Win32 program that adds one notification icon and nothing else
  (bench/win32/BareTrayIcon.cpp), alternating, on a private Xvfb.

Usage: windows_bench.py WIN_BUILD_DIR LINUX_BINARY
Pings only 127.0.0.1.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CGROUP_ROOT = "/sys/fs/cgroup/cpuacct"
PROBES = 2000
PING_RUNS = 30
ROUNDS = 3
ICON_ROUNDS = int(os.environ.get("TW_BENCH_ROUNDS", "10"))
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stripped_size(path, strip):
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(path))
        subprocess.run([strip, "-o", copy, path], check=True)
        return os.path.getsize(copy)


class Cgroup:
    """A cpuacct cgroup holding this process and so everything it starts."""

    def __init__(self):
        self.path = os.path.join(CGROUP_ROOT, f"tw-bench-{os.getpid()}")
        os.mkdir(self.path)
        self.parent = None
        with open("/proc/self/cgroup") as f:
            for line in f:
                fields = line.strip().split(":")
                if "cpuacct" in fields[1].split(","):
                    self.parent = os.path.join(CGROUP_ROOT, fields[2].lstrip("/"))
        with open(os.path.join(self.path, "tasks"), "w") as f:
            f.write(str(os.getpid()))

    def usage_ns(self):
        with open(os.path.join(self.path, "cpuacct.usage")) as f:
            return int(f.read())

    def close(self):
        with open(os.path.join(self.parent or CGROUP_ROOT, "tasks"), "w") as f:
            f.write(str(os.getpid()))
        try:
            os.rmdir(self.path)
        except OSError:
            pass  # a process of the run still lives; the kernel frees the group with it


def run(env, argv, expect):
    # Through a file, not a pipe: Wine's own processes would inherit a pipe and hold it.
    with tempfile.TemporaryFile() as out:
        subprocess.run(["timeout", "300"] + argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    if expect not in text:
        raise RuntimeError(f"{argv[1:]} gave no '{expect}': {text[-300:]}")
    return text


def cpu_of(cgroup, action):
    before = cgroup.usage_ns()
    action()
    return cgroup.usage_ns() - before


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,), **QUIET)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    return xvfb, ":" + number.decode().strip()


def tray_shown(env):
    """Whether Wine's tray window is mapped: it is while it holds an icon."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Wine System Tray"],
                          env=env, **QUIET).returncode == 0


def wait_until(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.002)
    return predicate()


def start_to_icon(env, argv):
    """Seconds from starting argv until its icon shows; then it is asked to close."""
    if not wait_until(lambda: not tray_shown(env), 15):
        raise RuntimeError("an icon of an earlier round is still shown")
    began = time.monotonic()
    program = subprocess.Popen(["timeout", "120", "wine"] + argv, env=env, **QUIET)
    if not wait_until(lambda: tray_shown(env), 60):
        program.kill()
        raise RuntimeError(f"{argv[0]} showed no icon")
    took = time.monotonic() - began
    # Without /f, taskkill asks the program's windows to close (WM_CLOSE).
    subprocess.run(["timeout", "30", "wine", "taskkill", "/im", os.path.basename(argv[0])],
                   env=env, **QUIET)
    try:
        program.wait(30)
    except subprocess.TimeoutExpired:
        program.kill()
        raise RuntimeError(f"{argv[0]} did not close")
    return took


def icon_figures(build, env):
    exe = os.path.join(build, "tarnwell-watch.exe")
    bare = os.path.join(build, "bench", "win32", "tw_win32_bare_tray.exe")
    xvfb, display = start_display()
    env = dict(env, DISPLAY=display)
    try:
        subprocess.run(["timeout", "30", "wineserver", "-p"], env=env, **QUIET)
        start_to_icon(env, [bare])  # starts Wine's desktop and tray once, for both
        ours, theirs = [], []
        for _ in range(ICON_ROUNDS):
            theirs.append(start_to_icon(env, [bare]))
            ours.append(start_to_icon(env, [exe, "/Addr", "127.0.0.1"]))
        our_ms = statistics.median(ours) * 1000
        bare_ms = statistics.median(theirs) * 1000
        print(f"start to icon under Wine: ours {our_ms:.0f} ms, bare Win32 tray program "
              f"{bare_ms:.0f} ms (medians of {ICON_ROUNDS}); ratio ours/bare "
              f"{our_ms / bare_ms:.2f}")
    finally:
        subprocess.run(["timeout", "30", "wineserver", "-k"], env=env, **QUIET)
        xvfb.terminate()
        xvfb.wait(10)


def main(build, linux_binary):
    exe = os.path.join(build, "tarnwell-watch.exe")
    bench = os.path.join(build, "bench", "win32", "tw_win32_echo_bench.exe")
    win_size = stripped_size(exe, "x86_64-w64-mingw32-strip")
    linux_size = stripped_size(linux_binary, "strip")
    print(f"size: tarnwell-watch.exe {win_size} bytes (static), Linux tarnwell-watch "
          f"{linux_size} bytes (Qt shared); ratio {win_size / linux_size:.2f}")
    print(f"tarnwell-watch.exe as built with the default build type: "
          f"{os.path.getsize(exe)} bytes ({'stripped' if os.path.getsize(exe) == win_size else 'not stripped'})")

    prefix = tempfile.mkdtemp(prefix="tw-bench-wine-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("DISPLAY", None)  # console programs only
    cgroup = Cgroup()
    try:
        # One session for the whole run: a persistent wineserver keeps Wine's services
        # up, so neither side pays for starting them.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        subprocess.run(["timeout", "30", "wineserver", "-p"], env=env, **quiet)
        subprocess.run(["timeout", "180", "wineboot", "-i"], env=env, **quiet)
        run(env, ["wine", bench, "127.0.0.1", "10"], "answered: 10")
        run(env, ["wine", "ping", "-n", "1", "127.0.0.1"], "Reply from 127.0.0.1")

        ours = []
        theirs = []
        for _ in range(ROUNDS):
            idle = cpu_of(cgroup, lambda: run(env, ["wine", bench, "127.0.0.1", "0"],
                                              "answered: 0"))
            busy = cpu_of(cgroup, lambda: run(env, ["wine", bench, "127.0.0.1", str(PROBES)],
                                              f"answered: {PROBES}"))
            ours.append(max(busy - idle, 0) / PROBES)

            def pings():
                for _ in range(PING_RUNS):
                    run(env, ["wine", "ping", "-n", "1", "127.0.0.1"], "Reply from 127.0.0.1")
            theirs.append(cpu_of(cgroup, pings) / PING_RUNS)
        our_ms = statistics.median(ours) / 1e6
        their_ms = statistics.median(theirs) / 1e6
        print(f"cpu per probe under Wine: ours {our_ms:.4f} ms (in-process, {PROBES} probes), "
              f"ping.exe {their_ms:.3f} ms (a process per probe); "
              f"ratio ping.exe/ours {their_ms / our_ms:.0f}")
        subprocess.run(["timeout", "30", "wineserver", "-k"], env=env)
        subprocess.run(["timeout", "30", "wineserver", "-w"], env=env)
        icon_figures(build, env)
    finally:
        subprocess.run(["timeout", "30", "wineserver", "-k"], env=env)
        cgroup.close()
        shutil.rmtree(prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
