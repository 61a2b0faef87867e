"""The program across a system sleep and network changes, watched from outside: the
login manager on a stand-in system bus announces the sleep and the wake-up, the test
takes the client's address or route away and gives it back or storms the client's
interface with address changes, and a watcher in the test host's namespace sees when
each echo request arrives."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, end_process, wait_for  # noqa: E402
from system_bus import SystemBus  # noqa: E402
from texts import (OFFLINE_LINE, ONLINE_AGAIN_LINE, online_lines, rtt_pattern,  # noqa: E402
                   tooltip_pattern)
from topology import CLIENT_IP, HOST_IP, from_environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
SHOWN = f"{NAME} [{HOST_IP}]"
ONLINE_LINES = online_lines(SHOWN)
GREEN, RED = (0x2E, 0xB8, 0x3A), (0xE0, 0x25, 0x25)
SETTLE = 2.0  # the program's settling time after a resume
HOLD_OFF = 5.0  # the least time between polls that network changes bring forward


def near(colour, expected, slack=60):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


class EchoWatch:
    """The arrival times of the client's echo requests at the test host."""

    def __init__(self, scratch):
        self.path = os.path.join(scratch, "echoes.txt")
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", TOPOLOGY.host, "/usr/bin/python3",
             os.path.join(HERE, "echo_watch.py"), self.path, CLIENT_IP],
            stdin=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(self.path) and self._lines(), 10):
            raise RuntimeError("the echo watcher did not start")

    def _lines(self):
        with open(self.path) as f:
            return f.read().split()

    def times(self, since=0.0):
        return [t for t in (float(x) for x in self._lines()[1:]) if t >= since]

    def close(self):
        self.process.terminate()
        self.process.wait(5)


class AddressStorm:
    """Adds and removes a second address on the client's interface `rate` times a second
    for `seconds`, and counts the changes the kernel announced meanwhile."""

    ADDRESS = "10.203.9.9/32"  # off the test network: no echo goes from or to it

    def __init__(self, rate, seconds, scratch):
        self.announced = os.path.join(scratch, "announced.txt")
        with open(self.announced, "w") as out:
            self.monitor = subprocess.Popen(["ip", "-o", "monitor", "address"], stdout=out,
                                            stdin=subprocess.DEVNULL)
        time.sleep(0.2)  # the monitor listens before the first change
        self.commands = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "address_storm.py"), "c0", self.ADDRESS,
             str(rate), str(seconds)], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.ip = subprocess.Popen(["ip", "-force", "-batch", "-"], stdin=self.commands.stdout,
                                   stdout=subprocess.DEVNULL)
        self.commands.stdout.close()  # ip holds the pipe's reading end alone
        self.seconds = seconds
        self.count = None

    def running(self):
        return self.ip.poll() is None

    def close(self):
        """Ends what is still running; returns the changes announced."""
        if self.count is not None:
            return self.count
        for process in (self.commands, self.ip):
            try:
                process.wait(self.seconds + 10)
            except subprocess.TimeoutExpired:
                end_process(process)
        time.sleep(0.2)  # the monitor prints the last announcements
        end_process(self.monitor)
        subprocess.run(["ip", "address", "del", self.ADDRESS, "dev", "c0"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        with open(self.announced) as f:
            self.count = sum(1 for line in f if self.ADDRESS in line)
        return self.count


class Watched(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop()
        self.desktop.system_bus = SystemBus(self.desktop.scratch)
        self.echoes = EchoWatch(self.desktop.scratch)

    def tearDown(self):
        self.echoes.close()
        self.desktop.close()
        TOPOLOGY.host_ignores_echo(False)
        TOPOLOGY.client_address(True)
        TOPOLOGY.host_up()

    def start(self, interval, timeout):
        self.desktop.start("/Address", NAME, "/Interval", str(interval), "/Timeout", str(timeout))
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.assertTrue(wait_for(lambda: self.desktop.log_lines() == ONLINE_LINES, 10),
                        self.desktop.log_lines())
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 5))


class SleepAndNetwork(Watched):
    def test_a_poll_waiting_through_a_sleep_is_dropped_and_the_next_follows_the_settling(self):
        # A long time-out: had the dropped poll's wait gone on, it would hold the next one.
        self.start(1000, 20000)
        TOPOLOGY.host_ignores_echo()
        silenced = time.monotonic()
        self.assertTrue(wait_for(lambda: self.echoes.times(silenced), 5), "no poll after silence")
        time.sleep(0.3)  # the echo now waits on the silent host
        self.desktop.system_bus.prepare_for_sleep(True)
        time.sleep(1.0)
        TOPOLOGY.host_ignores_echo(False)  # the host answers after the wake-up
        resumed = time.monotonic()
        self.desktop.system_bus.prepare_for_sleep(False)

        colours = []
        green_at = None
        while time.monotonic() < resumed + SETTLE + 3:
            colours.append(self.desktop.icon_colour())
            echoes = self.echoes.times(resumed)
            if echoes and green_at is None and near(colours[-1], GREEN):
                green_at = time.monotonic()
            time.sleep(0.05)
        echoes = self.echoes.times(resumed)
        self.assertTrue(echoes, "no poll after the wake-up")
        # Not at once, nor an interval after the sleep began: after the settling time.
        self.assertGreaterEqual(echoes[0] - resumed, SETTLE - 0.05)
        # Generous above: a loaded machine may be slow to pass the signal on.
        self.assertLess(echoes[0] - resumed, SETTLE + 1.0)
        self.assertIsNotNone(green_at)
        self.assertLess(green_at - resumed, SETTLE + 1.5)
        # No outage was shown or told: the light never went red.
        self.assertFalse([c for c in colours if near(c, RED)], colours)
        self.assertEqual(self.desktop.log_lines(), ONLINE_LINES)
        self.assertEqual(self.desktop.notifications(), [])
        self.assertRegex(self.desktop.tooltip(), tooltip_pattern(SHOWN, rtt_pattern()))

    def test_the_network_coming_back_brings_a_poll_within_a_second(self):
        for what, change in (("address", TOPOLOGY.client_address),
                             ("default route", TOPOLOGY.client_route)):
            with self.subTest(what):
                self.desktop.close()
                self.echoes.close()
                self.desktop = Desktop()
                self.desktop.system_bus = SystemBus(self.desktop.scratch)
                self.echoes = EchoWatch(self.desktop.scratch)
                # At this interval only a network change can bring a poll in time.
                self.start(30000, 700)
                change(False)
                self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), RED), 3),
                                f"taking the {what} away went unseen")
                # A quiet spell: the hold-off after the poll the change brought ends.
                time.sleep(HOLD_OFF)
                back = time.monotonic()
                change(True)
                self.assertTrue(wait_for(lambda: self.echoes.times(back), 3),
                                f"no poll after the {what} came back")
                self.assertLess(self.echoes.times(back)[0] - back, 1.0)
                self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 2))
                time.sleep(2.0)
                # The burst of changes (address, its routes, the default route) gave one poll.
                self.assertEqual(len(self.echoes.times(back)), 1, self.echoes.times(back))
                self.assertEqual(self.desktop.log_lines(), ONLINE_LINES + [OFFLINE_LINE,
                                                                 ONLINE_AGAIN_LINE])


