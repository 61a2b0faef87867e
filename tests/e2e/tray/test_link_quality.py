"""The link's quality on a virtual desktop: a second path to the test host runs through
a vde_switch and a wirefilter whose delay the test turns up and down while the program
polls with /Slow and /Stats. Watched as a panel would: the light, the tooltip, the
notifications and the log."""

import os
import re
import secrets
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TITLE, Desktop, wait_for  # noqa: E402
from texts import (DEGRADED, DEGRADED_LINE, NORMAL_AGAIN, NORMAL_AGAIN_LINE, OFFLINE,  # noqa: E402
                   ONLINE, ONLINE_AGAIN_LINE, TIP_SEPARATOR, loss_of, loss_pattern, online_lines, popup_text,
                   round_trip_of, rtt_pattern, tooltip_pattern)
from topology import HOST_IP, from_environment, run  # noqa: E402

TOPOLOGY = from_environment()
SLOW_IP = "10.203.7.2"  # the test host's address behind the delay
ONLINE_LINES = online_lines(SLOW_IP)
GREEN, AMBER, YELLOW = (0x2E, 0xB8, 0x3A), (0xF0, 0x7D, 0x0A), (0xF5, 0xC5, 0x18)
RED = (0xE0, 0x25, 0x25)


def colour_of(hex_rgb):
    """"f08418" as (0xF0, 0x84, 0x18); black for none."""
    return tuple(int(hex_rgb[i:i + 2], 16) for i in (0, 2, 4)) if hex_rgb else (0, 0, 0)


def near(colour, expected, slack=45):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


