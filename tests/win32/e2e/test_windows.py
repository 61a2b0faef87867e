"""The Windows program under Wine, observed as a user would: its message boxes, its
tray icon's colour and balloons, its menu, its log file. Runs inside the client namespace
that run_windows_tests.py made, with WINEPREFIX, DISPLAY and TW_WIN_BUILD set.

TW_WIN_PROGRAM names another exe to run than the one in TW_WIN_BUILD (whose helper is
used all the same: a 64-bit helper works with a 32-bit program's windows through WoW64);
TW_WIN_SUBSET=32-bit keeps only the tests marked with @in_32_bit_subset and expects a
32-bit exe run by Wine's 32-bit loader."""

import datetime
import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e",
                                "tray"))
from texts import (DELIMITER, OFFLINE_LINE, ONLINE_AGAIN_LINE, START_LINE,  # noqa: E402
                   TIP_SEPARATOR, back_online_text, online_lines, outage_masked, popup_text,
                   rtt_pattern,
                   tooltip_pattern, unstamped)
from topology import CLIENT_IP, HOST_IP, from_environment  # noqa: E402

ECHO_WATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "tray",
                          "echo_watch.py")

BUILD = os.environ.get("TW_WIN_BUILD", "")
PROGRAM = os.environ.get("TW_WIN_PROGRAM") or os.path.join(BUILD, "tarnwell-watch.exe")
SUBSET = os.environ.get("TW_WIN_SUBSET", "")
PROGRAM_BITS = 32 if SUBSET == "32-bit" else 64
HELPER = os.path.join(BUILD, "tests", "win32", "tw_win32_helper.exe")
TITLE = "Talvek - Tarnwell watch"
APPDATA = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users", getpass.getuser(),
                       "AppData", "Roaming")
LOG_FOLDER = os.path.join(APPDATA, "Orvantis Works", "Tarnwell Watch")
ERROR_LOG = os.path.join(APPDATA, "Orvantis Works", "support-errors.log")
USAGE_START = ("Использование: \\n\\ntarnwell-watch[.EXE] /Addr[ess] Address [/Timeout Timeout] "
               "[/Interval Interval] [/Tries Tries]")


def in_32_bit_subset(test):
    """Marks a test the 32-bit build runs too."""
    test.in_32_bit_subset = True
    return test


