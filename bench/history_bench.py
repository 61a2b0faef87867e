#!/usr/bin/python3
"""History benchmark, run on a private session bus (bench/run-tray starts it): the
program with /Stats /History against the same build without them, side by side on one
virtual desktop with the test panel, each pinging a loopback address of its own at
/Interval 1000 /Timeout 500. Prints the CPU time of each over the window and their ratio,
with the lines the history file got.

Usage: history_bench.py BINARY [CPU_SECONDS]"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tray_bench import cpu_seconds, launch, stop  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop  # noqa: E402


def main():
    binary = sys.argv[1]
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    common = ["/Interval", "1000", "/Timeout", "500"]
    programs = {
        "without": ["/Address", "127.0.0.2"] + common,
        "with /Stats /History": ["/Address", "127.0.0.3"] + common + ["/Stats", "/History"],
    }
    desktop = Desktop(accessibility=False)
    try:
        running = {name: launch(desktop, binary, args)[0] for name, args in programs.items()}
        time.sleep(3)
        before = {n: cpu_seconds(p.pid) for n, p in running.items()}
        time.sleep(window)
        used = {n: cpu_seconds(p.pid) - before[n] for n, p in running.items()}
        if any(p.poll() is not None for p in running.values()):
            raise RuntimeError("a program ended during the measurement")
        for process in running.values():
            stop(process)
        history = os.path.join(desktop.log_folder(), "127.0.0.3.v2.csv")
        with open(history, "rb") as f:
            lines = f.read().count(b"\n")
    finally:
        desktop.close()
    ours, peer = used["with /Stats /History"] * 1000, used["without"] * 1000
    print(f"{'figure':50} {'ours':>9} {'peer':>9} {'ratio':>7}  peer, aim")
    print(f"{'CPU over %.0f s at 1000 ms with /Stats /History, ms' % window:50} {ours:9.2f} "
          f"{peer:9.2f} {ours / peer if peer else float('inf'):7.2f}  without them, 1.1")
    print(f"history file: {lines - 1} lines after its header")


if __name__ == "__main__":
    main()
