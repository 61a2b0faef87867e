"""The history file of /History on a virtual desktop: its lines against the echo requests
that a raw socket in the test host's namespace saw arrive, while the host answers, stops
answering and answers again."""

import datetime
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, wait_for  # noqa: E402
from test_sleep_network import EchoWatch  # noqa: E402
from topology import HOST_IP, from_environment  # noqa: E402

TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
HEADER = "time,rtt_ms,status,tries"
ROW = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\+05:30,(\d*),(\d+),(\d+)")
# A zone with half an hour that the program reads from TZ, with no zone database needed.
ZONE = "<+0530>-5:30"
OFFSET = datetime.timedelta(hours=5, minutes=30)


class History(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop()
        self.echoes = EchoWatch(self.desktop.scratch)

    def tearDown(self):
        self.echoes.close()
        self.desktop.close()
        TOPOLOGY.host_ignores_echo(False)

    def path(self):
        return os.path.join(self.desktop.log_folder(), f"{NAME}.v2.csv")

    def lines(self):
        try:
            with open(self.path(), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"), "a byte-order mark")
        self.assertTrue(data == b"" or data.endswith(b"\r\n"), data[-40:])
        return data.decode("utf-8").split("\r\n")[:-1]

    def rows(self):
        return self.lines()[1:]

    def wait_rows(self, count, timeout):
        self.assertTrue(wait_for(lambda: len(self.rows()) >= count, timeout, 0.02),
                        f"{len(self.rows())} rows, not {count}")

    def wait_echoes(self, count, timeout):
        self.assertTrue(wait_for(lambda: len(self.echoes.times()) >= count, timeout, 0.02),
                        f"{len(self.echoes.times())} echoes, not {count}")
        return len(self.echoes.times())

    def test_each_poll_is_one_line_whose_tries_are_the_echoes_the_host_saw(self):
        environment = self.desktop.environment
        self.desktop.environment = lambda: dict(environment(), TZ=ZONE)
        # Under 10 s apart the lines of 10 s of polls go in one write, so the phases follow
        # the echoes the host sees; the exit writes what is kept.
        self.desktop.start("/Address", NAME, "/Interval", "3000", "/Timeout", "700",
                           "/Tries", "2", "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        answered = self.wait_echoes(3, 20)
        TOPOLOGY.host_ignores_echo(True)
        # Three silent polls of two tries; the last one's time-out then ends it, and the
        # host answers again in the interval before the next.
        self.wait_echoes(answered + 6, 40)
        TOPOLOGY.host_ignores_echo(False)
        silent_end = len(self.echoes.times())
        self.wait_echoes(silent_end + 4, 30)
        # Right after an answered echo the next poll is an interval away: no poll is dropped
        # by the exit, so every echo seen has its line.
        before = len(self.echoes.times())
        self.wait_echoes(before + 1, 10)
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)
        time.sleep(0.3)  # the watcher's last lines

        lines = self.lines()
        self.assertEqual(lines[0], HEADER)
        self.assertEqual(lines.count(HEADER), 1)
        rows = [ROW.fullmatch(line) for line in lines[1:]]
        self.assertTrue(all(rows), lines)
        tries = [int(row.group(4)) for row in rows]
        self.assertEqual(sum(tries), len(self.echoes.times()),
                         f"{lines} against {len(self.echoes.times())} echoes")
        kinds = []
        for row in rows:
            rtt, status, count = row.group(2), int(row.group(3)), int(row.group(4))
            if rtt:
                self.assertEqual((status, count), (0, 1), row.group(0))
                kinds.append("answered")
            else:
                self.assertEqual((status, count), (11010, 2), row.group(0))
                kinds.append("silent")
        # Answered, then silent, then answered again: at least three polls each.
        runs = [k for i, k in enumerate(kinds) if i == 0 or kinds[i - 1] != k]
        self.assertEqual(runs, ["answered", "silent", "answered"], kinds)
        self.assertGreaterEqual(kinds.count("silent"), 3)
        # Local time in the program's zone, close to the test's own clock, in order.
        stamps = [datetime.datetime.fromisoformat(row.group(1)) for row in rows]
        self.assertEqual(stamps, sorted(stamps))
        now = datetime.datetime.utcnow() + OFFSET
        self.assertLess(abs((now - stamps[-1]).total_seconds()), 10, (now, stamps[-1]))
        # The log is as it always was, beside it.
        self.assertEqual(self.desktop.log_lines()[1], f"Пингуем адрес: {NAME} [{HOST_IP}]")

    def test_without_the_key_there_is_no_history_file(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.assertTrue(wait_for(lambda: len(self.echoes.times()) >= 3, 15))
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)
        self.assertEqual(os.listdir(self.desktop.log_folder()), [f"{NAME}.v2.log"])


if __name__ == "__main__":
    unittest.main()