def load_tests(loader, tests, pattern):
    if SUBSET != "32-bit":
        return tests
    kept = unittest.TestSuite()

    def keep(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                keep(test)
            elif getattr(getattr(test, test._testMethodName, None), "in_32_bit_subset", False):
                kept.addTest(test)
    keep(tests)
    return kept


def pe_bits(path):
    """32 or 64, from the optional header's magic of a PE file."""
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        return None
    return {0x10B: 32, 0x20B: 64}.get(int.from_bytes(data[pe + 24:pe + 26], "little"))


def loader_bits(path):
    """32 or 64: the ELF class of the Wine loader running the exe `path`, or None while
    none runs it. Found by its command line ("wine PATH", which Wine rewrites to the
    Windows path): with 32-bit Wine installed, `wine` starts a 64-bit exe through a 32-bit
    start.exe, so the program's own process is not a child of ours."""
    def unix_form(arg):
        arg = arg.replace("\\", "/")
        return arg[2:] if arg[1:3] == ":/" else arg

    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().decode("utf-8", "replace").split("\0")
            exe = os.readlink(f"/proc/{entry}/exe")
            with open(f"/proc/{entry}/exe", "rb") as f:
                ident = f.read(5)
        except OSError:
            continue
        if (path in (unix_form(a.rstrip()) for a in argv[:2])
                and os.path.basename(exe).startswith("wine") and ident[:4] == b"\x7fELF"):
            return {1: 32, 2: 64}.get(ident[4])
    return None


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
    text = data.decode("utf-8-sig")
    lines = []
    for line in text.split("\r\n"):
        if line:
            lines.append(unstamped(line))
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


def wine_reg(*args):
    subprocess.run(["timeout", "30", "wine", "reg"] + list(args), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def restart_wine_session():
    """A new Wine session: what explorer reads once at its start takes effect."""
    subprocess.run(["timeout", "30", "wineserver", "-k"], check=False)
    subprocess.run(["timeout", "30", "wineserver", "-w"], check=False)
    subprocess.run(["timeout", "30", "wineserver", "-p"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def exit_from_menu(program):
    helper("menu", "10000", "up", "return")
    try:
        return program.wait(30)
    except subprocess.TimeoutExpired:
        program.kill()
        return program.wait(30)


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
    @in_32_bit_subset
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
            (["/Addr", HOST_IP, "/Slow", "0"], "Порог задержки задан неверно."),
            (["/Addr", HOST_IP, "/Loss", "101"], "Порог потерь задан неверно."),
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


MANIFEST_NS = {"v1": "urn:schemas-microsoft-com:asm.v1",
               "v3": "urn:schemas-microsoft-com:asm.v3",
               "compat": "urn:schemas-microsoft-com:compatibility.v1",
               "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
               "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
SUPPORTED_OS = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}",   # Vista
                "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   # 7
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   # 8
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   # 8.1
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}   # 10 and 11


class ExecutableResources(unittest.TestCase):
    """What a Windows developer reads from the exe without running it."""

    def manifest(self):
        listing = subprocess.run(["wrestool", "-l", PROGRAM], capture_output=True, text=True,
                                 check=True, timeout=30).stdout
        self.assertEqual(len(re.findall(r"^--type=24 --name=1 ", listing, re.M)), 1, listing)
        data = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", "-n", "1", PROGRAM],
                              capture_output=True, check=True, timeout=30).stdout
        return ElementTree.fromstring(data)

    def test_manifest_asks_for_the_users_rights_dpi_awareness_and_common_controls_6(self):
        root = self.manifest()
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/"
                          "v3:requestedExecutionLevel", MANIFEST_NS)
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        settings = root.find("v3:application/v3:windowsSettings", MANIFEST_NS)
        self.assertEqual(settings.find("ws2016:dpiAwareness", MANIFEST_NS).text, "PerMonitorV2")
        self.assertEqual(settings.find("ws2005:dpiAware", MANIFEST_NS).text, "true/pm")
        # The user's ANSI code page is left as it is.
        self.assertFalse([e for e in root.iter() if e.tag.endswith("}activeCodePage")])
        controls = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity",
                             MANIFEST_NS)
        self.assertEqual((controls.get("name"), controls.get("version"),
                          controls.get("publicKeyToken")),
                         ("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df"))
        supported = {e.get("Id") for e in root.findall("compat:compatibility/compat:application/"
                                                        "compat:supportedOS", MANIFEST_NS)}
        self.assertEqual(supported, SUPPORTED_OS)

    def test_exe_says_it_needs_windows_6_0(self):
        headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", PROGRAM],
                                 capture_output=True, text=True, check=True, timeout=30).stdout
        fields = dict(re.findall(r"^(Major\w+|Minor\w+)\s+(\d+)", headers, re.M))
        self.assertEqual((fields["MajorSubsystemVersion"], fields["MinorSubsystemVersion"]),
                         ("6", "0"))
        self.assertEqual((fields["MajorOSystemVersion"], fields["MinorOSystemVersion"]),
                         ("6", "0"))


