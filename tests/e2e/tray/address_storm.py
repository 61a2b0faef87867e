#!/usr/bin/python3
"""Writes `ip -batch` commands that add and remove ADDRESS on DEVICE, RATE commands a
second for SECONDS, paced against the clock (never faster, catching up after a stall
without bursting beyond one second's worth).

Usage: address_storm.py DEVICE ADDRESS RATE SECONDS | ip -force -batch -"""

import sys
import time


def main(device, address, rate, seconds):
    step = 1.0 / rate
    began = time.monotonic()
    sent = 0
    out = sys.stdout
    while True:
        now = time.monotonic()
        if now - began >= seconds:
            break
        due = int((now - began) / step) + 1 - sent
        for _ in range(min(due, rate)):
            verb = "add" if sent % 2 == 0 else "del"
            out.write(f"address {verb} {address} dev {device}\n")
            sent += 1
        out.flush()
        time.sleep(step / 2)
    # The address does not outlast the storm.
    if sent % 2 == 1:
        out.write(f"address del {address} dev {device}\n")
        out.flush()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
