#!/usr/bin/python3
"""Tooltip benchmark, run on a private session bus (bench/run-tray starts it), on the
desktop with the test panel: the CPU time one change of the tooltip costs the program's
tray icon (tw_tip_bench ours) against a bare QSystemTrayIcon (tw_tip_bench bare), and the
wakes of the toolkit's bus thread it causes, each run ROUNDS times in turn, medians
printed with their ratio.

Usage: tip_bench.py TIP_BENCH [ROUNDS]"""

import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop  # noqa: E402


def main():
    bench = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    desktop = Desktop(accessibility=False)
    costs = {"ours": [], "bare": []}
    wakes = {"ours": [], "bare": []}
    try:
        for _ in range(rounds):
            for kind in costs:
                out = subprocess.run([bench, kind], env=desktop.environment(),
                                     capture_output=True, text=True, timeout=120)
                if out.returncode != 0:
                    sys.stdout.write(out.stdout + out.stderr)
                    return 1
                found = re.search(r"([\d.]+) us a change, all threads", out.stdout)
                costs[kind].append(float(found.group(1)))
                woke = re.search(r"([\d.]+) wakes a change", out.stdout)
                wakes[kind].append(float(woke.group(1)))
    finally:
        desktop.close()
    ours = statistics.median(costs["ours"])
    bare = statistics.median(costs["bare"])
    title = f"CPU of one tooltip change, us (median of {rounds})"
    print(f"{title:50} {ours:9.1f} {bare:9.1f} {ours / bare:7.2f}  bare QSystemTrayIcon, -")
    # A change costs about as much as one wake of the loop, whose cost moves from run to
    # run: the spread says how far apart two equal programs could read.
    print(f"{'  each run, ours':50} " + " ".join(f"{c:.0f}" for c in costs["ours"]))
    print(f"{'  each run, bare':50} " + " ".join(f"{c:.0f}" for c in costs["bare"]))
    ours_wakes = statistics.median(wakes["ours"])
    bare_wakes = statistics.median(wakes["bare"])
    print(f"{'wakes of the bus thread per tooltip change':50} {ours_wakes:9.2f} "
          f"{bare_wakes:9.2f} {ours_wakes / bare_wakes if bare_wakes else float('inf'):7.2f}"
          f"  bare QSystemTrayIcon, 1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