class LightAtTheMonitorsDpi(unittest.TestCase):
    """The tray light is loaded at the small icon size of the DPI the program runs at."""

    def light_size_at(self, dpi):
        wine_reg("add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f")
        lines, _ = helper("metrics")
        self.assertEqual(lines.get("dpi"), [str(dpi)], lines)
        with tempfile.TemporaryFile() as debug:
            program = start("/Addr", "127.0.0.1", "/Interval", "1000", stderr=debug)
            try:
                def size_line():
                    debug.seek(0)
                    return re.search(r"SetIconSize\(\) ==> (\d+) px at (\d+) dpi",
                                     debug.read().decode("utf-8", "replace"))
                found = wait_for(size_line, 30)
            finally:
                self.assertEqual(exit_from_menu(program), 0)
        self.assertTrue(found, "no icon size reported")
        self.assertEqual(int(found.group(2)), dpi)
        return int(found.group(1)), int(lines["small-icon"][0])

    def test_light_is_16_px_at_96_dpi_and_24_px_at_144_dpi(self):
        try:
            for dpi, pixels in ((96, 16), (144, 24)):
                with self.subTest(dpi=dpi):
                    light, system = self.light_size_at(dpi)
                    self.assertEqual(light, system)
                    self.assertEqual(light, pixels)
        finally:
            wine_reg("delete", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/f")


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

    @in_32_bit_subset
    def test_1_answering_host_is_logged_and_shown_green(self):
        expected = online_lines(HOST_IP)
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
        # The helper prints each line break as a backslash and an n.
        self.assertRegex(lines["text"][0].replace("\\n", TIP_SEPARATOR),
                         "^" + tooltip_pattern(HOST_IP, rtt_pattern()) + "$")

    @in_32_bit_subset
    def test_1b_the_exe_and_the_wine_loader_running_it_have_the_expected_width(self):
        self.assertTrue(wait_for(lambda: log_lines(self.log)[:1] == [START_LINE], 30),
                        log_lines(self.log))
        self.assertEqual(pe_bits(PROGRAM), PROGRAM_BITS, PROGRAM)
        self.assertEqual(loader_bits(PROGRAM), PROGRAM_BITS)

    @in_32_bit_subset
    def test_2_silent_host_gives_the_log_line_a_warning_balloon_and_the_red_icon(self):
        set_host_silent(self.topology, True)
        offline = OFFLINE_LINE
        self.assertTrue(wait_for(lambda: offline in log_lines(self.log), 20), log_lines(self.log))
        # Wine 8 cannot tell a balloon's title to another process (no TTM_GETTITLE); its
        # text, its warning icon and its place at the tray icon show which balloon it is.
        self.assertEqual(balloon("warning"), popup_text(HOST_IP))
        keep_screenshot("offline-balloon")
        colours = wait_for(lambda: (c := screen_colours())["red"] > 20 and c["green"] == 0 and c,
                           10)
        self.assertTrue(colours, screen_colours())

    @in_32_bit_subset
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
        # The balloon after the outage tells of it on its second line.
        self.assertEqual(outage_masked(balloon("info") or ""), back_online_text(HOST_IP, "\\n"))
        self.assertTrue(wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 10),
                        screen_colours())
        holder.wait(60)
        held.close()
        # Nothing new is logged until the next event; Exit brings the kept line.
        self.__class__.kept = ONLINE_AGAIN_LINE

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

    def test_4a_left_click_on_the_icon_opens_the_menu(self):
        tray = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Wine System Tray"],
                              capture_output=True, text=True, timeout=20).stdout.split()
        self.assertTrue(tray, "no tray window")
        subprocess.run(["xdotool", "mousemove", "--window", tray[0], "10", "10", "click", "1"],
                       timeout=20)
        lines, status = helper("menu", "10000", "shown", "escape")
        subprocess.run(["xdotool", "mousemove", "600", "600"], timeout=20)
        self.assertEqual(status, 0, lines)

    def test_4b_every_opening_event_puts_the_menu_above_its_anchor_point(self):
        for event in ("select", "keyselect", "contextmenu"):
            with self.subTest(event=event):
                lines, status = helper("menu", "10000", event, "300", "500", "escape")
                self.assertEqual(status, 0, lines)
                left, top, right, bottom = (int(v) for v in lines["rect"][0].split())
                # Bottom-aligned at the anchor, left-aligned (a left-to-right system).
                self.assertEqual((left, bottom), (300, 500), lines["rect"])
                self.assertLess(top, bottom)
        self.assertIsNone(self.program.poll(), "the program ended")

    @in_32_bit_subset
    def test_5_exit_from_the_menu_ends_the_program_with_the_delimiter_last(self):
        lines, status = helper("menu", "10000", "up", "return")
        self.assertEqual(status, 0, lines)
        self.assertEqual(self.program.wait(30), 0)
        lines = log_lines(self.log)
        self.assertEqual(lines[-2:], [getattr(self, "kept", ONLINE_AGAIN_LINE),
                                      DELIMITER], lines)
        self.debug.seek(0)
        self.assertIn("csLog::Dump() ==> ", self.debug.read().decode("utf-8", "replace"))
        # The notification area holds no icon any more: Wine hides its tray window.
        self.assertTrue(wait_for(lambda: not tray_window_shown(), 10))


