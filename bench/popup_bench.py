#!/usr/bin/python3
"""Popup benchmark (bench/run-tray starts it as root): the time from a host going silent
to our offline notification reaching the desktop's notification server, against the floor
that no program can beat: the end of the time-out of the first echo request the silent
host leaves unanswered (seen arriving by a raw socket in the host's namespace). The host
goes silent at a point of the interval that moves from round to round.

Usage: popup_bench.py OUR_BINARY [ROUNDS]"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TRAY = os.path.join(HERE, "..", "tests", "e2e", "tray")
sys.path.insert(0, TRAY)
from topology import CLIENT_IP, HOST_IP, from_environment, run_inside  # noqa: E402

INTERVAL_MS, TIMEOUT_MS = 1000, 700
OFFLINE, ONLINE = "Пингуемый хост не доступен", "Пингуемый хост снова на связи"


def inside(argv):
    from desktop import Desktop, wait_for  # needs the private session bus

    ours = argv[0]
    rounds = int(argv[1]) if len(argv) > 1 else 7
    topology = from_environment()
    desktop = Desktop(accessibility=False)
    echoes_path = os.path.join(desktop.scratch, "echoes.txt")
    watch = subprocess.Popen(["ip", "netns", "exec", topology.host, "/usr/bin/python3",
                              os.path.join(TRAY, "echo_watch.py"), echoes_path, CLIENT_IP],
                             stdin=subprocess.DEVNULL)

    def echoes(since):
        with open(echoes_path) as f:
            return [t for t in (float(x) for x in f.read().split()[1:]) if t >= since]

    def notified(summary, since):
        return [e for e in desktop.notifications()
                if e["summary"] == summary and e["t"] >= since]

    took, floor = [], []
    try:
        if not wait_for(lambda: os.path.exists(echoes_path), 10):
            raise RuntimeError("the echo watcher did not start")
        desktop.start("/Address", HOST_IP, "/Interval", str(INTERVAL_MS), "/Timeout",
                      str(TIMEOUT_MS), binary=ours)
        if not wait_for(lambda: echoes(0), 10):
            raise RuntimeError("no echo request reached the host")
        for n in range(rounds):
            # Just after a poll's request, then a moving point of the interval.
            last = echoes(0)[-1]
            wait_for(lambda: echoes(last + 1e-6), 5, 0.005)
            time.sleep((n + 0.5) / rounds * INTERVAL_MS / 1000)
            silent = time.monotonic()
            topology.host_ignores_echo(True)
            shown = wait_for(lambda: notified(OFFLINE, silent), 10, 0.005)
            if not shown:
                raise RuntimeError("no offline notification")
            first = echoes(silent)[0]
            took.append(shown[0]["t"] - silent)
            floor.append(first + TIMEOUT_MS / 1000 - silent)
            print(f"round {n + 1}: popup after {took[-1] * 1000:.0f} ms, floor "
                  f"{floor[-1] * 1000:.0f} ms", flush=True)
            back = time.monotonic()
            topology.host_ignores_echo(False)
            if not wait_for(lambda: notified(ONLINE, back), 10):
                raise RuntimeError("no online notification")
    finally:
        topology.host_ignores_echo(False)
        watch.terminate()
        watch.wait(5)
        desktop.close()

    ours_ms = statistics.median(took) * 1000
    floor_ms = statistics.median(floor) * 1000
    over = statistics.median(t - f for t, f in zip(took, floor)) * 1000
    print(f"{'host silent to popup at the server, ms (median of %d)' % rounds:50} "
          f"{ours_ms:9.1f} {floor_ms:9.1f} {ours_ms / floor_ms:7.2f}  "
          f"end of the first unanswered echo's time-out")
    print(f"popup after the floor: median {over:.1f} ms, worst "
          f"{max(t - f for t, f in zip(took, floor)) * 1000:.1f} ms")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2:]))
    sys.exit(run_inside(f"pb{os.getpid()}", __file__, sys.argv[1:], 300))
