#!/usr/bin/python3
"""Run inside the test host's namespace: writes the monotonic time (the same clock in
every namespace) of each echo request that arrives from SOURCE, one line each.

Usage: echo_watch.py OUT_FILE SOURCE"""

import socket
import sys
import time


def main(out_path, source):
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    with open(out_path, "a") as out:
        out.write("ready\n")
        out.flush()
        while True:
            packet, (sender, _) = raw.recvfrom(65535)
            header = (packet[0] & 0x0F) * 4
            if sender == source and len(packet) > header and packet[header] == 8:
                out.write(f"{time.monotonic():.6f}\n")
                out.flush()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