class HostNamedLikeADevice(unittest.TestCase):
    """A host called nul, a name Windows keeps for its null device, still gets a log: a
    real file that the menu's log command opens."""

    def test_nul_keeps_its_lines_in_a_file_that_the_menu_opens(self):
        topology = from_environment()
        with open(f"/etc/netns/{topology.client}/hosts", "a") as f:
            f.write(f"{HOST_IP} nul\n")  # in place: a rename would not be seen
        log = os.path.join(LOG_FOLDER, "nul-.v2.log")
        if os.path.exists(log):
            os.remove(log)  # the unit tests' InitLogging may have left one
        program = start("/Address", "nul", "/Interval", "1000", "/Timeout", "500")
        try:
            expected = online_lines("nul [" + HOST_IP + "]")
            self.assertEqual(wait_for(lambda: log_lines(log) == expected and expected, 30),
                             expected, files_in(LOG_FOLDER))
            colours = wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 10)
            self.assertTrue(colours, screen_colours())
            lines, status = helper("menu", "10000", "down", "return")  # Открыть файл журнала...
            self.assertEqual(status, 0, lines)
            lines, status = helper("close", "nul-.v2.log", "20000", timeout=40)
            self.assertEqual(status, 0, "no window showing nul-.v2.log")
            print("opened:", lines.get("caption"))
            lines, status = helper("menu", "10000", "up", "return")
            self.assertEqual(status, 0, lines)
            self.assertEqual(program.wait(30), 0)
            self.assertEqual(log_lines(log), expected + [DELIMITER])
        finally:
            if program.poll() is None:
                # Killing `timeout` would leave the program's icon for the later tests.
                exit_from_menu(program)


class HistoryFile(unittest.TestCase):
    """/History under Wine: a header, then one line per poll whose tries add up to the echo
    requests the test host saw, answered and silent."""

    NAME = "history.test"

    def rows_of(self, path):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None, []
        lines = data.decode("utf-8").split("\r\n")
        return lines[0], [line for line in lines[1:] if line]

    def test_the_64_bit_program_writes_a_header_and_a_line_per_poll(self):
        topology = from_environment()
        with open(f"/etc/netns/{topology.client}/hosts", "a") as f:
            f.write(f"{HOST_IP} {self.NAME}\n")  # in place: a rename would not be seen
        path = os.path.join(LOG_FOLDER, self.NAME + ".v2.csv")
        if os.path.exists(path):
            os.remove(path)
        scratch = tempfile.mkdtemp()
        echoes_file = os.path.join(scratch, "echoes.txt")
        watch = subprocess.Popen(["ip", "netns", "exec", topology.host, "/usr/bin/python3",
                                  ECHO_WATCH, echoes_file, CLIENT_IP], stdin=subprocess.DEVNULL)
        program = None
        try:
            self.assertTrue(wait_for(lambda: os.path.exists(echoes_file), 10))
            # Wine takes the zone from TZ: half an hour east, where a wrong sign shows.
            os.environ["TZ"] = "<+0530>-5:30"
            try:
                # Under 10 s apart the lines of 10 s of polls go in one write: the phases
                # follow the echoes the host sees, and the exit writes what is kept.
                program = start("/Addr", self.NAME, "/Interval", "5000", "/Timeout", "500",
                                "/Tries", "2", "/History")
            finally:
                del os.environ["TZ"]

            def echoes():
                with open(echoes_file) as f:
                    return [float(x) for x in f.read().split()[1:]]

            def wait_echoes(count, timeout):
                self.assertTrue(wait_for(lambda: len(echoes()) >= count, timeout, step=0.02),
                                (len(echoes()), count))
                return len(echoes())

            answered = wait_echoes(2, 40)
            topology.host_ignores_echo(True)
            # Two silent polls of two tries; the last one's time-out ends it, and the host
            # answers again in the interval before the next.
            wait_echoes(answered + 4, 40)
            topology.host_ignores_echo(False)
            # Right after an answered echo the next poll is an interval away: no poll is
            # dropped by the exit, so every echo seen has its line.
            wait_echoes(len(echoes()) + 2, 30)
            self.assertEqual(exit_from_menu(program), 0)
            time.sleep(1)  # the watcher's last lines
            header, rows = self.rows_of(path)
            seen = echoes()
            self.assertEqual(header, "time,rtt_ms,status,tries")
            row = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\+05:30,(\d*),(\d+),(\d+)")
            matches = [row.fullmatch(line) for line in rows]
            self.assertTrue(all(matches), rows)
            self.assertEqual(sum(int(m.group(4)) for m in matches), len(seen), rows)
            kinds = [(bool(m.group(2)), int(m.group(3)), int(m.group(4))) for m in matches]
            # The local time there: UTC now plus 5:30, give or take the test's own pace.
            last = datetime.datetime.fromisoformat(matches[-1].group(1))
            there = datetime.datetime.utcnow() + datetime.timedelta(hours=5, minutes=30)
            self.assertLess(abs((there - last).total_seconds()), 15, (there, last))
            self.assertIn((False, 11010, 2), kinds)
            self.assertTrue(set(kinds) <= {(True, 0, 1), (False, 11010, 2)}, kinds)
            self.assertEqual(kinds[0], (True, 0, 1))
        finally:
            topology.host_ignores_echo(False)
            if program is not None and program.poll() is None:
                exit_from_menu(program)
            watch.terminate()
            watch.wait(10)
            shutil.rmtree(scratch, ignore_errors=True)


