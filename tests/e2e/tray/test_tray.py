"""The program on a virtual desktop, watched from outside as a user and a panel would:
the tray item and its menu over D-Bus, notifications over D-Bus, boxes through the
accessibility bus, the log on disk, and a test host that the test takes away and brings
back."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
from desktop import BINARY, TITLE, TOP, Desktop, wait_for  # noqa: E402
from texts import (DELIMITER, OFFLINE, OFFLINE_LINE, ONLINE, ONLINE_AGAIN_LINE,  # noqa: E402
                   RESOLVING_STATUS, START_LINE, UNKNOWN_STATUS, UNRESOLVED_LINE,
                   address_line, back_online_text, err_pattern, online_lines, outage_masked,
                   outage_seconds, popup_text, rtt_pattern,
                   tooltip, tooltip_pattern)
from topology import HOST6_IP, HOST_IP, from_environment  # noqa: E402

TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
SHOWN = f"{NAME} [{HOST_IP}]"
GREEN, RED, YELLOW = (0x2E, 0xB8, 0x3A), (0xE0, 0x25, 0x25), (0xF5, 0xC5, 0x18)


def near(colour, expected, slack=60):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


class TrayTest(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()
        TOPOLOGY.host_silent(False)
        TOPOLOGY.host_up()

    def start(self, *args):
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700", *args)
        self.assertIsNotNone(self.desktop.item(), "the item never registered")

    def wait_tooltip(self, pattern, timeout=15):
        found = wait_for(lambda: re.fullmatch(pattern, self.desktop.tooltip()), timeout, 0.1)
        self.assertIsNotNone(found, f"tooltip {self.desktop.tooltip()!r} never matched "
                                    f"{pattern!r}")

    def wait_log(self, lines, timeout=15):
        found = wait_for(lambda: self.desktop.log_lines() == lines, timeout, 0.1)
        self.assertEqual(self.desktop.log_lines(), lines)
        return found

    def exit_from_menu(self):
        started = time.monotonic()
        self.desktop.click("Выход")
        status = self.desktop.program.wait(5)
        return status, time.monotonic() - started


class AnsweringHost(TrayTest):
    def test_first_poll_shows_green_with_round_trip_and_logs_address_and_state(self):
        self.start()
        self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
        self.assertTrue(near(self.desktop.icon_colour(), GREEN), self.desktop.icon_colour())
        self.wait_log(online_lines(SHOWN))
        self.assertEqual(self.desktop.notifications(), [])

    def test_menu_shows_the_visible_items_and_exit_ends_with_the_delimiter(self):
        self.start()
        self.wait_log(online_lines(SHOWN))
        shown = [(label, [c[1] for c in children]) for _, label, children
                 in self.desktop.menu_items()]
        self.assertEqual(shown, [
            ("Открыть файл журнала...", []), ("Открыть каталог журналов...", []), ("-", []),
            ("Справка", ["Содержание...", "-", "О программе..."]), ("-", []), ("Выход", []),
        ])
        status, took = self.exit_from_menu()
        self.assertEqual(status, 0)
        self.assertLess(took, 1.0)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
        self.assertTrue(wait_for(lambda: self.desktop.events("unregistered"), 3))

    def test_the_item_carries_the_title_and_leaves_its_menu_to_the_host(self):
        self.start()
        self.assertEqual(self.desktop.item_property("Title"), TITLE)
        self.assertEqual(self.desktop.item_property("Id"), "tarnwell-watch")
        self.assertIs(bool(self.desktop.item_property("ItemIsMenu")), True)
        everything = self.desktop.item_properties()
        self.assertEqual((everything["Title"], bool(everything["ItemIsMenu"])), (TITLE, True))
        self.assertEqual(self.desktop.item_property("Menu"), "/MenuBar")
        # A host that still sends a click gets no window of the program's own: the menu is
        # the host's to draw.
        before = self.desktop.visible_windows()
        # Activate fails, as for an item without the method: Plasma then opens the menu.
        with self.assertRaises(dbus.DBusException) as refused:
            self.desktop.call_item("Activate", 10, 10)
        self.assertEqual(refused.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.UnknownMethod")
        for method in ("ContextMenu", "SecondaryActivate"):
            self.desktop.call_item(method, 10, 10)
        time.sleep(1)
        self.assertEqual(self.desktop.visible_windows(), before)
        self.assertIsNone(self.desktop.program.poll())
        # The item keeps answering for the light after the calls.
        self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))

    def test_log_items_and_contents_open_in_the_desktop_handlers(self):
        self.start()
        self.desktop.click("Открыть файл журнала...")
        self.desktop.click("Открыть каталог журналов...")
        self.desktop.click("Справка", "Содержание...")
        self.assertTrue(wait_for(lambda: len(self.desktop.opened()) == 3, 10),
                        self.desktop.opened())
        opened = sorted(self.desktop.opened())
        readme = os.path.join(os.path.dirname(BINARY), "ReadMe.TXT")
        self.assertEqual(opened, sorted([
            ["text", self.desktop.log_files()[0]],
            ["folder", self.desktop.log_folder()],
            ["text", readme],
        ]))

    def test_about_box_shows_the_version_and_closes(self):
        self.start()
        self.desktop.click("Справка", "О программе...")
        box = accessibility.wait_for_box("О программе", 10)
        self.assertIsNotNone(box, [b[:2] for b in accessibility.boxes()])
        caption, texts, node = box
        self.assertTrue(any("1.5.0.38" in t and TITLE in t for t in texts), texts)
        self.assertTrue(accessibility.press_ok(node))
        self.assertTrue(wait_for(lambda: accessibility.wait_for_box("О программе", 0) is None,
                                 5))
        self.assertIsNone(self.desktop.program.poll())

    def test_missing_readme_shows_the_error_box_and_the_program_goes_on(self):
        folder = os.path.join(self.desktop.scratch, "bare")
        os.makedirs(folder)
        binary = os.path.join(folder, "tarnwell-watch")
        shutil.copy(BINARY, binary)
        # The echo helper goes with the program; only the read-me is missing.
        shutil.copy(os.path.join(os.path.dirname(BINARY), "tarnwell-watch-echo"), folder)
        self.desktop.start("/Address", NAME, "/Interval", "1000", binary=binary)
        self.assertIsNotNone(self.desktop.item())
        self.desktop.click("Справка", "Содержание...")
        box = accessibility.wait_for_box(TITLE, 10)
        self.assertIsNotNone(box, [b[:2] for b in accessibility.boxes()])
        self.assertIn("Не удаётся открыть файл ReadMe.TXT", box[1])
        self.assertTrue(accessibility.press_ok(box[2]))
        self.assertEqual(self.desktop.opened(), [])
        status, _ = self.exit_from_menu()
        self.assertEqual(status, 0)


    def test_log_file_without_a_text_handler_shows_the_error_box_and_the_program_goes_on(self):
        self.desktop.without_text_handler()
        self.start()
        self.desktop.click("Открыть файл журнала...")
        box = accessibility.wait_for_box(TITLE, 10)
        self.assertIsNotNone(box, [b[:2] for b in accessibility.boxes()])
        text = "\n".join(box[1]).replace("\r\n", "\n")
        self.assertIn(self.desktop.log_files()[0] + "\n\nНе удаётся открыть файл с сообщениями "
                      "в ассоциированной программе (File association not available).", text)
        self.assertTrue(accessibility.press_ok(box[2]))
        self.desktop.click("Открыть каталог журналов...")
        self.assertTrue(wait_for(lambda: self.desktop.opened(), 10))
        self.assertEqual(self.desktop.opened(), [["folder", self.desktop.log_folder()]])
        status, _ = self.exit_from_menu()
        self.assertEqual(status, 0)


class HostGoingAwayAndBack(TrayTest):
    def check_note(self, note, summary, kind, body=None):
        # Normal urgency for both: a critical popup never expires on most servers.
        category, urgency = {"warning": ("network.disconnected", 1),
                             "information": ("network.connected", 1)}[kind]
        self.assertEqual((note["app"], note["summary"], outage_masked(note["body"]), note["icon"]),
                         (TITLE, summary, body or popup_text(SHOWN), "tarnwell-watch"))
        self.assertEqual((note["timeout"], note["actions"]), (10000, []))
        self.assertEqual(note["hints"], {"desktop-entry": "tarnwell-watch",
                                         "category": category, "urgency": urgency,
                                         "image-data": "7-field struct"})

    def test_offline_then_online_notifies_logs_and_recolours(self):
        self.start()
        self.wait_log(online_lines(SHOWN))
        TOPOLOGY.host_down()
        self.assertTrue(wait_for(lambda: self.desktop.notifications(), 15))
        note = self.desktop.notifications()[0]
        self.check_note(note, OFFLINE, "warning")
        self.assertEqual(note["replaces"], 0)
        # While the popup shows, the item keeps its light and its own tooltip.
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), RED), 5))
        self.assertEqual(self.desktop.item_property("Status"), "Active")
        self.wait_tooltip(tooltip_pattern(SHOWN, err_pattern()))
        TOPOLOGY.host_up()
        self.assertTrue(wait_for(lambda: len(self.desktop.notifications()) == 2, 15))
        again = self.desktop.notifications()[1]
        # The popup that replaces the outage's tells of it: since when, and how long.
        self.check_note(again, ONLINE, "information", back_online_text(SHOWN))
        seconds = outage_seconds(again["body"])
        self.assertIsNotNone(seconds, again["body"])
        self.assertLessEqual(abs(seconds - (again["t"] - note["t"])), 2, again["body"])
        self.assertEqual((again["replaces"], again["id"]), (note["id"], note["id"]))
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 5))
        self.assertEqual(self.desktop.item_property("Status"), "Active")
        self.assertEqual(self.desktop.log_lines(),
                         online_lines(SHOWN) + [OFFLINE_LINE, ONLINE_AGAIN_LINE])
        status, _ = self.exit_from_menu()
        self.assertEqual(status, 0)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)
        self.assertEqual(len(self.desktop.events("capabilities")), 1)

    def test_a_host_with_only_an_ipv6_address_is_watched_over_icmpv6(self):
        self.assertTrue(TOPOLOGY.wait_reachable6(), "the test host does not answer over IPv6")
        shown = f"{TOPOLOGY.host6_name} [{HOST6_IP}]"
        self.desktop.start("/Address", TOPOLOGY.host6_name, "/Interval", "1000", "/Timeout",
                           "700")
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        self.wait_tooltip(tooltip_pattern(shown, rtt_pattern()))
        self.assertTrue(near(self.desktop.icon_colour(), GREEN), self.desktop.icon_colour())
        self.wait_log(online_lines(shown))
        TOPOLOGY.host_down()
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), RED), 15))
        self.wait_tooltip(tooltip_pattern(shown, err_pattern()))
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable6(), "the test host does not answer again")
        self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 15))
        self.wait_tooltip(tooltip_pattern(shown, rtt_pattern()))
        self.assertEqual(self.desktop.log_lines(),
                         online_lines(shown) + [OFFLINE_LINE, ONLINE_AGAIN_LINE])
        self.assertEqual([outage_masked(n["body"]) for n in self.desktop.notifications()],
                         [popup_text(shown), back_online_text(shown)])

    def test_a_flapping_host_keeps_replacing_one_popup(self):
        self.start()
        self.wait_log(online_lines(SHOWN))
        for change in range(4):
            if change % 2 == 0:
                TOPOLOGY.host_silent()
            else:
                TOPOLOGY.host_silent(False)
            self.assertTrue(wait_for(lambda: len(self.desktop.notifications()) == change + 1,
                                     15), self.desktop.notifications())
        notes = self.desktop.notifications()
        first = notes[0]["id"]
        self.assertEqual([(n["replaces"], n["id"]) for n in notes],
                         [(0, first)] + [(first, first)] * 3)
        self.assertEqual(self.desktop.events("closed"), [])  # the server expires them

    def test_after_the_server_expired_the_popup_the_next_change_is_a_new_one(self):
        # A panel that expires popups by their time-out and says so (NotificationClosed,
        # reason 1), as Plasma's does.
        self.desktop.close()
        self.desktop = Desktop(server=["--expire"])
        self.start()
        self.wait_log(online_lines(SHOWN))
        TOPOLOGY.host_down()
        self.assertTrue(wait_for(lambda: self.desktop.notifications(), 15))
        first = self.desktop.notifications()[0]
        self.assertTrue(wait_for(lambda: self.desktop.events("expired"),
                                 first["timeout"] / 1000 + 5))
        TOPOLOGY.host_up()
        self.assertTrue(wait_for(lambda: len(self.desktop.notifications()) == 2, 15))
        again = self.desktop.notifications()[1]
        self.assertEqual(again["summary"], ONLINE)
        self.assertEqual(again["replaces"], 0)
        self.assertNotEqual(again["id"], first["id"])
        self.assertEqual(self.desktop.events("closed"), [])

    def test_a_server_that_fails_or_never_answers_does_not_hold_up_the_tray(self):
        for behaviour in ("--notify-fails", "--notify-never-answers"):
            with self.subTest(behaviour):
                self.desktop.close()
                self.desktop = Desktop(server=[behaviour])
                self.start()
                self.wait_log(online_lines(SHOWN))
                TOPOLOGY.host_down()
                self.wait_tooltip(tooltip_pattern(SHOWN, err_pattern()))
                self.assertTrue(near(self.desktop.icon_colour(), RED))
                TOPOLOGY.host_up()
                self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
                self.assertTrue(near(self.desktop.icon_colour(), GREEN))
                self.assertTrue(wait_for(lambda: len(self.desktop.notifications()) == 2, 5))
                self.assertEqual(self.desktop.log_lines()[-2:], [OFFLINE_LINE, ONLINE_AGAIN_LINE])
                status, took = self.exit_from_menu()
                self.assertEqual(status, 0)
                self.assertLess(took, 1.0)

    def test_without_a_notification_server_the_trays_own_balloon_shows(self):
        self.desktop.close()
        self.desktop = Desktop(notifications=False)
        self.start()
        self.wait_log(online_lines(SHOWN))
        TOPOLOGY.host_down()
        # The tray's own message on a status-notifier panel: the item asks for attention.
        self.assertTrue(wait_for(
            lambda: self.desktop.item_property("Status") == "NeedsAttention", 15))
        self.assertEqual(self.desktop.log_lines()[-1], OFFLINE_LINE)
        self.assertEqual(self.desktop.notifications(), [])

    def test_without_balloons_the_tooltip_shows_the_error_and_nothing_is_notified(self):
        self.start("/NoOffline", "/NoOnline", "/NoOfflineLog")
        self.wait_log(online_lines(SHOWN))
        TOPOLOGY.host_down()
        self.wait_tooltip(tooltip_pattern(SHOWN, err_pattern()))
        self.assertTrue(near(self.desktop.icon_colour(), RED))
        TOPOLOGY.host_up()
        self.wait_log(online_lines(SHOWN) + [ONLINE_AGAIN_LINE])
        self.assertEqual(self.desktop.notifications(), [])

    def test_silent_first_poll_logs_unreachable_and_exit_during_a_long_poll_is_at_once(self):
        TOPOLOGY.host_down()
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "1500")
        self.assertIsNotNone(self.desktop.item())
        self.wait_log([START_LINE, address_line(SHOWN), OFFLINE_LINE])
        self.wait_tooltip(tooltip_pattern(SHOWN, err_pattern()))
        # A poll now waits on the silent host for 1.5 s; the menu and Exit answer at once.
        time.sleep(1.2)
        status, took = self.exit_from_menu()
        self.assertEqual(status, 0)
        self.assertLess(took, 1.0)
        self.assertEqual(self.desktop.log_lines()[-1], DELIMITER)


class HostWithoutTooltips(TrayTest):
    """The test panel in a process named as GNOME Shell, whose indicator extension shows
    no tooltips."""

    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop(watcher=False, notifications=False)
        self.desktop.start_panel(process_name="gnome-shell")

    def status_items(self):
        """(label, enabled) of the menu's first three shown items."""
        _, layout = self.desktop.menu().GetLayout(0, -1, [], dbus_interface="com.canonical"
                                                  ".dbusmenu", timeout=5)
        shown = [("-" if p.get("type") == "separator" else str(p.get("label", "")),
                  bool(p.get("enabled", True)))
                 for _, p, _ in layout[2] if bool(p.get("visible", True))]
        return shown[:3]

    def wait_status(self, pattern, timeout=15):
        def matches():
            items = self.status_items()
            return (len(items) == 3 and items[0] == (SHOWN, False) and not items[1][1] and
                    items[2][0] == "-" and re.fullmatch(pattern, items[1][0]))
        self.assertTrue(wait_for(matches, timeout, 0.1), self.status_items())

    def test_the_menu_leads_with_the_tooltips_lines_disabled_and_kept_current(self):
        self.start()
        self.wait_status(rtt_pattern())
        self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
        labels = [label for _, label, _ in self.desktop.menu_items()]
        self.assertEqual(labels[3:], ["Открыть файл журнала...", "Открыть каталог журналов...",
                                      "-", "Справка", "-", "Выход"])
        TOPOLOGY.host_silent()
        self.wait_status(err_pattern(11010))
        TOPOLOGY.host_silent(False)
        self.wait_status(rtt_pattern())
        # A disabled entry runs nothing: choosing it leaves the program running.
        self.desktop.click(SHOWN)
        time.sleep(0.3)
        self.assertIsNone(self.desktop.program.poll())
        status, _ = self.exit_from_menu()
        self.assertEqual(status, 0)

    def test_a_host_without_tooltips_starting_after_the_program_gets_the_status_too(self):
        self.desktop.close()
        self.desktop = Desktop(watcher=False, notifications=False)
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700")
        time.sleep(2)
        self.assertIsNone(self.desktop.program.poll())
        # The menu was bound before the host was there: it gains the two items later.
        self.desktop.start_panel(process_name="gnome-shell")
        self.assertIsNotNone(self.desktop.item(timeout=10))
        self.wait_status(rtt_pattern())
        labels = [label for _, label, _ in self.desktop.menu_items()]
        self.assertEqual(labels[3:], ["Открыть файл журнала...", "Открыть каталог журналов...",
                                      "-", "Справка", "-", "Выход"])
        status, _ = self.exit_from_menu()
        self.assertEqual(status, 0)


