"""The program across a system sleep and network changes, watched from outside: the
login manager on a stand-in system bus announces the sleep and the wake-up, the test
takes the client's address or route away and gives it back, and a watcher in the test
host's namespace sees when each echo request arrives."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, wait_for  # noqa: E402
from system_bus import SystemBus  # noqa: E402
from topology import CLIENT_IP, HOST_IP, from_environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
SHOWN = f"{NAME} [{HOST_IP}]"
START_LINE = "Стартуем Talvek - Tarnwell watch 1.5.38..."
ONLINE_LINES = [START_LINE, f"Пингуем адрес: {SHOWN}", "Пингуемый хост на связи."]
GREEN, RED = (0x2E, 0xB8, 0x3A), (0xE0, 0x25, 0x25)
SETTLE = 2.0  # the program's settling time after a resume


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


class SleepAndNetwork(unittest.TestCase):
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
        # Not at once, not at the old schedule: after the settling time.
        self.assertGreaterEqual(echoes[0] - resumed, SETTLE - 0.05)
        # Generous above: a loaded machine may be slow to pass the signal on.
        self.assertLess(echoes[0] - resumed, SETTLE + 1.0)
        self.assertIsNotNone(green_at)
        self.assertLess(green_at - resumed, SETTLE + 1.5)
        # No outage was shown or told: the light never went red.
        self.assertFalse([c for c in colours if near(c, RED)], colours)
        self.assertEqual(self.desktop.log_lines(), ONLINE_LINES)
        self.assertEqual(self.desktop.notifications(), [])
        self.assertRegex(self.desktop.tooltip(), re.escape(SHOWN) + r"\nRTT: \d+ ms, TR: 1")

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
                time.sleep(0.5)
                back = time.monotonic()
                change(True)
                self.assertTrue(wait_for(lambda: self.echoes.times(back), 3),
                                f"no poll after the {what} came back")
                self.assertLess(self.echoes.times(back)[0] - back, 1.0)
                self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 2))
                time.sleep(2.0)
                # The burst of changes (address, its routes, the default route) gave one poll.
                self.assertEqual(len(self.echoes.times(back)), 1, self.echoes.times(back))
                self.assertEqual(self.desktop.log_lines(), ONLINE_LINES + [
                    "Пингуемый хост не доступен.", "Пингуемый хост снова на связи."])


if __name__ == "__main__":
    unittest.main()
