#!/usr/bin/python3
"""History benchmark on a link whose round trip varies (bench/run-tray starts it as root):
the same figures as history_bench.py, the program with /Stats /History against the same
build without them, with every instance pinging an address of the test host behind a
wirefilter that delays each echo by 20 ms give or take 10. There the second tooltip line
changes at most polls with or without the keys, as on a real link, where loopback's
constant "0 мс" leaves the tooltip of an instance without them unchanged. The client
namespace's ping_group_range gives the program the unprivileged ICMP socket, as a user's
session has it.

Usage: history_link_bench.py BINARY [CPU_SECONDS] [COPIES]"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TRAY = os.path.join(HERE, "..", "tests", "e2e", "tray")
sys.path.insert(0, TRAY)
sys.path.insert(0, HERE)
from topology import run, run_inside  # noqa: E402

JITTER = "20+10"


def inside(argv):
    # Read the test network from the environment: only inside it.
    from desktop import wait_for
    from history_bench import measure
    from test_link_quality import TOPOLOGY, DelayedPath

    binary = argv[0]
    window = float(argv[1]) if len(argv) > 1 else 60.0
    copies = int(argv[2]) if len(argv) > 2 else 6
    run("sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647")
    TOPOLOGY.host_up()
    path = DelayedPath()
    try:
        mac = re.search(rb"link/ether ([0-9a-f:]+)",
                        run("ip", "-n", TOPOLOGY.host, "-o", "link", "show", "h2").stdout)
        addresses = [f"10.203.7.{10 + n}" for n in range(2 * copies)]
        for address in addresses:
            run("ip", "-n", TOPOLOGY.host, "addr", "add", f"{address}/24", "dev", "h2")
            run("ip", "-n", TOPOLOGY.router, "neigh", "replace", address, "lladdr",
                mac.group(1).decode(), "dev", "r2", "nud", "permanent")
        path.delay(JITTER)
        for address in addresses:
            if not wait_for(lambda: run("ping", "-c1", "-W1", "-n", address,
                                        check=False).returncode == 0, 15):
                raise RuntimeError(f"{address} does not answer behind the delay")
        print(f"every echo delayed {JITTER} ms (wirefilter)")
        measure(binary, window, copies, lambda n: addresses[n])
    finally:
        path.close()
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2:]))
    sys.exit(run_inside(f"hl{os.getpid()}", __file__, sys.argv[1:], 400))