class HostOutOfSight(TrayTest):
    """The program in a process namespace of its own, where the watcher's owner cannot be
    seen: the desktop's name decides."""

    WRAPPER = """#!/bin/sh
export XDG_CURRENT_DESKTOP="{desktop}"
exec unshare --pid --fork --mount-proc "{binary}" "$@"
"""

    def test_out_of_sight_the_desktops_name_says_whether_the_status_goes_in_the_menu(self):
        for desktop, status_in_menu in (("ubuntu:GNOME", True), ("KDE", False)):
            with self.subTest(desktop):
                wrapper = os.path.join(self.desktop.scratch, f"in-own-pids-{len(desktop)}.sh")
                with open(wrapper, "w") as f:
                    f.write(self.WRAPPER.format(desktop=desktop, binary=BINARY))
                os.chmod(wrapper, 0o755)
                self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "700",
                                   binary=wrapper)
                self.assertIsNotNone(self.desktop.item(), "the item never registered")
                self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
                labels = [label for _, label, _ in self.desktop.menu_items()]
                self.assertEqual(labels[:1] == [SHOWN], status_in_menu, labels)
                self.assertEqual(labels[-6:], ["Открыть файл журнала...",
                                               "Открыть каталог журналов...", "-", "Справка",
                                               "-", "Выход"])
                status, _ = self.exit_from_menu()
                self.assertEqual(status, 0)


