#!/usr/bin/python3
"""Echo helper benchmark (bench/run-tray starts it as root): the program run by nobody,
pinging 127.0.0.1 once a second, in two network namespaces of its own: one whose
ping_group_range admits every group (the datagram ICMP socket), one whose range admits
none, where only a copy of the echo helper given cap_net_raw by setcap can ping. Each
round runs both, one after the other, each on a virtual desktop of its own. Prints the
time from start to the tray item's registration, CPU per poll and voluntary context
switches per poll (the program and its helper together), each with its ratio to the
datagram path.

Usage: helper_bench.py OUR_BINARY [ROUNDS] [CPU_SECONDS]"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "tray"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "package"))
from desktop import wait_for  # noqa: E402
from netns import Namespace  # noqa: E402
from tray_bench import cpu_seconds, switches  # noqa: E402
from user_desktop import UserDesktop  # noqa: E402

ARGS = ["/Address", "127.0.0.1", "/Interval", "1000", "/Timeout", "500"]
RANGES = {"datagram socket": "0 2147483647", "echo helper": "1 0"}


def installed_copy(binary):
    """The program and its helper in a folder nobody can read, the helper alone given
    cap_net_raw, as the package's installation script gives it."""
    folder = tempfile.mkdtemp(prefix="tw-helper-bench-")
    os.chmod(folder, 0o755)
    for name in ("tarnwell-watch", "tarnwell-watch-echo"):
        shutil.copy(os.path.join(os.path.dirname(binary), name), folder)
    subprocess.run(["setcap", "cap_net_raw+ep", os.path.join(folder, "tarnwell-watch-echo")],
                   check=True, timeout=30)
    return folder, os.path.join(folder, "tarnwell-watch")


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[1] == str(pid):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def measure(namespace, binary, seconds):
    """(ms to registration, CPU ms, voluntary switches, helpers) of one run."""
    desktop = UserDesktop("nobody", namespace)
    try:
        started = time.monotonic()
        process = desktop.start(*ARGS, binary=binary)
        if not wait_for(lambda: desktop.events("registered"), 20, 0.005):
            raise RuntimeError("the item never registered: " + desktop.output())
        took = (desktop.events("registered")[0]["t"] - started) * 1000
        time.sleep(3)
        pids = [process.pid] + children(process.pid)
        cpu0 = sum(cpu_seconds(p) for p in pids)
        ctx0 = sum(switches(p)[0] for p in pids)
        time.sleep(seconds)
        cpu = (sum(cpu_seconds(p) for p in pids) - cpu0) * 1000
        ctx = sum(switches(p)[0] for p in pids) - ctx0
        if process.poll() is not None or "RTT" not in desktop.tooltip():
            raise RuntimeError("the program stopped pinging: " + desktop.output())
        return took, cpu, ctx, len(pids) - 1
    finally:
        desktop.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    folder, copy = installed_copy(binary)
    namespaces = {}
    try:
        for path, ping_range in RANGES.items():
            namespaces[path] = Namespace("tw-hb")
            namespaces[path].exec(["sysctl", "-qw", f"net.ipv4.ping_group_range={ping_range}"])
        results = {path: [] for path in RANGES}
        order = list(RANGES)
        for n in range(rounds):
            for path in (order if n % 2 == 0 else order[::-1]):
                results[path].append(measure(namespaces[path].name, copy, seconds))
    finally:
        for namespace in namespaces.values():
            namespace.close()
        shutil.rmtree(folder, ignore_errors=True)
    base, helper = "datagram socket", "echo helper"
    helpers = {path: {r[3] for r in results[path]} for path in RANGES}
    if helpers[base] != {0} or helpers[helper] != {1}:
        raise RuntimeError(f"not the path meant: helper processes {helpers}")
    rows = [("start to tray registration, ms (median of %d)" % rounds, 0, 1),
            ("CPU per poll, ms (program and helper)", 1, seconds),
            ("voluntary context switches per poll", 2, seconds)]
    print(f"{'figure':50} {'helper':>9} {'datagram':>9} {'ratio':>7}")
    for title, index, per in rows:
        value = {p: statistics.median(r[index] for r in results[p]) / per for p in RANGES}
        print(f"{title:50} {value[helper]:9.3f} {value[base]:9.3f} "
              f"{value[helper] / value[base] if value[base] else float('inf'):7.2f}")


if __name__ == "__main__":
    main()
