#!/usr/bin/python3
"""Poll cost benchmark (bench/run-tray starts it as root): each program named, against the
minimal pinging tray, pinging 127.0.0.1 once a second on one virtual desktop inside a
network namespace of its own whose ping_group_range gives both the unprivileged ICMP
socket. Prints, for each: the instructions callgrind counts over one steady window (all
run under valgrind side by side), and the CPU time over ROUNDS alternating windows run
natively (each program alone with the floor), each as a ratio to the floor. Instruction
counts hold still on a busy machine where CPU times do not.

Usage: poll_cost_bench.py PINGING_BINARY NAME=BINARY... [--rounds N] [--seconds S]
       [--keep DIR]  (DIR keeps callgrind's files of the window)"""

import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "tray"))
FLOOR = "pinging Qt tray"
OUR_ARGS = ["/Address", "127.0.0.1", "/Interval", "1000", "/Timeout", "500"]
FLOOR_ARGS = ["127.0.0.1", "500"]


def outside(argv):
    from netns import Namespace

    namespace = Namespace("tw-pc")
    try:
        namespace.exec(["sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"])
        return subprocess.run(["ip", "netns", "exec", namespace.name, "dbus-run-session", "--",
                               "/usr/bin/python3", os.path.abspath(__file__), "--inside"] + argv,
                              stdin=subprocess.DEVNULL, timeout=1800).returncode
    finally:
        namespace.close()


def parse(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("floor")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--keep")
    args = parser.parse_args(argv)
    args.programs = [p.split("=", 1) for p in args.programs]
    return args


def registered(desktop, before):
    from desktop import wait_for

    return wait_for(lambda: len(desktop.events("registered")) > before, 120, 0.05)


def launch(desktop, argv, name):
    before = len(desktop.events("registered"))
    output = os.path.join(desktop.scratch, f"{name}.out")
    with open(output, "ab") as log:
        process = subprocess.Popen(argv, env=desktop.environment(), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
    desktop.processes.append(process)
    if not registered(desktop, before):
        with open(output, errors="replace") as log:
            raise RuntimeError(f"{name} never registered its item: {log.read()[-2000:]}")
    return process


def instructions(dump):
    """The instruction total of a callgrind file."""
    with open(dump) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError(f"no total in {dump}")


def counted(desktop, programs, seconds, folder):
    """Every program under callgrind at once; instructions over one window after a
    settled start."""
    from tray_bench import stop

    running = {}
    for name, binary, args in programs:
        tag = name.replace(" ", "_")
        argv = ["valgrind", "--tool=callgrind", "--dump-instr=no",
                f"--callgrind-out-file={folder}/{tag}.%p", binary] + args
        running[name] = launch(desktop, argv, tag)
    time.sleep(10)  # past the first polls' one-off work
    for process in running.values():
        subprocess.run(["callgrind_control", "-z", str(process.pid)], check=True,
                       capture_output=True, timeout=60)
    time.sleep(seconds)
    totals = {}
    for name, process in running.items():
        subprocess.run(["callgrind_control", "-d", str(process.pid)], check=True,
                       capture_output=True, timeout=60)
        dumps = sorted(glob.glob(f"{folder}/{name.replace(' ', '_')}.{process.pid}.*"))
        totals[name] = instructions(dumps[-1])
        if process.poll() is not None:
            raise RuntimeError(f"{name} ended during the window")
    for process in running.values():
        stop(process)
    return totals


def timed(desktop, name, binary, args, floor, rounds, seconds):
    """CPU ms of `name` and of the floor over `rounds` windows, the two side by side,
    the order of their starts alternating."""
    from tray_bench import cpu_seconds, stop

    ours, theirs = [], []
    for n in range(rounds):
        pair = [(name, binary, args), floor]
        running = {}
        for who, path, arguments in (pair if n % 2 == 0 else pair[::-1]):
            running[who] = launch(desktop, [path] + arguments, who.replace(" ", "_"))
        time.sleep(3)
        cpu0 = {w: cpu_seconds(p.pid) for w, p in running.items()}
        time.sleep(seconds)
        used = {w: (cpu_seconds(p.pid) - cpu0[w]) * 1000 for w, p in running.items()}
        for process in running.values():
            stop(process)
        ours.append(used[name])
        theirs.append(used[floor[0]])
    return ours, theirs


def inside(argv):
    from desktop import Desktop

    args = parse(argv)
    floor = (FLOOR, args.floor, FLOOR_ARGS)
    programs = [(name, binary, OUR_ARGS) for name, binary in args.programs]
    folder = args.keep or tempfile.mkdtemp(prefix="tw-callgrind-")
    os.makedirs(folder, exist_ok=True)
    desktop = Desktop(accessibility=False)
    try:
        totals = counted(desktop, programs + [floor], args.seconds, folder)
        cpu = {name: timed(desktop, name, binary, OUR_ARGS, floor, args.rounds,
                           args.seconds / 2) for name, binary, _ in programs}
    finally:
        desktop.close()
    print(f"{'figure':58} {'ours':>12} {'floor':>12} {'ratio':>6}")
    for name, _, _ in programs:
        print(f"{'instructions over %.0f s, ' % args.seconds + name:58} {totals[name]:12d} "
              f"{totals[FLOOR]:12d} {totals[name] / totals[FLOOR]:6.3f}")
    for name, _, _ in programs:
        ours, theirs = cpu[name]
        ratios = sorted(a / b for a, b in zip(ours, theirs) if b)
        print(f"{'CPU ms per %.0f s (median of %d), ' % (args.seconds / 2, args.rounds) + name:58}"
              f" {statistics.median(ours):12.2f} {statistics.median(theirs):12.2f} "
              f"{statistics.median(ratios):6.3f}  rounds {ratios[0]:.2f}-{ratios[-1]:.2f}")
    if args.keep:
        print(f"callgrind files in {folder}")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2:]))
    sys.exit(outside(sys.argv[1:]))