class GraphFromTheMenu(unittest.TestCase):
    """With /History the menu's "График…" opens the graph: the round trip's line and the
    light red band of an outage on screen, one window for two choices, closed by its
    close request."""

    NAME = "graph.test"  # a log and a history of its own
    SERIES = {"series": [(0x1F, 0x5F, 0xAF)], "outage": [(0xF0, 0x8C, 0x8C)]}

    def test_the_menu_opens_one_graph_window_with_the_line_and_the_outage(self):
        topology = from_environment()
        with open(f"/etc/netns/{topology.client}/hosts", "a") as f:
            f.write(f"{HOST_IP} {self.NAME}\n")  # in place: a rename would not be seen
        program = start("/Address", self.NAME, "/Interval", "1000", "/Timeout", "500",
                        "/History")
        silent = False
        try:
            self.assertTrue(wait_for(lambda: screen_colours()["green"] > 20, 30),
                            screen_colours())
            set_host_silent(topology, True)
            silent = True
            self.assertTrue(wait_for(lambda: screen_colours()["red"] > 20, 20))
            set_host_silent(topology, False)
            silent = False
            self.assertTrue(wait_for(lambda: screen_colours()["green"] > 20, 20))
            before = colour_counts(screenshot(), self.SERIES)
            self.assertEqual(before["outage"], 0, before)
            # Открыть файл журнала..., Открыть каталог журналов..., График…
            for _ in range(2):
                lines, status = helper("menu", "10000", "down", "down", "down", "return")
                self.assertEqual(status, 0, lines)
            shown = wait_for(lambda: (c := colour_counts(screenshot(), self.SERIES))
                             ["outage"] > 50 and c["series"] > 0 and c, 20)
            keep_screenshot("graph-from-the-menu")
            self.assertTrue(shown, colour_counts(screenshot(), self.SERIES))
            lines, _ = helper("windows")
            graphs = [w for w in lines.get("window", []) if "график" in w]
            self.assertEqual(len(graphs), 1, lines.get("window"))
            lines, status = helper("close", "график", "20000", timeout=40)
            self.assertEqual(status, 0, lines)
            self.assertTrue(wait_for(
                lambda: colour_counts(screenshot(), self.SERIES)["outage"] == 0, 10))
            self.assertIsNone(program.poll(), "the program ended")
            self.assertEqual(exit_from_menu(program), 0)
        finally:
            if silent:
                set_host_silent(topology, False)
            if program.poll() is None:
                exit_from_menu(program)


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
            expected = online_lines(self.NAME + " [" + HOST_IP + "]")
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
            self.assertTrue(wait_for(lambda: log_lines(log) == [START_LINE], 30), log_lines(log))
            time.sleep(2)  # the first poll is under way
            began = time.monotonic()
            lines, status = helper("menu", "10000", "up", "return")
            self.assertEqual(status, 0, lines)
            self.assertEqual(program.wait(30), 0)
            self.assertLess(time.monotonic() - began, 15)
            # The poll never ended: no line about the host, the delimiter last.
            self.assertEqual(log_lines(log), [START_LINE, DELIMITER])
        finally:
            set_host_silent(topology, False)


