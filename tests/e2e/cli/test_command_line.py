"""The built program started without a display, as a user at a terminal would start it:
standard error carries every message box (caption line, text, empty line) and the exit
status says how start-up ended.

Runs inside a network namespace of its own with a hosts file and a resolv.conf that
points at loopback, so no name is ever looked up outside this machine."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from netns import Namespace  # noqa: E402

BINARY = os.environ.get("TW_BINARY", "build/tarnwell-watch")
TITLE = "Talvek - Tarnwell watch"
WARNING = "Ошибка парсинга командной строки. "

USAGE = "\n".join([
    "Использование: ",
    "",
    "tarnwell-watch[.EXE] /Addr[ess] Address [/Timeout Timeout] [/Interval Interval] "
    "[/Tries Tries] [/NoOnline] [/NoOffline] [/NoOnlineLog] [/NoOfflineLog]",
    "",
    "Address - адрес пингуемого хоста в виде доменного имени или IP адреса.",
    "",
    "Timeout - таймаут ожидания ответа от хоста. Задаётся в миллисекундах и должен быть "
    "положительным числом от 1 до 86400000. По умолчанию - 10000.",
    "",
    "Interval - интервал между пингами. Задаётся в миллисекундах и должен быть "
    "положительным числом от 1000 до 65535. По умолчанию - 30000.",
    "",
    "Tries - количество попыток пинга. Должно быть положительным числом от 1 до 999999. "
    "По умолчанию - 1.",
    "",
    "Параметры /NoOnline и /NoOffline подавляют сообщения о выходе хоста в онлайн и "
    "оффлайн соответственно.",
    "",
    "Параметры /NoOnlineLog и /NoOfflineLog подавляют запись в лог сообщений о выходе "
    "хоста в онлайн и оффлайн соответственно.",
])


def box(text):
    return f"{TITLE}\n{text}\n\n"


class CommandLineWithoutDisplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ns = Namespace("tw-cli")
        cls.state = cls.ns.scratch_dir("state")

    @classmethod
    def tearDownClass(cls):
        cls.ns.close()

    def run_program(self, args, user=None, timeout=20, display=None):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "XDG_STATE_HOME": self.state,
               "HOME": self.state, "LANG": "C.UTF-8"}
        env.update(display or {})
        argv = [os.path.abspath(BINARY)] + list(args)
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv
        done = self.ns.run(argv, env=env, timeout=timeout)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def test_usage_requests_show_the_usage_alone_and_exit_0(self):
        for args in ([], ["/?"], ["  /?  "], ["", " "]):
            with self.subTest(args=args):
                status, err = self.run_program(args)
                self.assertEqual(err, box(USAGE))
                self.assertEqual(status, 0)

    def test_each_bad_option_shows_its_warning_then_the_usage_and_exits_2(self):
        cases = [
            (["/Timeout", "0", "/addr", "h"], "Таймаут задан неверно."),
            (["/addr", "h", "/TIMEOUT"], "Таймаут задан неверно."),
            (["/addr", "h", "/Interval", "999"], "Интервал опросов задан неверно."),
            (["/addr", "h", "/interval", "65536"], "Интервал опросов задан неверно."),
            (["/addr", "h", "/tries", "0"], "Количество попыток задано неверно."),
            (["/addr", "h", "/tries", "9999999999999"], "Количество попыток задано неверно."),
            (["/addr", "h", "/Slow", "0"], "Порог задержки задан неверно."),
            (["/addr", "h", "/slow", "86400001"], "Порог задержки задан неверно."),
            (["/addr", "h", "/Stats", "/SLOW"], "Порог задержки задан неверно."),
            (["/addr", "h", "/Loss", "101"], "Порог потерь задан неверно."),
            (["/Loss", "/addr", "h"], "Порог потерь задан неверно."),
            (["/noonline"], "Пингуемый адрес не задан."),
            (["/addr"], "Пингуемый адрес не задан."),
            (["MyHost"], 'Ключ "MyHost" не поддерживается.'),
            (["/addr", "h", "/?"], 'Ключ "/?" не поддерживается.'),
            (["/addr", "h", "/Тайм"], 'Ключ "/Тайм" не поддерживается.'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, err = self.run_program(args)
                self.assertEqual(err, box(WARNING + message) + box(USAGE))
                self.assertEqual(status, 2)

    def test_arguments_of_any_content_never_crash(self):
        nasty = [
            ["/addr", "x" * 20000, "/bogus"],
            ["\x01\x02\x1b[31m", "/addr"],
            ["/addr", "хост-名前-\u200b", "/interval", "1e9"],
            [b"\xff\xfe\xc3".decode("latin-1"), "/TIMEOUT", "\t"],
            ["/" * 5000],
        ]
        for args in nasty:
            with self.subTest(first=args[0][:20]):
                status, err = self.run_program(args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith(box(WARNING)[: len(TITLE) + 1]))
                self.assertTrue(err.endswith(box(USAGE)))

    def test_engine_that_cannot_open_icmp_reports_it_and_exits_1(self):
        # An unprivileged user in a fresh namespace, whose ping_group_range admits no
        # group, gets neither a ping socket nor a raw socket.
        status, err = self.run_program(["/addr", "10.203.5.5"], user=65534)
        self.assertEqual(
            err, box("Не удаётся открыть порт для отправки ICMP сообщений.\n\n"
                     "Адрес: 10.203.5.5."))
        self.assertEqual(status, 1)

    def test_good_start_passes_the_command_line(self):
        status, err = self.run_program(["/addr", "127.0.0.1", "/interval", "1000"])
        self.assertNotIn(WARNING, err)
        self.assertNotIn("Использование", err)
        self.assertNotIn("ICMP", err)
        # Past the command line the tray icon needs a display: it says so and ends.
        self.assertEqual(
            err, box("Ошибка выполнения 5:\n\nНет дисплея: значок в области уведомлений "
                     "показать негде."))
        self.assertEqual(status, 3)

    def test_a_display_that_cannot_be_opened_is_named_and_ends_with_status_3(self):
        # A private runtime folder: no compositor serves a socket there, and the abstract
        # X sockets of this network namespace are its own.
        runtime = self.ns.scratch_dir("runtime")
        os.chmod(runtime, 0o700)
        empty = self.ns.scratch_dir("no-plugins")
        wayland = {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "tw-nobody-here"}
        cases = [
            ("wayland found by its socket", wayland, "tw-nobody-here"),
            ("wayland chosen", dict(wayland, QT_QPA_PLATFORM="wayland"), "tw-nobody-here"),
            ("wayland chosen, plugins elsewhere",
             dict(wayland, QT_QPA_PLATFORM="wayland", QT_QPA_PLATFORM_PLUGIN_PATH=empty),
             "tw-nobody-here"),
            ("wayland chosen without a socket name",
             {"XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "wayland"}, "wayland-0"),
            ("a platform with no plugin", {"QT_QPA_PLATFORM": "tw-no-such-platform"},
             "tw-no-such-platform"),
            ("X without a server", {"DISPLAY": ":4093"}, ":4093"),
        ]
        for what, display, name in cases:
            with self.subTest(what):
                status, err = self.run_program(["/addr", "127.0.0.1"], display=display)
                self.assertEqual(
                    err, box(f'Ошибка выполнения 5:\n\nНе удаётся подключиться к дисплею "{name}": '
                             "значок в области уведомлений показать негде."))
                self.assertEqual(status, 3)


if __name__ == "__main__":
    unittest.main()