class DelayedPath:
    """router r2 - m0 [brA tapA] vde_switch - wirefilter [tapB brB] m1 - h2 host. Requests
    to SLOW_IP take this path; the answers go back the host's direct way, so the round
    trip is the filter's delay."""

    def __init__(self):
        self.ns = f"tw-tq-{os.getpid()}{secrets.token_hex(3)}"
        self.work = tempfile.mkdtemp(prefix="tw-quality-")
        self.control = os.path.join(self.work, "control")
        router, host, mid = TOPOLOGY.router, TOPOLOGY.host, self.ns
        run("ip", "netns", "add", mid)
        try:
            run("ip", "-n", mid, "link", "set", "lo", "up")
            run("ip", "link", "add", "r2", "netns", router, "type", "veth", "peer", "name",
                "m0", "netns", mid)
            run("ip", "link", "add", "m1", "netns", mid, "type", "veth", "peer", "name", "h2",
                "netns", host)
            run("ip", "-n", router, "addr", "add", "10.203.7.1/24", "dev", "r2")
            run("ip", "-n", host, "addr", "add", f"{SLOW_IP}/24", "dev", "h2")
            # The requests come in on h2 from an address the host reaches through h0.
            run("ip", "netns", "exec", host, "sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0",
                "net.ipv4.conf.h2.rp_filter=0")
            for tap in ("tapA", "tapB"):
                run("ip", "-n", mid, "tuntap", "add", tap, "mode", "tap")
            for bridge, ports in (("brA", ("m0", "tapA")), ("brB", ("m1", "tapB"))):
                run("ip", "-n", mid, "link", "add", bridge, "type", "bridge")
                for port in ports:
                    run("ip", "-n", mid, "link", "set", port, "master", bridge)
            for link in ("m0", "m1", "tapA", "tapB", "brA", "brB"):
                run("ip", "-n", mid, "link", "set", link, "up")
            run("ip", "-n", router, "link", "set", "r2", "up")
            run("ip", "-n", host, "link", "set", "h2", "up")
            # No address resolution through the delay.
            mac = re.search(rb"link/ether ([0-9a-f:]+)",
                            run("ip", "-n", host, "-o", "link", "show", "h2").stdout).group(1)
            run("ip", "-n", router, "neigh", "replace", SLOW_IP, "lladdr", mac.decode(), "dev",
                "r2", "nud", "permanent")
            switch = os.path.join(self.work, "switch")
            run("ip", "netns", "exec", mid, "vde_switch", "--daemon", "--hub", "--tap", "tapA",
                "--sock", switch)
            # wirefilter ends when its standard input does: keep it open.
            log = open(os.path.join(self.work, "wirefilter.log"), "wb")
            self.filter = subprocess.Popen(
                ["ip", "netns", "exec", mid, "sh", "-c",
                 f"sleep infinity | exec wirefilter -v {switch}:tap://tapB -d 1 -M "
                 f"{self.control}"], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
            log.close()
            if not wait_for(lambda: os.path.exists(self.control), 10):
                raise RuntimeError("wirefilter did not start")
        except BaseException:
            self.close()
            raise

    def delay(self, milliseconds):
        """Changes the delay of the path at once (for packets sent from now on)."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.control)
            s.recv(4096)  # the banner and prompt
            s.sendall(f"delay {milliseconds}\n".encode())
            reply = b""
            deadline = time.monotonic() + 5
            while b"1000 Success" not in reply and time.monotonic() < deadline:
                reply += s.recv(4096)
        if b"1000 Success" not in reply:
            raise RuntimeError(f"wirefilter refused the delay: {reply!r}")

    def close(self):
        out = run("ip", "netns", "pids", self.ns, check=False).stdout.split()
        for pid in out:
            try:
                os.kill(int(pid), 9)
            except (ProcessLookupError, ValueError):
                pass
        if getattr(self, "filter", None) is not None:
            try:
                os.killpg(self.filter.pid, 9)
            except ProcessLookupError:
                pass
            self.filter.wait(5)
        # Both veth pairs go now: the namespace's own end goes only when the kernel gets
        # round to it, and the next test's path would meet the old h2 at the host.
        run("ip", "-n", TOPOLOGY.router, "link", "del", "r2", check=False)
        run("ip", "-n", TOPOLOGY.host, "link", "del", "h2", check=False)
        run("ip", "netns", "del", self.ns, check=False)
        subprocess.run(["rm", "-rf", self.work], check=False, timeout=20)


class BehindTheDelay(unittest.TestCase):
    """A desktop, with the test host answering behind the delaying path."""

    def setUp(self):
        TOPOLOGY.host_up()
        self.path = DelayedPath()
        self.addCleanup(self.path.close)
        self.assertTrue(wait_for(lambda: run("ping", "-c1", "-W1", "-n", SLOW_IP,
                                             check=False).returncode == 0, 15),
                        "the test host does not answer behind the delay")
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)


class SlowHost(BehindTheDelay):

    def notes(self):
        return [(n["summary"], n["body"]) for n in self.desktop.notifications()]

    def test_a_slow_spell_turns_amber_and_back_with_one_notification_and_log_line_each(self):
        self.desktop.start("/Address", SLOW_IP, "/Interval", "1000", "/Timeout", "2000",
                           "/Slow", "150", "/Stats")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        stats = loss_pattern(0)
        self.assertTrue(wait_for(lambda: re.fullmatch(
            tooltip_pattern(SLOW_IP, rtt_pattern(), stats), self.desktop.tooltip()), 15),
            self.desktop.tooltip())
        self.assertTrue(near(self.desktop.icon_colour(), GREEN), self.desktop.icon_colour())
        self.assertTrue(wait_for(lambda: self.desktop.log_lines() == ONLINE_LINES, 10),
                        self.desktop.log_lines())

        self.path.delay(300)
        # Three slow answers of five make the median slow.
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), AMBER), 20),
                        self.desktop.icon_colour())
        self.assertFalse(near(self.desktop.icon_colour(), YELLOW, 60))
        tip = self.desktop.tooltip()
        rtt = round_trip_of(tip)
        self.assertIsNotNone(rtt, tip)
        self.assertGreaterEqual(rtt, 280, tip)
        self.assertTrue(wait_for(lambda: len(self.notes()) == 1, 5), self.notes())
        self.assertEqual(self.notes(), [(DEGRADED, popup_text(SLOW_IP))])
        self.assertEqual(self.desktop.notifications()[0]["app"], TITLE)
        # Slow polls go on: no second event.
        time.sleep(4)
        self.assertTrue(near(self.desktop.icon_colour(), AMBER), self.desktop.icon_colour())
        self.assertEqual(len(self.notes()), 1, self.notes())
        self.assertEqual(self.desktop.log_lines(), ONLINE_LINES + [DEGRADED_LINE])

        self.path.delay(1)
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 20),
                        self.desktop.icon_colour())
        self.assertTrue(wait_for(lambda: len(self.notes()) == 2, 5), self.notes())
        self.assertEqual(self.notes()[1], (NORMAL_AGAIN, popup_text(SLOW_IP)))
        time.sleep(3)
        self.assertEqual(len(self.notes()), 2, self.notes())
        self.assertEqual(self.desktop.log_lines(),
                         ONLINE_LINES + [DEGRADED_LINE, NORMAL_AGAIN_LINE])
        self.assertRegex(self.desktop.tooltip(), re.escape(TIP_SEPARATOR) + stats + "$")


class LossyHost(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.addCleanup(run, "ip", "netns", "exec", TOPOLOGY.host, "nft", "delete table inet twq",
                        check=False)

    def test_a_host_dropping_every_other_echo_is_amber_when_it_answers_and_announced_once(self):
        # Every second echo request is dropped at the host.
        run("ip", "netns", "exec", TOPOLOGY.host, "nft",
            "add table inet twq; add chain inet twq input { type filter hook input priority 0; }; "
            "add rule inet twq input icmp type echo-request numgen inc mod 2 0 drop")
        self.desktop.start("/Address", HOST_IP, "/Interval", "1000", "/Timeout", "700",
                           "/Loss", "30", "/Stats")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        # Past the first polls, whose window is still short.
        time.sleep(4)
        seen = []
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline:
            seen.append(self.desktop.icon_colour())
            time.sleep(0.2)
        self.assertTrue(any(near(c, AMBER) for c in seen), seen)
        self.assertTrue(any(near(c, RED) for c in seen), seen)
        self.assertFalse(any(near(c, GREEN) for c in seen), seen)
        loss = loss_of(self.desktop.tooltip())
        self.assertIsNotNone(loss, self.desktop.tooltip())
        self.assertTrue(40 <= loss[0] <= 60, self.desktop.tooltip())
        # Red and amber in turn raise the offline and online events; the degraded state is
        # announced once, when the host is first seen answering degraded.
        lines = self.desktop.log_lines()
        self.assertEqual(lines.count(DEGRADED_LINE), 1, lines)
        self.assertNotIn(NORMAL_AGAIN_LINE, lines)
        at = lines.index(DEGRADED_LINE)
        self.assertEqual(lines[at - 1], ONLINE_AGAIN_LINE, lines)
        notes = self.desktop.notifications()
        degraded = [n for n in notes if n["summary"] == DEGRADED]
        self.assertEqual(len(degraded), 1, notes)
        self.assertEqual(degraded[0]["hints"]["category"], "network")
        self.assertTrue(near(colour_of(degraded[0]["picture"]), AMBER), degraded[0]["picture"])
        # Each popup's picture is the light after its change: red offline, amber back.
        for note in notes:
            expected = RED if note["summary"] == OFFLINE else AMBER
            self.assertTrue(near(colour_of(note["picture"]), expected), note)
        self.assertEqual({n["summary"] for n in notes}, {OFFLINE, ONLINE, DEGRADED})


if __name__ == "__main__":
    unittest.main()