class TrayHostStartedLater(unittest.TestCase):
    """Started before any notification area (at logon, before the panel): the light comes
    when a tray host starts. Wine's own fallback tray is switched off, so the X tray
    (trayer) started 5 s later is the only place the icon can appear."""

    KEY = "HKCU\\Software\\Wine\\X11 Driver"

    def setUp(self):
        wine_reg("add", self.KEY, "/v", "ShowSystray", "/t", "REG_DWORD", "/d", "0", "/f")
        restart_wine_session()
        self.trayer = None

    def tearDown(self):
        if self.trayer is not None:
            self.trayer.terminate()
            self.trayer.wait(10)
        wine_reg("delete", self.KEY, "/v", "ShowSystray", "/f")
        restart_wine_session()

    def docked_icons(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                              timeout=20).stdout
        # trayer's panel is as wide as the icons it holds (2 px when empty).
        widths = [int(m) for m in re.findall(r'"panel": \("panel" "trayer"\)\s+(\d+)x', tree)]
        return widths and widths[0] > 10

    def test_light_appears_when_the_tray_host_starts_5_s_later(self):
        program = start("/Addr", "127.0.0.1", "/Interval", "1000")
        try:
            time.sleep(5)
            self.assertIsNone(program.poll(), "the program gave up without a tray host")
            self.trayer = subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                 "--heighttype", "pixel", "--height", "32", "--transparent", "false",
                 "--tint", "0x000000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertTrue(wait_for(self.docked_icons, 20), "no icon in the tray host")
            self.assertTrue(wait_for(lambda: (c := screen_colours())["green"] > 20 and c, 15),
                            screen_colours())
            keep_screenshot("tray-host-started-later")
        finally:
            self.assertEqual(exit_from_menu(program), 0)
class SleepDuringAPoll(unittest.TestCase):
    """The power broadcast of a sleep while a poll waits on a silent host: that poll is
    dropped, and the one after the wake-up follows the settling time."""

    def test_a_poll_waiting_through_a_sleep_leaves_no_trace_and_the_next_one_settles(self):
        topology = from_environment()
        log = os.path.join(LOG_FOLDER, HOST_IP + ".v2.log")
        before = log_lines(log)
        scratch = tempfile.mkdtemp()
        echoes_file = os.path.join(scratch, "echoes.txt")
        watch = subprocess.Popen(["ip", "netns", "exec", topology.host, "/usr/bin/python3",
                                  ECHO_WATCH, echoes_file, CLIENT_IP], stdin=subprocess.DEVNULL)

        def echoes(since):
            with open(echoes_file) as f:
                return [t for t in (float(x) for x in f.read().split()[1:]) if t >= since]

        program = None
        try:
            self.assertTrue(wait_for(lambda: os.path.exists(echoes_file), 10))
            program = start("/Addr", HOST_IP, "/Interval", "1000", "/Timeout", "6000")
            online = online_lines(HOST_IP)
            self.assertTrue(wait_for(lambda: log_lines(log)[len(before):] == online, 30),
                            log_lines(log)[len(before):])
            topology.host_ignores_echo(True)
            silenced = time.monotonic()
            self.assertTrue(wait_for(lambda: echoes(silenced), 10), "no poll after the silence")
            sent = echoes(silenced)[0]
            _, status = helper("power", "suspend")
            self.assertEqual(status, 0)
            time.sleep(1)
            topology.host_ignores_echo(False)
            resumed = time.monotonic()
            _, status = helper("power", "resume")
            self.assertEqual(status, 0)
            # Past the end of the dropped poll's own wait: had it counted, it would have
            # turned the light red and logged the outage by now.
            time.sleep(max(0.0, sent + 6 + 2 - time.monotonic()))
            after = echoes(resumed)
            self.assertTrue(after, "no poll after the wake-up")
            self.assertGreaterEqual(after[0] - resumed, 1.9)
            self.assertLess(after[0] - resumed, 3.5)
            self.assertEqual(log_lines(log)[len(before):], online)
            colours = screen_colours()
            self.assertTrue(colours["green"] > 20 and colours["red"] == 0, colours)
        finally:
            topology.host_ignores_echo(False)
            if program is not None and program.poll() is None:
                helper("menu", "10000", "up", "return")  # Выход
                program.wait(30)
            watch.terminate()
            watch.wait(10)
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
