"""/Ask on a virtual desktop, as the application menu starts the program: the dialog's
host gives the state the command line with /Address gives (green against the test host,
the same log), its start-at-login box registers that command line; a blank host gets the
parser's warning and the dialog again; Escape ends with status 0 and nothing started."""

import os
import re
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
from desktop import BINARY, TITLE, Desktop, wait_for  # noqa: E402
from test_login_start import exec_argv  # noqa: E402
from texts import online_lines, rtt_pattern, tooltip_pattern  # noqa: E402
from topology import HOST_IP, from_environment  # noqa: E402

TOPOLOGY = from_environment()
NAME = TOPOLOGY.host_name
SHOWN = f"{NAME} [{HOST_IP}]"
GREEN = (0x2E, 0xB8, 0x3A)
PROGRAM = os.path.realpath(BINARY)


def nodes(node, depth=0):
    if node is None or depth > 8:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from nodes(child, depth + 1)


def question():
    """The program's dialog (not a message box), or None."""
    for caption, _, node in accessibility.boxes():
        try:
            if caption == TITLE and node.getRole() == pyatspi.ROLE_DIALOG:
                return node
        except Exception:
            pass
    return None


def child(dialog, role, name=None):
    for node in nodes(dialog):
        try:
            if node.getRole() == role and (name is None or node.name == name):
                return node
        except Exception:
            pass
    raise AssertionError(f"no {role} {name!r} in the dialog")


class HostQuestionTest(unittest.TestCase):
    def setUp(self):
        TOPOLOGY.host_up()
        self.assertTrue(TOPOLOGY.wait_reachable(), "the test host does not answer")
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()

    def answer(self, address, at_login):
        dialog = wait_for(question, 15, 0.2)
        self.assertIsNotNone(dialog, [b[:2] for b in accessibility.boxes()])
        edit = child(dialog, pyatspi.ROLE_TEXT)
        self.assertTrue(edit.queryEditableText().setTextContents(address))
        box = child(dialog, pyatspi.ROLE_CHECK_BOX, "Запускать при входе в систему")
        if box.getState().contains(pyatspi.STATE_CHECKED) != at_login:
            box.queryAction().doAction(0)
        child(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)

    def test_a_host_typed_and_ok_gives_the_command_lines_state_and_its_login_entry(self):
        self.desktop.start("/Ask", "/Interval", "1000")
        self.answer("  ", True)
        text = "Ошибка парсинга командной строки. Пингуемый адрес не задан."
        warning = wait_for(lambda: next((b for b in accessibility.boxes()
                                         if b[0] == TITLE and text in b[1]), None), 10, 0.2)
        self.assertIsNotNone(warning, [b[:2] for b in accessibility.boxes()])
        self.assertTrue(accessibility.press_ok(warning[2]))
        self.answer(NAME, True)
        self.assertIsNotNone(self.desktop.item(), "the item never registered")
        found = wait_for(lambda: re.fullmatch(tooltip_pattern(SHOWN, rtt_pattern()),
                                              self.desktop.tooltip()), 15, 0.1)
        self.assertIsNotNone(found, self.desktop.tooltip())
        colour = self.desktop.icon_colour()
        self.assertTrue(all(abs(a - b) <= 60 for a, b in zip(colour, GREEN)), colour)
        expected = online_lines(SHOWN)
        wait_for(lambda: self.desktop.log_lines() == expected, 10, 0.1)
        self.assertEqual(self.desktop.log_lines(), expected)
        autostart = os.path.join(self.desktop.config_home, "autostart")
        entries = os.listdir(autostart)
        self.assertEqual(len(entries), 1, entries)
        self.assertEqual(exec_argv(os.path.join(autostart, entries[0])),
                         [PROGRAM, "/Address", NAME, "/Interval", "1000"])
        props = self.desktop.menu_properties("Запускать при входе в систему")
        self.assertEqual(int(props.get("toggle-state", 0)), 1)
        self.desktop.click("Выход")
        self.assertEqual(self.desktop.program.wait(5), 0)

    def test_escape_ends_with_status_0_and_nothing_started(self):
        self.desktop.start("/Ask")
        self.assertIsNotNone(wait_for(question, 15, 0.2), "no dialog")
        windows = wait_for(self.desktop.visible_windows, 10)
        self.assertTrue(windows)
        self.desktop.xdotool("windowfocus", "--sync", str(windows[0]))
        self.desktop.xdotool("key", "Escape")
        self.assertEqual(self.desktop.program.wait(10), 0)
        self.assertEqual(self.desktop.events("registered"), [])
        self.assertFalse(os.path.exists(self.desktop.log_folder()))
        self.assertFalse(os.path.exists(os.path.join(self.desktop.config_home, "autostart")))


if __name__ == "__main__":
    unittest.main()
