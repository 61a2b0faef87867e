#!/usr/bin/python3
"""Tray benchmark, run on a private session bus (bench/run-tray starts it): our program
against two floors on the desktop with the test panel: a bare Qt 6 tray program, and the
same with one echo a second on its event loop. Prints the time from start to the tray
item's registration, the idle RSS, the CPU time over a minute at a 1000 ms interval and
500 ms time-out, context switches and system calls per poll, and the CPU per poll
against spawning ping -c1, each with its ratio to the peer named on its line.

Usage: tray_bench.py OUR_BINARY BARE_BINARY PINGING_BINARY [ROUNDS] [CPU_SECONDS]"""

import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop, wait_for  # noqa: E402

SETTLE_SECONDS = 0.5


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


def launch(desktop, binary, args, tries=2):
    """Starts the program on the desktop; returns (process, seconds from the start to its
    item's registration). A start whose item never registers (seen now and then on a
    loaded machine) is said on standard error and tried again."""
    for _ in range(tries):
        before = len(desktop.events("registered"))
        started = time.monotonic()
        process = desktop.start(*args, binary=binary)
        if wait_for(lambda: len(desktop.events("registered")) > before, 20, 0.005):
            return process, desktop.events("registered")[before]["t"] - started
        print(f"{binary} never registered its item; starting it again", file=sys.stderr)
        process.kill()
        process.wait(10)
    raise RuntimeError(f"{binary} never registered its item")


def stop(process):
    process.terminate()
    process.wait(10)


def switches(pid):
    """Voluntary and involuntary context switches of every thread of the process."""
    voluntary = involuntary = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    voluntary += int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches:"):
                    involuntary += int(line.split()[1])
    return voluntary, involuntary


def system_calls(pid, seconds):
    """System calls of every thread over `seconds`, counted by strace -f -c."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        tracer = subprocess.Popen(["strace", "-f", "-c", "-o", out.name, "-p", str(pid)],
                                  stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(10)
        for line in out.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "total":
                # % time, seconds, usecs/call, calls, [errors,] "total"
                return int(fields[3])
    return 0


def spawned_ping_cpu_ms(count):
    """CPU time of spawning ping -c1 once per poll, per poll."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for _ in range(count):
        subprocess.run(["ping", "-c1", "-W1", "-n", "-q", "127.0.0.1"], check=True,
                       stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return used * 1000 / count


def main():
    ours, bare, pinging = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    cpu_window = float(sys.argv[5]) if len(sys.argv) > 5 else 60.0
    traced_polls = 30
    ours_name, bare_name, floor = "tarnwell-watch", "bare Qt tray", "pinging Qt tray"
    programs = {
        ours_name: (ours, ["/Address", "127.0.0.1", "/Interval", "1000", "/Timeout", "500"]),
        bare_name: (bare, []),
        floor: (pinging, ["127.0.0.1", "500"]),
    }
    desktop = Desktop(accessibility=False)
    try:
        starts = {name: [] for name in programs}
        order = list(programs.items())
        for n in range(rounds):
            # Each takes its turn at every place of the round: the one started right after
            # another program's exit meets a busier desktop.
            for name, (binary, args) in order[n % 3:] + order[:n % 3]:
                process, took = launch(desktop, binary, args)
                starts[name].append(took)
                stop(process)
                # Each start on a settled desktop: what the bus and the panel still do for
                # the program that just ended otherwise lands in the next one's start.
                time.sleep(SETTLE_SECONDS)

        # All run side by side for the idle figures, so they share the machine's state.
        running = {name: launch(desktop, binary, args)[0]
                   for name, (binary, args) in programs.items()}
        time.sleep(3)
        cpu0 = {n: cpu_seconds(p.pid) for n, p in running.items()}
        ctx0 = {n: switches(p.pid) for n, p in running.items()}
        time.sleep(cpu_window)
        cpu = {n: cpu_seconds(p.pid) - cpu0[n] for n, p in running.items()}
        ctx = {n: [b - a for a, b in zip(ctx0[n], switches(p.pid))]
               for n, p in running.items()}
        rss = {n: rss_kib(p.pid) for n, p in running.items()}
        # One poll a second (the interval starts when the previous poll ends, and the
        # answer from loopback takes well under a millisecond).
        calls = {n: system_calls(running[n].pid, traced_polls) for n in (ours_name, floor)}
        if any(p.poll() is not None for p in running.values()):
            raise RuntimeError("a program ended during the measurement")
        for process in running.values():
            stop(process)
    finally:
        desktop.close()
    spawned = spawned_ping_cpu_ms(traced_polls)

    polls = cpu_window
    start = {n: statistics.median(v) * 1000 for n, v in starts.items()}
    cpu_ms = {n: v * 1000 for n, v in cpu.items()}
    rows = [
        ("start to tray registration, ms (median of %d)" % rounds, start, bare_name, "1.05"),
        ("idle RSS, MiB", {n: v / 1024 for n, v in rss.items()}, bare_name, "1.15"),
        ("CPU over %.0f s at 1000 ms, ms" % cpu_window, cpu_ms, bare_name, "-"),
        ("CPU over %.0f s at 1000 ms, ms" % cpu_window, cpu_ms, floor, "1.1"),
        ("voluntary context switches per poll", {n: v[0] / polls for n, v in ctx.items()},
         floor, "1 per poll"),
        ("involuntary context switches per poll", {n: v[1] / polls for n, v in ctx.items()},
         floor, "-"),
        ("system calls per poll (strace -f -c, %d polls)" % traced_polls,
         {n: v / traced_polls for n, v in calls.items()}, floor, "<= 5 per poll"),
        ("CPU per poll, ms, against spawning ping -c1",
         {ours_name: cpu_ms[ours_name] / polls, "ping -c1": spawned}, "ping -c1", "-"),
    ]
    print(f"{'figure':50} {'ours':>9} {'peer':>9} {'ratio':>7}  peer, aim")
    for title, values, peer, aim in rows:
        peer_value = values[peer]
        ratio = values[ours_name] / peer_value if peer_value else float("inf")
        print(f"{title:50} {values[ours_name]:9.2f} {peer_value:9.2f} {ratio:7.2f}  "
              f"{peer}, {aim}")


if __name__ == "__main__":
    main()
