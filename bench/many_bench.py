#!/usr/bin/python3
"""Many-instance benchmark (bench/run-tray starts it as root): N of our programs and N of
the minimal pinging tray, side by side on one virtual desktop, each watching its own
loopback address at /Interval 1000 /Timeout 500, inside a network namespace of their own
whose ping_group_range lets both use the unprivileged ICMP socket (the kernel then hands
each socket only its own replies). Prints the CPU time of all of ours against all of the
floors over a window, and their voluntary context switches per minute.

Usage: many_bench.py OUR_BINARY PINGING_BINARY [INSTANCES] [CPU_SECONDS]"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "tray"))


def outside(argv):
    from netns import Namespace

    namespace = Namespace("tw-mb")
    try:
        namespace.exec(["sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"])
        return subprocess.run(["ip", "netns", "exec", namespace.name, "dbus-run-session", "--",
                               "/usr/bin/python3", os.path.abspath(__file__), "--inside"] + argv,
                              stdin=subprocess.DEVNULL, timeout=600).returncode
    finally:
        namespace.close()


def inside(argv):
    from desktop import Desktop, wait_for
    from tray_bench import cpu_seconds, stop, switches

    ours, floor = argv[0], argv[1]
    count = int(argv[2]) if len(argv) > 2 else 100
    window = float(argv[3]) if len(argv) > 3 else 60.0
    desktop = Desktop(accessibility=False)
    running = {"ours": [], "floor": []}
    try:
        for n in range(count):
            address = f"127.0.{1 + n // 250}.{1 + n % 250}"
            running["ours"].append(desktop.start("/Address", address, "/Interval", "1000",
                                                 "/Timeout", "500", binary=ours))
            running["floor"].append(desktop.start(address, "500", binary=floor))
        if not wait_for(lambda: len(desktop.events("registered")) >= 2 * count, 60, 0.1):
            raise RuntimeError("not every instance registered its item")
        time.sleep(3)
        cpu0 = {k: sum(cpu_seconds(p.pid) for p in v) for k, v in running.items()}
        ctx0 = {k: sum(switches(p.pid)[0] for p in v) for k, v in running.items()}
        time.sleep(window)
        cpu = {k: sum(cpu_seconds(p.pid) for p in v) - cpu0[k] for k, v in running.items()}
        ctx = {k: sum(switches(p.pid)[0] for p in v) - ctx0[k] for k, v in running.items()}
        if any(p.poll() is not None for v in running.values() for p in v):
            raise RuntimeError("an instance ended during the measurement")
        for processes in running.values():
            for process in processes:
                stop(process)
    finally:
        desktop.close()
    per_minute = 60.0 / window
    print(f"{'%d instances, CPU over %.0f s, ms' % (count, window):50} "
          f"{cpu['ours'] * 1000:9.1f} {cpu['floor'] * 1000:9.1f} "
          f"{cpu['ours'] / cpu['floor']:7.2f}  pinging Qt tray x{count}, 1.1")
    print(f"{'%d instances, voluntary switches per minute' % count:50} "
          f"{ctx['ours'] * per_minute:9.0f} {ctx['floor'] * per_minute:9.0f} "
          f"{ctx['ours'] / ctx['floor']:7.2f}  pinging Qt tray x{count}, -")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2:]))
    sys.exit(outside(sys.argv[1:]))
