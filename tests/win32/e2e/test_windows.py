"""The Windows program under Wine, observed as a user would: its message boxes, its
tray icon's colour and balloons, its menu, its log file. Runs inside the client namespace
that run_windows_tests.py made, with WINEPREFIX, DISPLAY and TW_WIN_BUILD set."""

import getpass
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e",
                                "tray"))
from topology import HOST_IP, from_environment  # noqa: E402

BUILD = os.environ.get("TW_WIN_BUILD", "")
PROGRAM = os.path.join(BUILD, "tarnwell-watch.exe")
HELPER = os.path.join(BUILD, "tests", "win32", "tw_win32_helper.exe")
TITLE = "Talvek - Tarnwell watch"
APPDATA = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users", getpass.getuser(),
                       "AppData", "Roaming")
LOG_FOLDER = os.path.join(APPDATA, "Orvantis Works", "Tarnwell Watch")
ERROR_LOG = os.path.join(APPDATA, "Orvantis Works", "support-errors.log")
USAGE_START = ("Использование: \\n\\ntarnwell-watch[.EXE] /Addr[ess] Address [/Timeout Timeout] "
               "[/Interval Interval] [/Tries Tries]")
DELIMITER = "---------- ~ ----------"


def wine_output(argv, timeout):
    """Runs a Wine program; its output and status. Through a file, not a pipe: Wine's own
    processes, should this one start them, would inherit a pipe and keep it open."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(["timeout", str(timeout), "wine"] + argv,
                                stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL).returncode
        out.seek(0)
        return out.read().decode("utf-8", "replace"), status


def helper(*args, timeout=30):
    """The helper's "name: value" lines, and its exit status."""
    output, status = wine_output([HELPER] + list(args), timeout)
    lines = {}
    for line in output.splitlines():
        name, _, value = line.partition(": ")
        lines.setdefault(name, []).append(value)
    return lines, status


def start(*args, stderr=None):
    return subprocess.Popen(["timeout", "300", "wine", PROGRAM] + list(args),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=stderr or subprocess.DEVNULL)


def box(timeout_ms=15000, icon=None):
    """Reads and closes the next message box; its text ("\\n" for line breaks). With
    `icon` ("warning" or "info"), the box must show that icon, or None is returned."""
    if icon:
        lines, status = helper("box", TITLE, str(timeout_ms), "0")
        if status != 0 or "icon" not in lines:
            return None
        rect = tuple(int(v) for v in lines["icon"][0].split())
        shown = colour_counts(screenshot(crop=rect), BALLOON_ICONS)
        other = "info" if icon == "warning" else "warning"
        if shown[icon] <= 10 or shown[other] != 0:
            return None
    lines, status = helper("box", TITLE, str(timeout_ms), "1")
    if status != 0 or "text" not in lines:
        return None
    return lines["text"][0]


