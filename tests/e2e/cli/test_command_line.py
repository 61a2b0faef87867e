"""The built program started without a display, as a user at a terminal would start it:
standard error carries every message box (caption line, text, empty line) and the exit
status says how start-up ended.

Runs inside a network namespace of its own with a hosts file and a resolv.conf that
points at loopback, so no name is ever looked up outside this machine."""

import glob
import os
import shutil
import subprocess
import sys
import time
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


NOBODY = 65534
# The program's own word that start-up took too long is due after 8 s.
START_LIMIT = 10

# A socket that takes every connection into its backlog and never reads nor writes: a
# display server that hangs. "@name" is an abstract socket of the network namespace.
# Ends when the test closes its standard input.
SILENT_SERVER = r"""
import os, socket, sys
address = sys.argv[1]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind("\0" + address[1:] if address.startswith("@") else address)
server.listen(64)
if not address.startswith("@"):
    os.chmod(address, 0o777)
print("ready", flush=True)
sys.stdin.read()
"""


def display_failure(cause):
    return box(f"Ошибка выполнения 5:\n\n{cause}: значок в области уведомлений показать негде.")


def unused_displays(count, taken=()):
    """X display numbers no server on the machine claims, by socket or lock file."""
    found = []
    for number in range(4000, 5000):
        if number in taken or glob.glob(f"/tmp/.X11-unix/X{number}") or \
                os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        found.append(number)
        if len(found) == count:
            return found
    raise RuntimeError("no free X display number")


def qt_plugin_dir():
    try:
        done = subprocess.run(["qtpaths6", "--plugin-dir"], capture_output=True, timeout=10)
        if done.returncode == 0 and done.stdout.strip():
            return done.stdout.decode().strip()
    except FileNotFoundError:
        pass
    return "/usr/lib/x86_64-linux-gnu/qt6/plugins"


