#!/usr/bin/python3
"""History benchmark, run on a private session bus (bench/run-tray starts it): the
program with /Stats /History against the same build without them, on one virtual desktop
with the test panel, each instance pinging a loopback address of its own at
/Interval 1000 /Timeout 500.

One idle instance's CPU over a minute is a few tens of milliseconds, and two instances of
one build with the same keys differ by up to a fifth from run to run; so COPIES instances
of each kind run at once, started in turn, and each kind's CPU is their sum. The "without"
instances are also split in two halves set against each other: the ratio of two equal
groups, the noise of the run beside the figure.

Two windows of CPU_SECONDS are measured: from 3 s after the start, which holds the first 20
polls, whose tooltip line changes with each poll ("из 1", "из 2", …) until the loss window
is full; and from 25 s, once it is full, the steady state the program then runs in.

Usage: history_bench.py BINARY [CPU_SECONDS] [COPIES]"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tray_bench import cpu_seconds, launch, stop  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop  # noqa: E402

WARM_UP_START = 3
STEADY_START = 25


def measure(binary, window, copies, address_of):
    """Runs `copies` instances of each kind, the n-th started one on address_of(n), and
    prints both windows' rows."""
    common = ["/Interval", "1000", "/Timeout", "500"]
    keys = {"without": [], "with": ["/Stats", "/History"]}
    desktop = Desktop(accessibility=False)
    try:
        running = []  # (kind, copy, process, address)
        for copy in range(copies):
            for kind in ("with", "without") if copy % 2 == 0 else ("without", "with"):
                address = address_of(len(running))
                process, _ = launch(desktop, binary, ["/Address", address] + common + keys[kind])
                running.append((kind, copy, process, address))
        started = time.monotonic()
        marks = {}
        for name, at in sorted({"warm-up from": WARM_UP_START, "warm-up to":
                                WARM_UP_START + window, "steady from": STEADY_START,
                                "steady to": STEADY_START + window}.items(),
                               key=lambda item: item[1]):
            time.sleep(max(0.0, started + at - time.monotonic()))
            marks[name] = [cpu_seconds(p.pid) for _, _, p, _ in running]
        if any(p.poll() is not None for _, _, p, _ in running):
            raise RuntimeError("a program ended during the measurement")
        for _, _, process, _ in running:
            stop(process)
        lines = 0
        for kind, _, _, address in running:
            if kind == "with":
                with open(os.path.join(desktop.log_folder(), f"{address}.v2.csv"), "rb") as f:
                    lines += f.read().count(b"\n") - 1
    finally:
        desktop.close()

    def used(phase, chosen):
        return 1000 * sum(marks[f"{phase} to"][i] - marks[f"{phase} from"][i]
                          for i, (kind, copy, _, _) in enumerate(running) if chosen(kind, copy))

    print(f"{'figure':58} {'ours':>9} {'peer':>9} {'ratio':>7}  peer, aim")
    for phase, label in (("warm-up", f"from {WARM_UP_START} s, the first 20 polls in it"),
                         ("steady", f"from {STEADY_START} s, the loss window full")):
        ours = used(phase, lambda kind, copy: kind == "with") / copies
        peer = used(phase, lambda kind, copy: kind == "without") / copies
        first = used(phase, lambda kind, copy: kind == "without" and copy % 2 == 0)
        second = used(phase, lambda kind, copy: kind == "without" and copy % 2 == 1)
        title = f"CPU over {window:.0f} s, one instance, {label}, ms"
        print(f"{title:58} {ours:9.2f} {peer:9.2f} {ours / peer if peer else float('inf'):7.2f}"
              f"  without them, 1.1")
        print(f"{'  noise: half the instances without them against the rest':58} "
              f"{first:9.2f} {second:9.2f} {first / second if second else float('inf'):7.2f}")
    print(f"{copies} instances of each; history files: {lines} lines after their headers")


def main():
    binary = sys.argv[1]
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    measure(binary, window, copies, lambda n: f"127.0.0.{10 + n}")


if __name__ == "__main__":
    main()
