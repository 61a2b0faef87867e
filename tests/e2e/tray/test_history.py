"""The history file of /History on a virtual desktop: its lines against the echo requests
that a raw socket in the test host's namespace saw arrive, while the host answers, stops
answering and answers again."""

import datetime
import os
import re
import shutil
import signal
import stat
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


class HistoryDesktop(unittest.TestCase):
    """A desktop, the test host answering, and the echoes it sees."""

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


class History(HistoryDesktop):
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


ANY_ROW = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)([+-]\d\d:\d\d),(\d*),(\d+),(\d+)")
ZONES = "/usr/share/zoneinfo"
GRAPH_ITEM = "График…"


def tries_of(lines):
    rows = [ANY_ROW.fullmatch(line) for line in lines if line != HEADER]
    return sum(int(row.group(5)) for row in rows if row)


class WhatOthersDoToTheFiles(HistoryDesktop):
    """What users and other programs do to the history and the log while the program
    runs: the folder removed, a folder at the rotated name, a second instance ended by the
    same signal, a FIFO or a link where the graph reads, the time zone changed."""

    def file_lines(self, path):
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8").split("\r\n")[:-1]
        except FileNotFoundError:
            return []

    def error_log(self):
        try:
            with open(os.path.join(self.desktop.state, "Orvantis Works", "support-errors.log"),
                      encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def own_log_folder(self):
        folder = self.desktop.log_folder()
        os.makedirs(folder, mode=0o700)
        os.chmod(os.path.dirname(folder), 0o700)
        return folder

    def exit(self):
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(10), 0)
        time.sleep(0.3)  # the watcher's last lines

    def test_a_log_folder_removed_while_running_is_made_again_and_nothing_is_lost(self):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700",
                           "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.wait_rows(1, 20)
        folder = self.desktop.log_folder()
        shutil.rmtree(os.path.dirname(folder))
        after = len(self.echoes.times())
        # An offline event: its log line goes into the log made again.
        TOPOLOGY.host_ignores_echo(True)
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(folder, f"{NAME}.v2.log")),
                                 20), "the log was not made again")
        TOPOLOGY.host_ignores_echo(False)
        self.wait_echoes(len(self.echoes.times()) + 2, 20)
        self.exit()
        for made in (folder, os.path.dirname(folder)):
            self.assertEqual(stat.S_IMODE(os.stat(made).st_mode), 0o700, made)
        # Every echo sent after the removal has its line in the new file.
        lines = self.lines()
        self.assertEqual(lines[0], HEADER)
        self.assertGreaterEqual(tries_of(lines), len(self.echoes.times()) - after, lines)
        # The offline line and the closing line, in a log that starts anew.
        log = self.desktop.log_lines()
        self.assertGreaterEqual(len(log), 2, log)
        self.assertTrue(log[-1].endswith("---------- ~ ----------"), log)
        self.assertNotIn("Не удалось записать", self.error_log())

    def test_a_folder_at_the_rotated_name_lets_the_lines_go_on_and_is_reported_once(self):
        folder = self.own_log_folder()
        filler = "2020-01-01T00:00:00+00:00,1,0,1\r\n"
        size = 10 * 1024 * 1024 - len(filler)
        with open(self.path(), "wb") as f:
            f.write((HEADER + "\r\n").encode() + filler.encode() * (size // len(filler)))
        before = os.path.getsize(self.path())
        rotated = self.path() + ".1"
        os.makedirs(os.path.join(rotated, "kept"))
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700",
                           "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.assertTrue(wait_for(lambda: os.path.getsize(self.path()) > before, 25),
                        "nothing was appended while the rotation was due")
        self.assertTrue(wait_for(lambda: os.path.getsize(self.path()) > before + 400, 25))
        errors = self.error_log()
        self.assertEqual(errors.count("Не удалось заменить"), 1, errors)
        self.assertIn(rotated + "\n", errors)
        self.assertIn("a folder stands at " + rotated, errors)
        # The way cleared, the next write rotates.
        shutil.rmtree(rotated)
        self.assertTrue(wait_for(lambda: os.path.isfile(rotated), 25), "never rotated")
        self.exit()
        kept = self.file_lines(rotated) + self.lines()
        self.assertEqual(self.lines()[0], HEADER)
        self.assertEqual(tries_of(kept) - size // len(filler), len(self.echoes.times()))
        self.assertEqual(self.error_log().count("Не удалось заменить"), 1)
        self.assertLess(os.path.getsize(rotated), 12 * 1024 * 1024)

    def test_two_instances_ended_by_one_signal_lose_no_waiting_line(self):
        runs = 4
        for run in range(runs):
            with self.subTest(run=run):
                start = len(self.echoes.times())
                programs = [self.desktop.start("/Address", NAME, "/Interval", "1000",
                                               "/Timeout", "700", "/History")
                            for _ in range(2)]
                # Both have written their first line and keep the next ones waiting.
                self.wait_echoes(start + 8, 20)
                time.sleep(0.3)
                for program in programs:
                    program.send_signal(signal.SIGTERM)
                for program in programs:
                    self.assertEqual(program.wait(10), 0)
                time.sleep(0.3)
                sent = len(self.echoes.times())
                # A poll in flight at the signal is dropped, at most one per instance; a lost
                # batch is up to ten.
                written = tries_of(self.lines())
                self.assertLessEqual(sent - written, 2, (sent, written))
                self.assertLessEqual(written, sent)
        self.assertNotIn("перед выходом", self.error_log())

    def graph_windows(self):
        return self.desktop.xdotool("search", "--onlyvisible", "--pid",
                                    str(self.desktop.program.pid), "--name", "график").split()

    def test_a_fifo_or_a_link_at_the_rotated_name_holds_neither_the_graph_nor_the_exit(self):
        target = os.path.join(self.desktop.scratch, "elsewhere.csv")
        with open(target, "w") as f:
            f.write(HEADER + "\r\n")
        places = {
            "FIFO": lambda path: os.mkfifo(path, 0o600),
            "link": lambda path: os.symlink(target, path),
        }
        folder = self.own_log_folder()
        for name, place in places.items():
            with self.subTest(name):
                for old in os.listdir(folder):
                    os.remove(os.path.join(folder, old))
                place(self.path() + ".1")
                self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700",
                                   "/History")
                self.assertIsNotNone(self.desktop.item(), "the item never registered")
                self.wait_rows(1, 20)
                self.desktop.click(GRAPH_ITEM)
                self.assertTrue(wait_for(self.graph_windows, 10), "no graph window opened")
                # The program goes on polling with the window open.
                seen = len(self.echoes.times())
                self.wait_echoes(seen + 2, 10)
                began = time.monotonic()
                self.desktop.program.send_signal(signal.SIGTERM)
                self.assertEqual(self.desktop.program.wait(5), 0)
                self.assertLess(time.monotonic() - began, 1.0)
                # Left as it stood: not read, not written through.
                self.assertFalse(os.path.isfile(self.path() + ".1")
                                 and not os.path.islink(self.path() + ".1"))
                with open(target) as f:
                    self.assertEqual(f.read(), HEADER + "\n")

    def test_a_zone_change_while_running_is_followed_from_the_next_line(self):
        zone = os.path.join(self.desktop.scratch, "zone")
        shutil.copyfile(os.path.join(ZONES, "Europe/Moscow"), zone)
        environment = self.desktop.environment
        self.desktop.environment = lambda: dict(environment(), TZ=zone)
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700",
                           "/History")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.wait_rows(1, 20)
        shutil.copyfile(os.path.join(ZONES, "Asia/Tokyo"), zone + ".new")
        os.rename(zone + ".new", zone)
        changed = datetime.datetime.now(datetime.timezone.utc)
        self.assertTrue(wait_for(lambda: any("+09:00," in line for line in self.rows()), 25),
                        self.rows())
        self.exit()
        late = datetime.timedelta(seconds=1.5)
        offsets = []
        for line in self.rows():
            row = ANY_ROW.fullmatch(line)
            self.assertTrue(row, line)
            moment = datetime.datetime.fromisoformat(row.group(1) + row.group(2))
            offsets.append(row.group(2))
            if moment > changed + late:
                self.assertEqual(row.group(2), "+09:00", line)
        self.assertEqual(offsets[0], "+03:00")
        # The log's closing line is in the new zone's local time too.
        with open(os.path.join(self.desktop.log_folder(), f"{NAME}.v2.log"), "rb") as f:
            closing = f.read().decode("utf-8-sig").split("\r\n")[-2]
        tokyo = datetime.datetime.utcnow() + datetime.timedelta(hours=9)
        hour = re.match(r"^\[(\d{1,2}):\d\d:\d\d", closing)
        self.assertTrue(hour, closing)
        self.assertIn(int(hour.group(1)), {tokyo.hour, (tokyo.hour - 1) % 24}, closing)


if __name__ == "__main__":
    unittest.main()