def wait_for(predicate, timeout, step=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def log_lines(path):
    """The log's lines without their time stamps."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    text = data.decode("utf-8")
    lines = []
    for line in text.split("\r\n"):
        if line:
            # "[time] [date] text"
            lines.append(line.split("] ", 2)[-1])
    return lines


def screen_colours():
    """Counts of screen pixels close to the red, green and yellow lights."""
    return colour_counts(screenshot())


def screenshot(crop=None):
    """The screen as (width, height, RGB bytes), or the part `crop` = (l, t, r, b)."""
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=30).stdout
    # P6 header: magic, width, height, maximum, each followed by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while shot[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not shot[end:end + 1].isspace():
            end += 1
        fields.append(shot[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = shot[pos + 1:]
    if crop:
        left, top, right, bottom = (max(0, v) for v in crop)
        right, bottom = min(right, width), min(height, bottom)
        rows = [pixels[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom)]
        return right - left, bottom - top, b"".join(rows)
    return width, height, pixels


# The state lights, as the icon script draws them.
LIGHTS = {"red": [(0xE0, 0x25, 0x25)], "green": [(0x2E, 0xB8, 0x3A)],
          "yellow": [(0xF5, 0xC5, 0x18)]}
# The icons of balloons and message boxes: Wine's warning (orange) and information
# (blue) pictures.
BALLOON_ICONS = {"warning": [(0xF5, 0x79, 0x00), (0xFC, 0xAF, 0x3E)],
                 "info": [(0x34, 0x65, 0xA4), (0x72, 0x9F, 0xCF), (0x20, 0x4A, 0x87)]}


def colour_counts(shot, targets=None):
    """How many pixels lie close to each named colour."""
    targets = targets or LIGHTS
    _, _, pixels = shot
    counts = dict.fromkeys(targets, 0)
    for i in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r == g == b:
            continue
        for name, colours in targets.items():
            if any(abs(r - tr) + abs(g - tg) + abs(b - tb) < 40 for tr, tg, tb in colours):
                counts[name] += 1
    return counts


def balloon(kind, timeout=15):
    """The text of the balloon showing the `kind` icon ("warning" or "info"), or None."""
    def find():
        lines, status = helper("balloon", "5000")
        if status != 0 or "rect" not in lines:
            return None
        rect = tuple(int(v) for v in lines["rect"][0].split())
        icons = colour_counts(screenshot(crop=rect), BALLOON_ICONS)
        other = "info" if kind == "warning" else "warning"
        if icons[kind] > 10 and icons[other] == 0:
            return lines.get("text", [""])[0]
        return None
    return wait_for(find, timeout, step=0.5)


def files_in(folder):
    try:
        return sorted(os.listdir(folder))
    except FileNotFoundError:
        return []


def keep_screenshot(name):
    """Saves the screen for a person to look at, when TW_WIN_SHOTS names a folder."""
    folder = os.environ.get("TW_WIN_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")],
                       timeout=30)


def tray_window_shown():
    lines, _ = helper("windows")
    return any("visible __winex11_standalone_tray" in w for w in lines.get("window", []))


def set_host_silent(topology, silent):
    ns = ["ip", "netns", "exec", topology.host]
    if silent:
        subprocess.run(ns + ["nft", "add table inet tw_silent; "
                             "add chain inet tw_silent input { type filter hook input priority 0; }; "
                             "add rule inet tw_silent input icmp type echo-request drop"],
                       check=True, timeout=20)
    else:
        subprocess.run(ns + ["nft", "delete table inet tw_silent"], check=True, timeout=20,
                       stderr=subprocess.DEVNULL)


class CommandLineBoxes(unittest.TestCase):
    def test_question_mark_shows_only_the_usage_box_and_ends_with_status_0(self):
        before = files_in(LOG_FOLDER)
        program = start("/?")
        text = box(icon="info")
        self.assertIsNotNone(text, "no usage box")
        self.assertTrue(text.startswith(USAGE_START), text)
        self.assertIn("от 1 до 86400000. По умолчанию - 10000.", text)
        self.assertIn("от 1000 до 65535. По умолчанию - 30000.", text)
        self.assertEqual(program.wait(60), 0)
        self.assertEqual(files_in(LOG_FOLDER), before, "a log was made")

    def test_command_line_errors_show_the_warning_then_the_usage_and_end_with_status_2(self):
        cases = [
            (["/Timeout", "0", "/Addr", HOST_IP], "Таймаут задан неверно."),
            (["/Addr", HOST_IP, "/Interval", "999"], "Интервал опросов задан неверно."),
            (["/Addr", HOST_IP, "/Bogus"], "Ключ \"/Bogus\" не поддерживается."),
            (["/NoOnline"], "Пингуемый адрес не задан."),
        ]
        before = files_in(LOG_FOLDER)
        for args, message in cases:
            with self.subTest(args=args):
                program = start(*args)
                self.assertEqual(box(icon="warning"),
                                 "Ошибка парсинга командной строки. " + message)
                usage = box(icon="info")
                self.assertIsNotNone(usage, "no usage box after the warning")
                self.assertTrue(usage.startswith(USAGE_START), usage)
                self.assertEqual(program.wait(60), 2)
        self.assertEqual(files_in(LOG_FOLDER), before, "a log was made")


class RunningProgram(unittest.TestCase):
    """One run against the test host, step by step: answering, silent, answering again
    while another writer holds the log, then Exit from the menu."""

    @classmethod
    def setUpClass(cls):
        cls.topology = from_environment()
        cls.log = os.path.join(LOG_FOLDER, HOST_IP + ".v2.log")
        cls.debug = open(os.path.join(os.environ["WINEPREFIX"], "tw-stderr.txt"), "w+b")
        cls.program = start("/Addr", HOST_IP, "/Interval", "1000", "/Timeout", "500",
                            stderr=cls.debug)

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
            cls.program.wait(30)
        cls.debug.close()
        try:
            set_host_silent(cls.topology, False)
        except subprocess.CalledProcessError:
            pass  # the host answers already

    def test_1_answering_host_is_logged_and_shown_green(self):
        expected = ["Стартуем Talvek - Tarnwell watch 1.5.38...",
                    "Пингуем адрес: " + HOST_IP, "Пингуемый хост на связи."]
        self.assertEqual(wait_for(lambda: log_lines(self.log) == expected and expected, 30),
                         expected, log_lines(self.log))
        with open(self.log, "rb") as f:
            self.assertEqual(f.read(3), b"\xef\xbb\xbf")
        colours = wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 10)
        self.assertTrue(colours, screen_colours())

    def test_1_tooltip_shows_the_address_and_the_round_trip_on_two_lines(self):
        tray = subprocess.run(["xdotool", "search", "--name", "Wine System Tray"],
                              capture_output=True, text=True, timeout=20).stdout.split()
        self.assertTrue(tray, "no tray window")
        # The first icon sits at the tray window's left end.
        subprocess.run(["xdotool", "mousemove", "--window", tray[0], "10", "10"], timeout=20)
        lines, status = helper("tooltip", "10000")
        subprocess.run(["xdotool", "mousemove", "600", "600"], timeout=20)
        self.assertEqual(status, 0, "no tooltip")
        self.assertRegex(lines["text"][0], "^" + HOST_IP.replace(".", "\\.") +
                         "\\\\nRTT: \\d+ ms, TR: 1$")

    def test_2_silent_host_gives_the_log_line_a_warning_balloon_and_the_red_icon(self):
        set_host_silent(self.topology, True)
        offline = "Пингуемый хост не доступен."
        self.assertTrue(wait_for(lambda: offline in log_lines(self.log), 20), log_lines(self.log))
        # Wine 8 cannot tell a balloon's title to another process (no TTM_GETTITLE); its
        # text, its warning icon and its place at the tray icon show which balloon it is.
        self.assertEqual(balloon("warning"), "Адрес: " + HOST_IP)
        keep_screenshot("offline-balloon")
        colours = wait_for(lambda: (c := screen_colours())["red"] > 20 and c["green"] == 0 and c,
                           10)
        self.assertTrue(colours, screen_colours())

    def test_3_lines_written_while_another_writer_holds_the_log_follow_later(self):
        windows_path = ("C:\\users\\" + getpass.getuser() +
                        "\\AppData\\Roaming\\Orvantis Works\\Tarnwell Watch\\" + HOST_IP +
                        ".v2.log")
        held = tempfile.NamedTemporaryFile(mode="w+")
        holder = subprocess.Popen(["timeout", "60", "wine", HELPER, "hold", windows_path, "6000"],
                                  stdin=subprocess.DEVNULL, stdout=held)
        self.assertTrue(wait_for(lambda: "held" in open(held.name).read(), 20), "not held")
        before = log_lines(self.log)
        set_host_silent(self.topology, False)
        message = "Не удалось записать файл с сообщениями."
        self.assertTrue(wait_for(lambda: os.path.exists(ERROR_LOG) and
                                 message in open(ERROR_LOG, encoding="utf-8").read(), 20))
        self.assertEqual(log_lines(self.log), before, "written through another writer's lock")
        # The failed write costs neither the balloon nor the green icon.
        self.assertEqual(balloon("info"), "Адрес: " + HOST_IP)
        self.assertTrue(wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 10),
                        screen_colours())
        holder.wait(60)
        held.close()
        # Nothing new is logged until the next event; Exit brings the kept line.
        self.__class__.kept = "Пингуемый хост снова на связи."

    def test_4_menu_opens_the_log_the_read_me_and_the_log_folder_in_their_programs(self):
        cases = [
            (["down", "return"], HOST_IP + ".v2.log"),        # Открыть файл журнала...
            (["down", "down", "return"], "Tarnwell Watch"),  # Открыть каталог журналов...
            (["up", "up", "return", "return"], "ReadMe.TXT"),  # Справка > Содержание...
        ]
        for keys, caption in cases:
            with self.subTest(caption=caption):
                lines, status = helper("menu", "10000", *keys)
                self.assertEqual(status, 0, lines)
                lines, status = helper("close", caption, "20000", timeout=40)
                keep_screenshot("opened-" + caption)
                self.assertEqual(status, 0, f"no window showing {caption}")
                print("opened:", lines.get("caption"))
        self.assertIsNone(self.program.poll(), "the program ended")

    def test_5_exit_from_the_menu_ends_the_program_with_the_delimiter_last(self):
        lines, status = helper("menu", "10000", "up", "return")
        self.assertEqual(status, 0, lines)
        self.assertEqual(self.program.wait(30), 0)
        lines = log_lines(self.log)
        self.assertEqual(lines[-2:], [getattr(self, "kept", "Пингуемый хост снова на связи."),
                                      DELIMITER], lines)
        self.debug.seek(0)
        self.assertIn("csLog::Dump() ==> ", self.debug.read().decode("utf-8", "replace"))
        # The notification area holds no icon any more: Wine hides its tray window.
        self.assertTrue(wait_for(lambda: not tray_window_shown(), 10))


class InternationalName(unittest.TestCase):
    """A host name in Cyrillic letters, which the hosts file (as DNS would) holds in its
    ASCII form, resolves and is watched."""

    NAME = "роутер.дом"
    ASCII = "xn--e1arfcif.xn--d1aqf"

    def test_cyrillic_name_resolves_and_the_host_shows_green(self):
        topology = from_environment()
        with open(f"/etc/netns/{topology.client}/hosts", "a") as f:
            f.write(f"{HOST_IP} {self.ASCII}\n")  # in place: a rename would not be seen
        log = os.path.join(LOG_FOLDER, self.NAME + ".v2.log")
        program = start("/Addr", self.NAME, "/Interval", "1000", "/Timeout", "500")
        try:
            expected = ["Стартуем Talvek - Tarnwell watch 1.5.38...",
                        "Пингуем адрес: " + self.NAME + " [" + HOST_IP + "]",
                        "Пингуемый хост на связи."]
            self.assertEqual(wait_for(lambda: log_lines(log) == expected and expected, 30),
                             expected, log_lines(log))
            colours = wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 10)
            self.assertTrue(colours, screen_colours())
            keep_screenshot("cyrillic-name")
            lines, status = helper("menu", "10000", "up", "return")
            self.assertEqual(status, 0, lines)
            self.assertEqual(program.wait(30), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(30)


class SilentHostFromTheStart(unittest.TestCase):
    """A poll that waits long on a silent host holds up neither the menu nor Exit."""

    def test_exit_during_a_long_poll_ends_the_program_at_once(self):
        topology = from_environment()
        log = os.path.join(LOG_FOLDER, "10.203.1.3.v2.log")
        set_host_silent(topology, True)
        try:
            # 10.203.1.3 is on the host's subnet but nobody has it: the router's ARP
            # fails and the attempts wait their whole time-out.
            program = start("/Addr", "10.203.1.3", "/Timeout", "30000", "/Tries", "3")
            start_line = "Стартуем Talvek - Tarnwell watch 1.5.38..."
            self.assertTrue(wait_for(lambda: log_lines(log) == [start_line], 30), log_lines(log))
            time.sleep(2)  # the first poll is under way
            began = time.monotonic()
            lines, status = helper("menu", "10000", "up", "return")
            self.assertEqual(status, 0, lines)
            self.assertEqual(program.wait(30), 0)
            self.assertLess(time.monotonic() - began, 15)
            # The poll never ended: no line about the host, the delimiter last.
            self.assertEqual(log_lines(log), [start_line, DELIMITER])
        finally:
            set_host_silent(topology, False)


if __name__ == "__main__":
    unittest.main()