class NetworkStorm(Watched):
    RATE = 500  # address changes a second
    SECONDS = 30.0
    INTERVAL = 30.0

    def test_a_storm_of_address_changes_polls_once_per_hold_off_and_the_light_stays_true(self):
        self.start(int(self.INTERVAL * 1000), 700)
        began = time.monotonic()
        storm = AddressStorm(self.RATE, self.SECONDS, self.desktop.scratch)
        self.addCleanup(storm.close)
        # The host is silent through the storm's middle third: the light must follow.
        silent_from, silent_to = began + self.SECONDS / 3, began + 2 * self.SECONDS / 3
        silenced = answering = None
        colours = []
        while storm.running() and time.monotonic() < began + self.SECONDS + 10:
            now = time.monotonic()
            if silenced is None and now >= silent_from:
                TOPOLOGY.host_ignores_echo()
                silenced = time.monotonic()
            if answering is None and now >= silent_to:
                TOPOLOGY.host_ignores_echo(False)
                answering = time.monotonic()
            colours.append((time.monotonic(), self.desktop.icon_colour()))
            time.sleep(0.1)
        ended = time.monotonic()
        announced = storm.close()
        # The storm happened as meant (a slow machine may fall a little behind).
        self.assertGreaterEqual(announced, 0.8 * self.RATE * self.SECONDS)
        self.assertIsNotNone(answering, "the storm ended early")

        def first(colour, since):
            return next((t for t, c in colours if t >= since and near(c, colour)), None)

        red_at = first(RED, silenced)
        self.assertIsNotNone(red_at, "the host's silence went unseen during the storm")
        self.assertLess(red_at - silenced, HOLD_OFF + 2.0)
        green_at = first(GREEN, answering)
        self.assertIsNotNone(green_at, "the host's answers went unseen during the storm")
        self.assertLess(green_at - answering, HOLD_OFF + 2.0)

        # What came at the storm's end is polled once the hold-off ends, then all is quiet.
        time.sleep(HOLD_OFF + 1.5)
        self.assertTrue(near(self.desktop.icon_colour(), GREEN))
        window = time.monotonic() - began
        echoes = self.echoes.times(began)
        # Early polls at most once per hold-off, interval polls at most once per interval.
        bound = int(window / HOLD_OFF) + 1 + int(window / self.INTERVAL) + 1
        self.assertLessEqual(len(echoes), bound, echoes)
        # And they kept coming all through the storm, not only at its start.
        self.assertGreaterEqual(len([t for t in echoes if t <= ended]),
                                int(self.SECONDS / HOLD_OFF) - 1, echoes)
        gaps = [b - a for a, b in zip(echoes, echoes[1:])]
        self.assertGreater(min(gaps), HOLD_OFF - 0.3, gaps)
        self.assertEqual(self.desktop.log_lines(), ONLINE_LINES + [OFFLINE_LINE, ONLINE_AGAIN_LINE])


if __name__ == "__main__":
    unittest.main()