class SilentHost(TrayTest):
    def test_menu_answers_and_exit_ends_at_once_while_a_poll_waits_on_a_silent_host(self):
        TOPOLOGY.host_silent()
        self.desktop.start("/Address", NAME, "/Interval", "1000", "/Timeout", "30000")
        self.assertIsNotNone(self.desktop.item())
        self.assertEqual(self.desktop.tooltip(), tooltip(NAME, UNKNOWN_STATUS))
        time.sleep(0.5)
        self.desktop.click("Справка", "О программе...")
        box = accessibility.wait_for_box("О программе", 5)
        self.assertIsNotNone(box)
        self.assertTrue(accessibility.press_ok(box[2]))
        self.desktop.click("Открыть файл журнала...")
        self.desktop.click("Открыть каталог журналов...")
        self.desktop.click("Справка", "Содержание...")
        self.assertTrue(wait_for(lambda: len(self.desktop.opened()) == 3, 10),
                        self.desktop.opened())
        self.assertEqual(self.desktop.tooltip(), tooltip(NAME, UNKNOWN_STATUS))  # still away
        status, took = self.exit_from_menu()
        self.assertEqual(status, 0)
        self.assertLess(took, 1.0)
        # The first poll never came back; the log is closed all the same.
        self.assertEqual(self.desktop.log_lines(), [START_LINE, DELIMITER])
        self.assertTrue(wait_for(lambda: self.desktop.events("unregistered"), 3))


