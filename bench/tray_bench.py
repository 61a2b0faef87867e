#!/usr/bin/python3
"""Tray benchmark, run on a private session bus (bench/run-tray starts it): our program
against a bare Qt 6 tray program, each on its own Xvfb with the test panel. Prints the
time from start to the tray item's registration, the idle RSS and the CPU time over a
minute at a 1000 ms interval, each with its ratio to the floor.

Usage: tray_bench.py OUR_BINARY BARE_BINARY [ROUNDS] [CPU_SECONDS]"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop, wait_for  # noqa: E402

def cpu_seconds(pid):
    """CPU time of every thread of the process, from the scheduler's nanosecond counters."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total / 1e9


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def launch(desktop, binary, args):
    """Starts the program on the desktop; returns (process, seconds from the start to its
    item's registration)."""
    before = len(desktop.events("registered"))
    started = time.monotonic()
    process = desktop.start(*args, binary=binary)
    if not wait_for(lambda: len(desktop.events("registered")) > before, 20, 0.005):
        raise RuntimeError(f"{binary} never registered its item")
    return process, desktop.events("registered")[before]["t"] - started


def stop(process):
    process.terminate()
    process.wait(10)


def main():
    ours, bare = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    cpu_window = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    programs = {
        "tarnwell-watch": (ours, ["/Address", "127.0.0.1", "/Interval", "1000"]),
        "bare Qt tray": (bare, []),
    }
    desktop = Desktop(accessibility=False)
    try:
        starts = {name: [] for name in programs}
        for _ in range(rounds):
            for name, (binary, args) in programs.items():
                process, took = launch(desktop, binary, args)
                starts[name].append(took)
                stop(process)

        # Both run side by side for the idle figures, so they share the machine's state.
        running = {name: launch(desktop, binary, args)[0]
                   for name, (binary, args) in programs.items()}
        time.sleep(3)
        cpu0 = {n: cpu_seconds(p.pid) for n, p in running.items()}
        time.sleep(cpu_window)
        cpu = {n: cpu_seconds(p.pid) - cpu0[n] for n, p in running.items()}
        rss = {n: rss_kib(p.pid) for n, p in running.items()}
        if any(p.poll() is not None for p in running.values()):
            raise RuntimeError("a program ended during the measurement")
        for process in running.values():
            stop(process)
    finally:
        desktop.close()

    ours_name, floor = "tarnwell-watch", "bare Qt tray"
    start = {n: statistics.median(v) * 1000 for n, v in starts.items()}
    rows = [
        ("start to tray registration, ms (median of %d)" % rounds, start, 1.2),
        ("idle RSS, MiB", {n: v / 1024 for n, v in rss.items()}, 1.15),
        ("CPU over %.0f s at 1000 ms, ms" % cpu_window, {n: v * 1000 for n, v in cpu.items()},
         1.5),
    ]
    print(f"{'figure':48} {'ours':>10} {'floor':>10} {'ratio':>7}  aim")
    for title, values, aim in rows:
        floor_value = values[floor]
        ratio = values[ours_name] / floor_value if floor_value else float("inf")
        print(f"{title:48} {values[ours_name]:10.1f} {floor_value:10.1f} {ratio:7.2f}  "
              f"<= {aim}")


if __name__ == "__main__":
    main()
