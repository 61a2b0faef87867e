#!/usr/bin/python3
"""Network benchmark (bench/run-network starts it as root): our program and the same
program on its interval alone run side by side against a test host, at /Interval 30000.
Each round takes the client's address away, waits until both lights are red, gives the
address back at a point of the interval schedule that moves from round to round, and
measures for each program the time until its light is green.

Usage: network_bench.py OUR_BINARY INTERVAL_ONLY_BINARY [ROUNDS]"""

import os
import statistics
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "tray"))
from topology import HOST_IP, from_environment, run_inside  # noqa: E402

INTERVAL_S = 30.0
GREEN, RED = (0x2E, 0xB8, 0x3A), (0xE0, 0x25, 0x25)
ITEM = "org.kde.StatusNotifierItem"


def near(colour, expected, slack=60):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def colour_of(desktop, item):
    service, _, path = item.partition("/")
    obj = desktop.bus.get_object(service, "/" + path if path else "/StatusNotifierItem")
    pixmaps = obj.Get(ITEM, "IconPixmap", dbus_interface="org.freedesktop.DBus.Properties",
                      timeout=5)
    width, height, data = max(pixmaps, key=lambda p: int(p[0]))
    width, height = int(width), int(height)
    offset = 4 * ((height // 2) * width + width // 2)
    _, r, g, b = struct.unpack("BBBB", bytes(data)[offset:offset + 4])
    return r, g, b


def until(what, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if what():
            return True
        time.sleep(step)
    return False


def inside(argv):
    from desktop import Desktop  # needs the private session bus

    ours, peer = argv[0], argv[1]
    rounds = int(argv[2]) if len(argv) > 2 else 5
    topology = from_environment()
    desktop = Desktop(accessibility=False)
    items = {}
    try:
        args = ["/Address", HOST_IP, "/Interval", str(int(INTERVAL_S * 1000)), "/Timeout", "700"]
        for name, binary in (("ours", ours), ("interval only", peer)):
            before = len(desktop.events("registered"))
            desktop.start(*args, binary=binary)
            if not until(lambda: len(desktop.events("registered")) > before, 20):
                raise RuntimeError(f"{binary} never registered its item")
            items[name] = desktop.events("registered")[before]["item"]
        if not until(lambda: all(near(colour_of(desktop, i), GREEN) for i in items.values()), 10):
            raise RuntimeError("the lights never turned green")

        took = {name: [] for name in items}
        for n in range(rounds):
            topology.client_address(False)
            if not until(lambda: all(near(colour_of(desktop, i), RED) for i in items.values()),
                         INTERVAL_S + 10, 0.1):
                raise RuntimeError("the lights never turned red")
            # The interval-only program has just polled; come back at a point of its
            # interval that moves through it over the rounds.
            time.sleep((n + 0.5) / rounds * INTERVAL_S)
            back = time.monotonic()
            topology.client_address(True)
            pending = dict(items)
            while pending and time.monotonic() < back + INTERVAL_S + 10:
                for name, item in list(pending.items()):
                    if near(colour_of(desktop, item), GREEN):
                        took[name].append(time.monotonic() - back)
                        del pending[name]
                time.sleep(0.01)
            if pending:
                raise RuntimeError(f"never green again: {sorted(pending)}")
            print(f"round {n + 1}: " + ", ".join(f"{k} {v[-1]:.3f} s" for k, v in took.items()),
                  flush=True)
    finally:
        desktop.close()
        topology.client_address(True)

    ours_median = statistics.median(took["ours"])
    peer_median = statistics.median(took["interval only"])
    print(f"{'address back to green light, s (median of %d)' % rounds:48} {'ours':>9} "
          f"{'interval':>9} {'ratio':>7}")
    print(f"{'':48} {ours_median:9.3f} {peer_median:9.3f} {peer_median / ours_median:7.1f}x")
    print(f"ours: worst {max(took['ours']):.3f} s; interval only: worst "
          f"{max(took['interval only']):.3f} s")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2:]))
    sys.exit(run_inside(f"nb{os.getpid()}", __file__, sys.argv[1:], 850))