class StartUpOnTheSessionDisplays(unittest.TestCase):
    """The session's displays as a user's login leaves them: stale, hanging, without the
    toolkit's plugin, or working beside one that is not. The program runs as an ordinary
    user whose ping socket works, so a display that opens lets it run on."""

    @classmethod
    def setUpClass(cls):
        cls.helpers = []
        cls.ns = Namespace("tw-start")
        try:
            cls._start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def _start(cls):
        cls.ns.exec(["sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"])
        cls.state = cls.ns.scratch_dir("state")
        # The user's runtime folder: a compositor's socket and the silent one side by side.
        cls.runtime = cls.ns.scratch_dir("runtime")
        os.chown(cls.runtime, NOBODY, NOBODY)
        os.chmod(cls.runtime, 0o700)
        # Every X server of this run is an abstract socket of the namespace: none collides
        # with a server of the machine, which is reached only through /tmp/.X11-unix.
        cls.x = cls._start_xvfb()
        cls.silent_x, cls.dead_x = unused_displays(2, taken=(cls.x,))
        cls._serve_silently(f"@/tmp/.X11-unix/X{cls.silent_x}")
        cls.silent_wayland = "tw-silent"
        cls._serve_silently(os.path.join(cls.runtime, cls.silent_wayland))
        cls.wayland = cls._start_sway() if shutil.which("sway") else None
        cls.without_wayland = cls._platforms_without_wayland()

    @classmethod
    def _helper(cls, argv, **options):
        process = subprocess.Popen(["ip", "netns", "exec", cls.ns.name] + argv,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, **options)
        cls.helpers.append(process)
        return process

    @classmethod
    def _start_xvfb(cls):
        read, write = os.pipe()
        try:
            xvfb = cls._helper(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24",
                                "-nolisten", "tcp", "-nolisten", "unix"], pass_fds=(write,))
        finally:
            os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise RuntimeError(f"Xvfb did not start (status {xvfb.poll()})")
        return int(number)

    @classmethod
    def _serve_silently(cls, address):
        server = cls._helper(["/usr/bin/python3", "-c", SILENT_SERVER, address])
        if server.stdout.readline() != b"ready\n":
            raise RuntimeError(f"no silent server at {address}")

    @classmethod
    def _start_sway(cls):
        home = cls.ns.scratch_dir("sway-home")
        config = os.path.join(home, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 640x480\nxwayland disable\n")
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": home,
               "XDG_RUNTIME_DIR": cls.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1"}
        sway = cls._helper(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups", "sway", "-c", config], env=env)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and sway.poll() is None:
            sockets = glob.glob(os.path.join(cls.runtime, "wayland-[0-9]"))
            if sockets:
                return os.path.basename(sockets[0])
            time.sleep(0.05)
        raise RuntimeError(f"sway did not start (status {sway.poll()})")

    @classmethod
    def _platforms_without_wayland(cls):
        """A copy of Qt's platform plugins as a machine without qt6-wayland has them."""
        platforms = os.path.join(qt_plugin_dir(), "platforms")
        copy = cls.ns.scratch_dir("platforms-without-wayland")
        for plugin in os.listdir(platforms):
            if not plugin.startswith("libqwayland"):
                shutil.copy(os.path.join(platforms, plugin), copy)
        return platforms, copy

    @classmethod
    def tearDownClass(cls):
        for helper in reversed(cls.helpers):
            helper.terminate()
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
        cls.ns.close()

    def start_program(self, display, hide_wayland_plugin=False):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "XDG_STATE_HOME": self.state,
               "HOME": self.state, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime}
        env.update(display)
        argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                os.path.abspath(BINARY), "/addr", "127.0.0.1"]
        if hide_wayland_plugin:
            # A mount namespace of its own puts the copy over Qt's folder, for this
            # program alone: Qt's own search then finds no Wayland plugin.
            platforms, copy = self.without_wayland
            argv = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                    'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", copy,
                    platforms] + argv
        return subprocess.Popen(["ip", "netns", "exec", self.ns.name] + argv, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)

    @staticmethod
    def wait_for_ends(programs):
        """Seconds from now until each program ended, None for one still running after
        START_LIMIT (then killed)."""
        started = time.monotonic()
        ended = {program: None for program in programs}
        while time.monotonic() < started + START_LIMIT + 1:
            for program in programs:
                if ended[program] is None and program.poll() is not None:
                    ended[program] = time.monotonic() - started
            if all(end is not None for end in ended.values()):
                break
            time.sleep(0.02)
        for program in programs:
            if ended[program] is None:
                program.kill()
                program.wait()
        return ended

    def servers_reached(self, pid):
        """The addresses of the listening sockets whose connections the process holds."""
        inodes = set()
        for fd in glob.glob(f"/proc/{pid}/fd/*"):
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
        done = subprocess.run(["ip", "netns", "exec", self.ns.name, "ss", "-xHn"],
                              capture_output=True, timeout=10, check=True)
        rows = [line.split() for line in done.stdout.decode().splitlines()]
        rows = [row for row in rows if len(row) >= 8]
        peers = {row[7] for row in rows if row[5] in inodes}
        return {row[4] for row in rows if row[5] in peers and row[4] != "*"}

    def test_each_display_that_cannot_be_used_ends_the_start_in_time_naming_the_cause(self):
        silent_x, dead_x = f":{self.silent_x}", f":{self.dead_x}"
        silent_wayland = self.silent_wayland
        wayland_refused = "tw-nobody-here"
        no_plugin = ('Не установлен модуль Qt для дисплея "{}" '
                     "(пакет qt6-wayland)").format
        cases = [
            ("X that never answers", {"DISPLAY": silent_x},
             f'Дисплей "{silent_x}" не отвечает', False),
            ("Wayland that never answers", {"WAYLAND_DISPLAY": silent_wayland},
             f'Дисплей "{silent_wayland}" не отвечает', False),
            ("X that never answers, Wayland refused",
             {"DISPLAY": silent_x, "WAYLAND_DISPLAY": wayland_refused},
             f'Дисплей "{silent_x}" не отвечает', False),
            ("X refused, then Wayland that never answers",
             {"DISPLAY": dead_x, "WAYLAND_DISPLAY": silent_wayland},
             f'Дисплей "{silent_wayland}" не отвечает', False),
            ("X with nothing listening", {"DISPLAY": dead_x},
             f'Не удаётся подключиться к дисплею "{dead_x}"', False),
            ("both refused", {"DISPLAY": dead_x, "WAYLAND_DISPLAY": wayland_refused},
             f'Не удаётся подключиться к дисплею "{dead_x}"; '
             f'не удаётся подключиться к дисплею "{wayland_refused}"', False),
            ("Wayland without its plugin", {"WAYLAND_DISPLAY": wayland_refused},
             no_plugin(wayland_refused), True),
            ("Wayland that never answers, without its plugin",
             {"WAYLAND_DISPLAY": silent_wayland}, no_plugin(silent_wayland), True),
            ("Wayland chosen, without its plugin",
             {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": wayland_refused},
             no_plugin(wayland_refused), True),
            ("X refused, Wayland without its plugin",
             {"DISPLAY": dead_x, "WAYLAND_DISPLAY": wayland_refused},
             f'Не удаётся подключиться к дисплею "{dead_x}"; '
             + no_plugin(wayland_refused)[0].lower() + no_plugin(wayland_refused)[1:], True),
            ("X chosen without DISPLAY, Wayland refused",
             {"QT_QPA_PLATFORM": "xcb", "WAYLAND_DISPLAY": wayland_refused},
             f'Не удаётся подключиться к дисплею "{wayland_refused}"', False),
            # The user's logging rules do not hide from the program what Qt tried.
            ("logging rules that silence Qt, X refused, Wayland that never answers",
             {"DISPLAY": dead_x, "WAYLAND_DISPLAY": silent_wayland,
              "QT_LOGGING_RULES": "*=false"},
             f'Дисплей "{silent_wayland}" не отвечает', False),
            ("logging rules that silence Qt, Wayland without its plugin",
             {"WAYLAND_DISPLAY": wayland_refused, "QT_LOGGING_RULES": "qt.qpa.*=false"},
             no_plugin(wayland_refused), True),
        ]
        # All at once: five of them wait for the watchdog.
        programs = [(what, self.start_program(display, hide), cause)
                    for what, display, cause, hide in cases]
        ended = self.wait_for_ends([program for _, program, _ in programs])
        for what, program, cause in programs:
            with self.subTest(what):
                self.assertIsNotNone(ended[program], f"still running after {START_LIMIT} s")
                self.assertLess(ended[program], START_LIMIT)
                self.assertEqual(program.stderr.read().decode("utf-8", "replace"),
                                 display_failure(cause))
                self.assertEqual(program.returncode, 3)

    def test_with_both_displays_set_the_one_that_opens_is_used(self):
        x, dead_x, silent_x = f":{self.x}", f":{self.dead_x}", f":{self.silent_x}"
        x_server = f"@/tmp/.X11-unix/X{self.x}"
        cases = [
            ("X, Wayland refused", {"DISPLAY": x, "WAYLAND_DISPLAY": "tw-nobody-here"},
             x_server, False),
            ("X, Wayland that never answers",
             {"DISPLAY": x, "WAYLAND_DISPLAY": self.silent_wayland}, x_server, False),
            ("Wayland chosen and refused, X",
             {"QT_QPA_PLATFORM": "wayland", "DISPLAY": x, "WAYLAND_DISPLAY": "tw-nobody-here"},
             x_server, False),
            ("X, Wayland without its plugin", {"DISPLAY": x, "WAYLAND_DISPLAY": "tw-nobody-here"},
             x_server, True),
        ]
        if self.wayland is not None:
            wayland_server = os.path.join(self.runtime, self.wayland)
            cases += [
                ("a stale X, Wayland", {"DISPLAY": dead_x, "WAYLAND_DISPLAY": self.wayland},
                 wayland_server, False),
                ("X chosen and stale, Wayland",
                 {"QT_QPA_PLATFORM": "xcb", "DISPLAY": dead_x, "WAYLAND_DISPLAY": self.wayland},
                 wayland_server, False),
                ("Wayland, X that never answers behind it",
                 {"QT_QPA_PLATFORM": "wayland", "DISPLAY": silent_x,
                  "WAYLAND_DISPLAY": self.wayland}, wayland_server, False),
            ]
        programs = [(what, self.start_program(display, hide), server)
                    for what, display, server, hide in cases]
        try:
            started = time.monotonic()
            reached = {}
            for what, program, server in programs:
                reached[what] = set()
                while program.poll() is None and time.monotonic() < started + START_LIMIT:
                    reached[what] = self.servers_reached(program.pid)
                    if server in reached[what]:
                        break
                    time.sleep(0.05)
            # Past the watchdog's time each still runs on its display.
            time.sleep(max(0.0, started + 9 - time.monotonic()))
            for what, program, server in programs:
                with self.subTest(what):
                    self.assertIn(server, reached[what])
                    self.assertIsNone(program.poll())
                    self.assertIn(server, self.servers_reached(program.pid))
        finally:
            for _, program, _ in programs:
                program.kill()
                program.communicate()
        if self.wayland is None:
            self.skipTest("sway is not installed: Wayland working beside X not tried")


if __name__ == "__main__":
    unittest.main()