class EndOfSession(TrayTest):
    def test_each_ending_signal_unloads_the_form_as_exit_does(self):
        for number, signal_number in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
            with self.subTest(signal_number.name):
                self.start()
                self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
                self.desktop.program.send_signal(signal_number)
                self.assertEqual(self.desktop.program.wait(5), 0)
                lines = self.desktop.log_lines()
                self.assertEqual(lines[-1], DELIMITER)
                self.assertEqual(lines.count(DELIMITER), number + 1)
                self.assertTrue(wait_for(
                    lambda: len(self.desktop.events("unregistered")) == number + 1, 3))


class LogThatIsNotAFile(TrayTest):
    """A FIFO at the log's path (and at the error log's) holds up neither the light, nor
    the menu, nor the end of the program. The log is never read here: a read of the FIFO
    would wait for a writer."""

    def plant_fifos(self, error_log_too):
        folder = self.desktop.log_folder()
        os.makedirs(folder, mode=0o700)
        os.chmod(os.path.dirname(folder), 0o700)
        log = os.path.join(folder, NAME + (".v2.log" if NAME == NAME.lower() else ".v2.LOG"))
        os.mkfifo(log, 0o600)
        error_log = os.path.join(os.path.dirname(folder), "support-errors.log")
        if error_log_too:
            os.mkfifo(error_log, 0o600)
        return log, error_log

    def test_with_a_fifo_at_the_log_path_the_light_follows_the_host_and_the_program_ends(self):
        for error_log_too in (False, True):
            for ending in ("Exit", "SIGTERM"):
                with self.subTest(error_log_too=error_log_too, ending=ending):
                    # A desktop each: a client connecting while Xvfb resets after its
                    # last client left can wait there for good.
                    self.desktop.close()
                    self.desktop = Desktop()
                    log, error_log = self.plant_fifos(error_log_too)
                    self.start()
                    self.wait_tooltip(tooltip_pattern(SHOWN, rtt_pattern()))
                    self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 5))
                    TOPOLOGY.host_down()
                    self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), RED), 15))
                    TOPOLOGY.host_up()
                    self.assertTrue(wait_for(lambda: near(self.desktop.icon_colour(), GREEN), 15))
                    if ending == "Exit":
                        status, took = self.exit_from_menu()
                    else:
                        started = time.monotonic()
                        self.desktop.program.send_signal(signal.SIGTERM)
                        status = self.desktop.program.wait(5)
                        took = time.monotonic() - started
                    self.assertEqual(status, 0)
                    self.assertLess(took, 1.0)

                    self.assertTrue(stat.S_ISFIFO(os.lstat(log).st_mode))
                    if error_log_too:
                        self.assertTrue(stat.S_ISFIFO(os.lstat(error_log).st_mode))
                    else:
                        # Each refused write is reported, with the reason.
                        with open(error_log, encoding="utf-8") as f:
                            self.assertIn(log + " is not a regular file", f.read())


