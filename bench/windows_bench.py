#!/usr/bin/python3
"""The Windows program's figures, each as a ratio against a peer measured in the same run:

- size: the stripped, statically linked tarnwell-watch.exe against the stripped Linux
  binary (which links Qt and the C++ runtime as shared libraries);
- CPU per probe under Wine: our echo path (IcmpSendEcho through one handle, as the poll
  does) against Wine's own ping.exe started as a process for each probe. CPU is counted
  for the whole Wine session (wineserver and Wine's services included) in a cpuacct
  cgroup of the run's own, so work that Wine does on another process's behalf counts.

Usage: windows_bench.py WIN_BUILD_DIR LINUX_BINARY
Pings only 127.0.0.1.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

CGROUP_ROOT = "/sys/fs/cgroup/cpuacct"
PROBES = 2000
PING_RUNS = 30
ROUNDS = 3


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


def main(build, linux_binary):
    exe = os.path.join(build, "tarnwell-watch.exe")
    bench = os.path.join(build, "bench", "win32", "tw_win32_echo_bench.exe")
    win_size = stripped_size(exe, "x86_64-w64-mingw32-strip")
    linux_size = stripped_size(linux_binary, "strip")
    print(f"size: tarnwell-watch.exe {win_size} bytes (static), Linux tarnwell-watch "
          f"{linux_size} bytes (Qt shared); ratio {win_size / linux_size:.2f}")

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
    finally:
        subprocess.run(["timeout", "30", "wineserver", "-k"], env=env)
        cgroup.close()
        shutil.rmtree(prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
