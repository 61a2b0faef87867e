#!/usr/bin/python3
"""Graph benchmark, run on a private session bus (bench/run-graph starts it), on the
desktop with the test panel. A full history (10 MB, a poll every 30 s up to now, some
silent and some slow) lies beside the log of 127.0.0.1. Prints the time from the menu's
command to the graph drawn against reading the file's last 24 h of lines alone
(tw_graph_bench), then the RSS of the program with the graph window open on that history
against the bare Qt tray program, each as a ratio.

Usage: graph_bench.py OUR_BINARY BARE_BINARY GRAPH_BENCH [ROUNDS]"""

import datetime
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tray"))
from desktop import Desktop, wait_for  # noqa: E402
from history_files import write_day_of_polls  # noqa: E402
from process_stats import reset_peak, status_kib, until_idle  # noqa: E402
from tray_bench import launch, rss_kib, stop  # noqa: E402

HISTORY_BYTES = 10 * 1024 * 1024
SETTLE_SECONDS = 2


def write_history(path):
    """Lines back from now, 30 s apart, until the file holds HISTORY_BYTES."""
    offset = datetime.datetime.now().astimezone().utcoffset()
    zone = datetime.timezone(offset)
    now = datetime.datetime.now(zone).replace(microsecond=0)
    lines = []
    size = len("time,rtt_ms,status,tries\n")
    i = 0
    while size < HISTORY_BYTES:
        moment = now - datetime.timedelta(seconds=30 * (i + 1))
        stamp = moment.isoformat()
        if i % 97 == 0:
            line = f"{stamp},,11010,1\n"
        else:
            line = f"{stamp},{(300 if i % 400 < 8 else 3 + i % 17)},0,1\n"
        lines.append(line)
        size += len(line.encode())
        i += 1
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("time,rtt_ms,status,tries\n")
        f.writelines(reversed(lines))
    return len(lines)


def peak_memory(desktop, ours, history, graph_window_of):
    """VmHWM over the same time with the graph closed, then while it opens on the day."""
    process, _ = launch(desktop, ours, ["/Address", "127.0.0.1", "/Interval", "30000",
                                        "/History"])
    try:
        time.sleep(SETTLE_SECONDS)
        pid = process.pid
        reset_peak(pid)
        time.sleep(SETTLE_SECONDS)
        closed = status_kib(pid, "VmHWM")
        reset_peak(pid)
        start = time.monotonic()
        desktop.click("График…")
        if not wait_for(lambda: graph_window_of(pid), 10):
            return None
        until_idle(pid)
        return closed, status_kib(pid, "VmHWM"), time.monotonic() - start
    finally:
        stop(process)


def main():
    ours, bare, bench = sys.argv[1:4]
    rounds = sys.argv[4] if len(sys.argv) > 4 else "15"
    desktop = Desktop()
    try:
        history = os.path.join(desktop.log_folder(), "127.0.0.1.v2.csv")
        count = write_history(history)
        print(f"history: {os.path.getsize(history)} bytes, {count} polls "
              f"({count * 30 / 86400:.0f} days)")
        out = subprocess.run([bench, history, rounds], env=desktop.environment(),
                             capture_output=True, text=True, timeout=300)
        sys.stdout.write(out.stdout)
        if out.returncode != 0:
            sys.stdout.write(out.stderr)
            return 1

        process, _ = launch(desktop, bare, [])
        time.sleep(SETTLE_SECONDS)
        bare_rss = rss_kib(process.pid)
        stop(process)
        time.sleep(0.5)

        process, _ = launch(desktop, ours, ["/Address", "127.0.0.1", "/Interval", "30000",
                                            "/History", "/Slow", "150"])
        time.sleep(SETTLE_SECONDS)
        idle_rss = rss_kib(process.pid)
        desktop.click("График…")

        def graph_window():
            return desktop.xdotool("search", "--onlyvisible", "--pid", str(process.pid),
                                   "--name", "график").split()
        if not wait_for(graph_window, 10):
            print("the graph window never opened")
            return 1
        time.sleep(SETTLE_SECONDS)
        open_rss = rss_kib(process.pid)
        stop(process)
        print(f"RSS, bare Qt tray: {bare_rss} KiB")
        print(f"RSS, ours with /History, graph closed: {idle_rss} KiB "
              f"(ratio {idle_rss / bare_rss:.2f})")
        print(f"RSS, ours with the graph open on the full history: {open_rss} KiB "
              f"(ratio {open_rss / bare_rss:.2f} to the bare tray, "
              f"+{open_rss - idle_rss} KiB for the window)")

        os.remove(history)
        lines = write_day_of_polls(history)
        print(f"a day of {lines} polls: {os.path.getsize(history)} bytes")

        def graph_window_of(pid):
            return desktop.xdotool("search", "--onlyvisible", "--pid", str(pid),
                                   "--name", "график").split()
        peak = peak_memory(desktop, ours, history, graph_window_of)
        if peak is None:
            print("the graph window never opened on the day of polls")
            return 1
        closed, opened, seconds = peak
        print(f"peak memory (VmHWM), graph closed: {closed} KiB; opening the day of polls: "
              f"{opened} KiB, +{(opened - closed) / 1024:.1f} MiB (aim <= +32 MiB), "
              f"read and drawn within {seconds:.1f} s")
        return 0
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