class UnresolvedName(TrayTest):
    def test_a_name_nobody_knows_stays_yellow_and_is_logged_once(self):
        self.desktop.start("/Address", "nowhere.invalid", "/Interval", "1000")
        self.assertIsNotNone(self.desktop.item())
        self.wait_tooltip(re.escape(tooltip("nowhere.invalid", RESOLVING_STATUS)))
        self.assertTrue(near(self.desktop.icon_colour(), YELLOW))
        time.sleep(2.5)
        self.assertEqual(self.desktop.log_lines(),
                         [START_LINE, UNRESOLVED_LINE])


class NotificationArea(unittest.TestCase):
    def tearDown(self):
        self.desktop.close()

    def test_a_panel_starting_after_the_program_gets_the_icon(self):
        self.desktop = Desktop(watcher=False)
        self.desktop.start("/Address", HOST_IP, "/Interval", "1000")
        time.sleep(2)
        self.assertIsNone(self.desktop.program.poll())
        self.desktop.start_panel(notifications=False)
        self.assertIsNotNone(self.desktop.item(timeout=10))
        self.assertTrue(wait_for(lambda: "RTT" in self.desktop.tooltip(), 10))

    def test_no_notification_area_at_all_ends_with_an_error_box_after_waiting(self):
        self.desktop = Desktop(watcher=False)
        started = time.monotonic()
        self.desktop.start("/Address", HOST_IP)
        box = accessibility.wait_for_box(TITLE, 90)
        waited = time.monotonic() - started
        self.assertIsNotNone(box)
        self.assertGreater(waited, 29)
        self.assertTrue(any("Область уведомлений не найдена" in t for t in box[1]), box[1])
        self.assertTrue(accessibility.press_ok(box[2]))
        self.assertNotEqual(self.desktop.program.wait(5), 0)

    def test_a_panel_starting_while_the_error_box_is_up_is_still_used(self):
        self.desktop = Desktop(watcher=False)
        self.desktop.start("/Address", HOST_IP, "/Interval", "1000")
        box = accessibility.wait_for_box(TITLE, 90)
        self.assertIsNotNone(box)
        self.desktop.start_panel(notifications=False)
        self.assertIsNotNone(self.desktop.item(timeout=10))
        self.assertTrue(wait_for(lambda: "RTT" in self.desktop.tooltip(), 10))
        self.assertTrue(accessibility.press_ok(box[2]))
        time.sleep(1.5)
        self.assertIsNone(self.desktop.program.poll())
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)

    def test_xembed_tray_shows_the_coloured_icon_and_notifies_through_the_server(self):
        self.desktop = Desktop(watcher=False)
        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype",
                                   "pixel", "--width", "200", "--heighttype", "pixel",
                                   "--height", "32", "--transparent", "false", "--tint",
                                   "0x000000"], env=self.desktop.environment(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.desktop.processes.append(trayer)
        time.sleep(1)
        self.desktop.start("/Address", HOST_IP, "/Interval", "1000", "/Timeout", "700")
        shot = os.path.join(self.desktop.scratch, "screen.png")

        def green_on_screen():
            subprocess.run(["/usr/bin/import", "-window", "root", "-crop", "200x32+0+0",
                            shot], env=self.desktop.environment(), check=True, timeout=20)
            histogram = subprocess.run(
                ["/usr/bin/convert", shot, "-format", "%c", "histogram:info:-"],
                capture_output=True, text=True, check=True, timeout=20).stdout
            for match in re.finditer(r"(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", histogram):
                count, colour = int(match[1]), tuple(int(match[i]) for i in (2, 3, 4))
                if count >= 20 and near(colour, GREEN, 40):
                    return True
            return False
        self.assertTrue(wait_for(green_on_screen, 15, 0.5), "no green icon on the tray")
        self.assertEqual(self.desktop.events("registered"), [])
        self.assertIsNone(self.desktop.program.poll())
        # The program draws this tray's menu: a left click opens it at the icon, and Escape
        # or a click elsewhere closes it.
        icon = self.desktop.visible_windows()
        self.assertTrue(icon, "the XEmbed icon has no window")
        for closing in (["key", "Escape"], ["mousemove", "600", "500", "click", "1"]):
            with self.subTest(closing=closing[0]):
                time.sleep(1)  # past the double-click time: a click of its own
                self.desktop.xdotool("mousemove", "16", "16", "click", "1")
                menu = wait_for(lambda: [w for w in self.desktop.visible_windows()
                                         if w not in icon], 5)
                self.assertTrue(menu, "a left click opened no menu")
                x, y = self.desktop.window_position(menu[0])
                self.assertLess(abs(x - 16) + abs(y - 16), 80, (x, y))
                self.desktop.xdotool(*closing)
                self.assertTrue(wait_for(lambda: self.desktop.visible_windows() == icon, 5),
                                "the menu stayed open")
        # With a notification server on the bus, the change goes there, not to a balloon
        # drawn beside the XEmbed icon.
        try:
            TOPOLOGY.host_silent()
            notes = wait_for(self.desktop.notifications, 10, 0.1)
        finally:
            TOPOLOGY.host_silent(False)
        self.assertTrue(notes, "no notification reached the server")
        self.assertEqual([n["summary"] for n in notes], [OFFLINE])


if __name__ == "__main__":
    unittest.main()
