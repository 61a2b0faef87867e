"""The Debian package as a user's system meets it: its metadata and files, lintian and
desktop-file-validate, its manual pages, and installed into throw-away roots with
`dpkg --root` (its installation script run without a chroot): where each file lands,
the capability the script gives the echo helper (and never the program), an installation
that cannot give it, the installed program run by an unprivileged user (without a display,
and on a virtual desktop pinging a test host over IPv4 and ICMPv6, holding no capability
and no raw socket while its helper pings; on a headless sway with a window open, where a
DRI driver or EGL vendor the user names loads into it and finds neither), and a purge that
leaves nothing. Needs root; TW_DEB names the package."""

import configparser
import os
import re
import shutil
import shlex
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "e2e", "tray"))
from debroot import Namespace, Root, run  # noqa: E402
from desktop import end_process, wait_for  # noqa: E402
from texts import online_lines, rtt_pattern, tooltip_pattern  # noqa: E402
from topology import HOST6_IP, HOST_IP, Topology  # noqa: E402
from user_desktop import UserDesktop  # noqa: E402
from user_sway import NamespaceSway  # noqa: E402

DEB = os.environ.get("TW_DEB", "")
PROGRAM = "/usr/lib/tarnwell-watch/tarnwell-watch"
HELPER = "/usr/lib/tarnwell-watch/tarnwell-watch-echo"
NO_CAPABILITIES = "0000000000000000"
AUTOSTART = "/usr/share/doc/tarnwell-watch/tarnwell-watch-autostart.desktop"
METAINFO = "/usr/share/metainfo/example.orvantis_works.tarnwell_watch.metainfo.xml"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILES = {
    # path: (mode, link target)
    "/usr/bin/tarnwell-watch": ("lrwxrwxrwx", "../lib/tarnwell-watch/tarnwell-watch"),
    PROGRAM: ("-rwxr-xr-x", None),
    HELPER: ("-rwxr-xr-x", None),
    "/usr/lib/tarnwell-watch/ReadMe.TXT": ("-rw-r--r--", None),
    "/usr/share/applications/tarnwell-watch.desktop": ("-rw-r--r--", None),
    "/usr/share/doc/tarnwell-watch/changelog.gz": ("-rw-r--r--", None),
    "/usr/share/doc/tarnwell-watch/copyright": ("-rw-r--r--", None),
    AUTOSTART: ("-rw-r--r--", None),
    METAINFO: ("-rw-r--r--", None),
    "/usr/share/icons/hicolor/scalable/apps/tarnwell-watch.svg": ("-rw-r--r--", None),
    "/usr/share/man/man1/tarnwell-watch.1.gz": ("-rw-r--r--", None),
    "/usr/share/man/ru/man1/tarnwell-watch.1.gz": ("-rw-r--r--", None),
}
FILES.update({f"/usr/share/icons/hicolor/{s}x{s}/apps/tarnwell-watch.png": ("-rw-r--r--", None)
              for s in ICON_SIZES})
ADVICE = "tarnwell-watch: could not give its echo helper the CAP_NET_RAW capability"
GREEN = (0x2E, 0xB8, 0x3A)
GRAPH_ITEM = "График…"
# tests/package/probe-plugin built: a plugin of each kind, in the toolkit's folder layout.
PROBE_PLUGINS = os.environ.get("TW_PROBE_PLUGINS", "")


def plugin_routes(folder):
    """Each way a user can have the toolkit load a library of the user's: the plugin's
    kind, the variables and the arguments."""
    platforms = os.path.join(folder, "platforms")
    return [
        ("platformthemes", {"QT_PLUGIN_PATH": folder, "QT_QPA_PLATFORMTHEME": "tw-probe"}, []),
        ("styles", {"QT_PLUGIN_PATH": folder, "QT_STYLE_OVERRIDE": "tw-probe"}, []),
        ("generic", {"QT_PLUGIN_PATH": folder, "QT_QPA_GENERIC_PLUGINS": "tw-probe"}, []),
        ("platforminputcontexts", {"QT_PLUGIN_PATH": folder, "QT_IM_MODULE": "tw-probe"}, []),
        ("platforms", {"QT_QPA_PLATFORM_PLUGIN_PATH": platforms, "QT_QPA_PLATFORM": "tw-probe"},
         []),
        ("platforms", {}, ["-platformpluginpath", platforms, "-platform", "tw-probe"]),
    ]


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def folders_of(paths):
    result = set()
    for path in paths:
        parent = os.path.dirname(path)
        while parent != "/":
            result.add(parent)
            parent = os.path.dirname(parent)
    return result


def getcap(path):
    return run(["getcap", path], check=False).stdout.strip()


def status_field(pid, name):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split(":", 1)[1].strip()
    return None


def socket_inodes(pid):
    """The inodes of the sockets the process holds, as /proc/PID/fd names them."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    return inodes


def raw_socket_inodes(pid):
    """The raw IPv4 and IPv6 sockets of the process's network namespace."""
    inodes = set()
    for table in ("raw", "raw6"):
        with open(f"/proc/{pid}/net/{table}", encoding="ascii") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if len(fields) > 9:
                    inodes.add(fields[9])
    return inodes


def near(colour, expected, slack=60):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if status_field(entry, "PPid") == str(pid):
                    found.append(int(entry))
            except OSError:
                continue
    return found


def as_nobody(argv, namespace, timeout, env=None):
    """argv run by nobody (no groups, no capabilities but those of a file) in a netns."""
    env = env or {}
    base = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/nonexistent",
            "LANG=C.UTF-8"] + [f"{k}={v}" for k, v in env.items()]
    return run(["ip", "netns", "exec", namespace, "timeout", str(timeout), "setpriv",
                "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + base + argv,
               timeout=timeout + 30, check=False)


class PackageFile(unittest.TestCase):
    def test_metadata_has_the_section_computed_dependencies_and_a_description(self):
        fields = {name: run(["dpkg-deb", "-f", DEB, name]).stdout.strip()
                  for name in ("Package", "Section", "Priority", "Depends", "Description")}
        self.assertEqual(fields["Package"], "tarnwell-watch")
        self.assertEqual(fields["Section"], "net")
        self.assertEqual(fields["Priority"], "optional")
        depends = dict(re.match(r"([^ ]+) ?(.*)", d.strip()).groups()
                       for d in fields["Depends"].split(","))
        # dpkg-shlibdeps gives each shared library's package with its least version.
        for package in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                        "libqt6dbus6"):
            self.assertRegex(depends.get(package, ""), r"^\(>= [0-9]", package)
        self.assertIn("libcap2-bin", depends)  # setcap, for the installation script
        self.assertIn("qt6-wayland", depends)  # the platform of a Wayland session
        summary, *extended = fields["Description"].split("\n")
        self.assertLess(len(summary), 80)
        self.assertGreaterEqual(len(extended), 3)
        self.assertNotEqual(extended[0].strip(), summary)

    def test_the_echo_helper_needs_the_c_library_alone(self):
        with tempfile.TemporaryDirectory() as tree:
            run(["dpkg-deb", "-x", DEB, tree])
            dynamic = run(["readelf", "-d", tree + HELPER]).stdout
            needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic))
            self.assertEqual(needed, {"libc.so.6", "ld-linux-x86-64.so.2"}, dynamic)
            # Nothing loaded at run time: no dlopen, no interpreter path but the system's.
            symbols = run(["nm", "-D", tree + HELPER]).stdout
            self.assertNotRegex(symbols, r"\bdlopen\b")

    def test_the_package_holds_exactly_the_documented_files_owned_by_root(self):
        listing = run(["dpkg-deb", "--contents", DEB]).stdout.splitlines()
        files, folders = {}, set()
        for line in listing:
            mode, owner, _, _, _, rest = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            path, _, target = rest.partition(" -> ")
            path = path[1:].rstrip("/") if path.startswith(".") else path
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
                folders.add(path)
            else:
                files[path] = (mode, target or None)
        self.assertEqual(files, FILES)
        self.assertEqual(folders - {""}, folders_of(FILES))

    def test_lintian_finds_no_error_and_only_the_warnings_the_readme_explains(self):
        out = run(["lintian", "--tag-display-limit", "0", DEB], timeout=300, check=False)
        tags = re.findall(r"^([EW]): tarnwell-watch: ([a-z0-9-]+)", out.stdout, re.M)
        self.assertEqual([t for kind, t in tags if kind == "E"], [], out.stdout)
        with open(os.path.join(TOP, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme.split("#### What lintian says", 1)[1].split("\n#", 1)[0]
        explained = set(re.findall(r"^- `([a-z0-9-]+)`: \S", section, re.M))
        self.assertLessEqual({t for kind, t in tags if kind == "W"}, explained, out.stdout)

    def test_the_software_centres_metadata_passes_appstream_and_matches_the_entry(self):
        with tempfile.TemporaryDirectory() as tree:
            run(["dpkg-deb", "-x", DEB, tree])
            check = run(["appstreamcli", "validate", "--no-net", "--pedantic", tree + METAINFO],
                        check=False)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertNotRegex(check.stdout, r"^[EW]:", check.stdout)
            root = ElementTree.parse(tree + METAINFO).getroot()
            lang = "{http://www.w3.org/XML/1998/namespace}lang"
            # What a centre shows, in English and Russian.
            for tag in ("summary", "description/p"):
                langs = {e.get(lang) for e in root.findall(tag)}
                self.assertEqual(langs, {None, "ru"}, tag)
            launchable = root.find("launchable")
            self.assertEqual(launchable.get("type"), "desktop-id")
            self.assertTrue(os.path.exists(f"{tree}/usr/share/applications/{launchable.text}"))
            version = run(["dpkg-deb", "-f", DEB, "Version"]).stdout.strip()
            self.assertEqual(root.find("releases/release").get("version"), version)
            self.assertIsNotNone(root.find("content_rating[@type='oars-1.1']"))
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(f"{tree}/usr/share/applications/{launchable.text}", encoding="utf-8")
            categories = [c.text for c in root.findall("categories/category")]
            self.assertEqual(categories,
                             [c for c in entry["Desktop Entry"]["Categories"].split(";") if c])
            self.assertEqual(root.find("name").text, entry["Desktop Entry"]["Name"])

    def test_installed_desktop_entries_and_manual_pages_pass_their_checkers(self):
        with tempfile.TemporaryDirectory() as tree:
            run(["dpkg-deb", "-x", DEB, tree])
            for entry in ("/usr/share/applications/tarnwell-watch.desktop", AUTOSTART):
                check = run(["desktop-file-validate", tree + entry], check=False)
                self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
            for page, words in (("man1", ("OPTIONS", "EXIT STATUS", "11010", "setcap",
                                          "ping_group_range")),
                                ("ru/man1", ("ПАРАМЕТРЫ", "КОД ВОЗВРАТА", "11010", "setcap",
                                             "ping_group_range"))):
                path = f"{tree}/usr/share/man/{page}/tarnwell-watch.1.gz"
                shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                                       text=True, timeout=60,
                                       env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
                self.assertEqual((shown.returncode, shown.stderr), (0, ""), page)
                for word in words + ("/Timeout", "86400000", "10000", "/Interval", "65535",
                                     "30000", "/Tries", "999999"):
                    self.assertIn(word, shown.stdout, page)
                self.assertLessEqual(max(len(line) for line in shown.stdout.splitlines()), 80)


class Installation(unittest.TestCase):
    def setUp(self):
        self.roots, self.namespaces = [], []

    def tearDown(self):
        for root in self.roots:
            root.close()
        for ns in self.namespaces:
            ns.close()

    def install(self, ping_group_range="1 0", xattrs=True):
        ns = Namespace(ping_group_range)
        self.namespaces.append(ns)
        root = Root(xattrs)
        self.roots.append(root)
        done = root.dpkg("-i", DEB, namespace=ns)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return root, done

    def assertInstalledTree(self, root):
        self.assertEqual(root.files(), sorted(set(FILES) | folders_of(FILES)))
        for path, (mode, target) in FILES.items():
            if target:
                self.assertEqual(os.readlink(root.file(path)), target)
        self.assertEqual(os.path.realpath(root.file("/usr/bin/tarnwell-watch")),
                         root.file(PROGRAM))
        status = run(["dpkg-query", f"--admindir={root.admin}", "-W", "-f=${Status}",
                      "tarnwell-watch"]).stdout
        self.assertEqual(status, "install ok installed")

    def test_where_the_range_admits_no_users_the_helper_alone_gets_cap_net_raw(self):
        root, done = self.install("1 0")
        self.assertInstalledTree(root)
        self.assertEqual(getcap(root.file(HELPER)), f"{root.file(HELPER)} cap_net_raw=ep")
        self.assertEqual(getcap(root.file(PROGRAM)), "")
        self.assertNotIn(ADVICE, done.stderr)

    def test_where_the_range_admits_users_no_file_gets_a_capability(self):
        for admitting in ("0 2147483647", "100 60000"):
            root, done = self.install(admitting)
            self.assertInstalledTree(root)
            self.assertEqual(getcap(root.file(HELPER)), "", admitting)
            self.assertEqual(getcap(root.file(PROGRAM)), "", admitting)
        # A range that leaves out most users' groups is not enough.
        root, _ = self.install("1000 1000")
        self.assertEqual(getcap(root.file(HELPER)), f"{root.file(HELPER)} cap_net_raw=ep")
        self.assertEqual(getcap(root.file(PROGRAM)), "")

    def test_a_file_system_without_capabilities_still_installs_and_says_once_what_to_do(self):
        root, done = self.install("1 0", xattrs=False)
        self.assertInstalledTree(root)
        self.assertEqual(getcap(root.file(HELPER)), "")
        self.assertEqual(done.stderr.count(ADVICE), 1, done.stderr)
        self.assertIn('sysctl -w net.ipv4.ping_group_range="0 2147483647"', done.stderr)
        self.assertIn("/etc/sysctl.d/", done.stderr)

    def test_purge_leaves_nothing_behind(self):
        root, _ = self.install("1 0")
        purged = root.dpkg("--purge", "tarnwell-watch")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertEqual(root.files(), [])
        self.assertEqual([n for n in os.listdir(os.path.join(root.admin, "info"))
                          if n.startswith("tarnwell-watch")], [])
        status = run(["dpkg-query", f"--admindir={root.admin}", "-W", "-f=${Status}",
                      "tarnwell-watch"], check=False)
        self.assertNotIn("installed", status.stdout.replace("not-installed", ""))


class InstalledProgram(unittest.TestCase):
    """The installed program run by nobody in the test network's client namespace, whose
    ping_group_range is Debian's empty default: only its helper's capability lets it ping."""

    @classmethod
    def setUpClass(cls):
        cls.topology = Topology("p" + str(os.getpid()))
        cls.ns = Namespace("1 0")
        cls.root = Root()
        try:
            cls.topology.up()
            # A fresh namespace starts with Debian's empty range; say so all the same.
            run(["ip", "netns", "exec", cls.topology.client, "sysctl", "-qw",
                 "net.ipv4.ping_group_range=1 0"])
            done = cls.root.dpkg("-i", DEB, namespace=cls.ns)
            assert done.returncode == 0, done.stderr
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.root.close()
        cls.ns.close()
        cls.topology.down()

    def plain_copy(self):
        """The program and its helper copied side by side without any capability."""
        folder = self.root.file("/usr/lib/tarnwell-watch-plain")
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o755)
        for path in (PROGRAM, HELPER):
            subprocess.run(["cp", self.root.file(path), folder], check=True)  # without xattrs
        self.addCleanup(shutil.rmtree, folder, True)
        return os.path.join(folder, os.path.basename(PROGRAM))

    def test_without_a_display_only_the_program_whose_helper_is_capable_gets_past_icmp(self):
        installed = self.root.file("/usr/bin/tarnwell-watch")
        plain = self.plain_copy()
        self.assertEqual(getcap(os.path.join(os.path.dirname(plain), "tarnwell-watch-echo")), "")
        with_cap = as_nobody([installed, "/Address", HOST_IP], self.topology.client, 30)
        without = as_nobody([plain, "/Address", HOST_IP], self.topology.client, 30)
        # 3: past the ICMP socket, then no display; 1: no ICMP socket could be had.
        self.assertEqual(with_cap.returncode, 3, with_cap.stderr)
        self.assertEqual(without.returncode, 1, without.stderr)
        self.assertIn("Не удаётся открыть порт для отправки ICMP сообщений.", without.stderr)

    def assertHoldsNothingWhileItsHelperPings(self, pid, families):
        """The program: no capability, no raw socket; a helper per family (IPv4 from the
        start, ICMPv6 from the first IPv6 poll): its raw socket, and no capability left
        once that was open."""
        self.assertEqual(status_field(pid, "CapEff"), NO_CAPABILITIES)
        self.assertEqual(status_field(pid, "CapPrm"), NO_CAPABILITIES)
        raw = raw_socket_inodes(pid)
        self.assertTrue(raw, "the helper's raw socket is in the namespace's table")
        self.assertEqual(socket_inodes(pid) & raw, set())
        helpers = [c for c in children_of(pid)
                   if os.readlink(f"/proc/{c}/exe") == self.root.file(HELPER)]
        self.assertEqual(len(helpers), families, children_of(pid))
        for helper in helpers:
            self.assertEqual(len(socket_inodes(helper) & raw), 1, helper)
            self.assertEqual(status_field(helper, "CapEff"), NO_CAPABILITIES)
            self.assertEqual(status_field(helper, "CapPrm"), NO_CAPABILITIES)
            self.assertEqual(status_field(helper, "NoNewPrivs"), "1")

    def test_on_a_desktop_nobody_sees_the_host_answer_green_over_both_families(self):
        helper = self.root.file(HELPER)
        self.assertEqual(getcap(helper), f"{helper} cap_net_raw=ep")
        self.assertEqual(getcap(self.root.file(PROGRAM)), "")
        self.topology.wait_reachable6()
        for name, address, families in ((self.topology.host_name, HOST_IP, 1),
                                        (self.topology.host6_name, HOST6_IP, 2)):
            with self.subTest(address=address):
                self.check_green(name, address, families)

    def check_green(self, name, address, families):
        shown = f"{name} [{address}]"
        desktop = UserDesktop("nobody", self.topology.client)
        try:
            desktop.start("/Address", name, "/Interval", "1000", "/Timeout", "700",
                          binary=self.root.file("/usr/bin/tarnwell-watch"))
            self.assertIsNotNone(desktop.item(15), desktop.output())
            pattern = tooltip_pattern(shown, rtt_pattern())
            self.assertTrue(wait_for(lambda: re.fullmatch(pattern, desktop.tooltip()), 15, 0.1),
                            desktop.tooltip())
            colour = desktop.icon_colour()
            self.assertTrue(all(abs(a - b) <= 60 for a, b in zip(colour, GREEN)), colour)
            self.assertHoldsNothingWhileItsHelperPings(desktop.program.pid, families)
            lines = online_lines(shown)
            wait_for(lambda: desktop.log_lines() == lines, 15, 0.1)
            self.assertEqual(desktop.log_lines(), lines, desktop.output())
            for path in desktop.log_files():
                self.assertEqual(os.stat(path).st_uid, desktop.account.pw_uid, path)
            self.assertIsNone(desktop.program.poll(), desktop.output())
        finally:
            desktop.close()

    def test_a_plugin_the_user_names_loads_with_no_capability_and_finds_no_raw_socket(self):
        self.assertTrue(PROBE_PLUGINS, "TW_PROBE_PLUGINS names no plugin folder")
        program = self.root.file(PROGRAM)
        scratch = tempfile.mkdtemp(prefix="tw-plugins-")
        try:
            os.chmod(scratch, 0o755)
            folder = os.path.join(scratch, "plugins")
            subprocess.run(["cp", "-r", PROBE_PLUGINS, folder], check=True)
            subprocess.run(["chmod", "-R", "a+rX", folder], check=True)
            reports = os.path.join(scratch, "reports")
            os.mkdir(reports)
            os.chmod(reports, 0o777)
            for number, (kind, variables, arguments) in enumerate(plugin_routes(folder)):
                with self.subTest(kind=kind, variables=variables, arguments=arguments):
                    self.check_route(number, kind, variables, arguments, program, reports)
        finally:
            subprocess.run(["rm", "-rf", scratch], check=False)

    def check_route(self, number, kind, variables, arguments, program, reports):
        report = os.path.join(reports, str(number))
        desktop = UserDesktop("nobody", self.topology.client)
        try:
            desktop.start(*arguments, "/Address", HOST_IP, "/Interval", "1000", "/Timeout", "700",
                          binary=program, env={**variables, "TW_PROBE_REPORT": report})
            # The user's own code in the user's own process: it may load, and finds nothing
            # the user could not have anyway.
            loaded = wait_for(lambda: f"kind={kind} " in read_text(report), 15, 0.1)
            self.assertTrue(loaded, read_text(report) + desktop.output())
            self.assertEqual(read_text(report).splitlines()[0],
                             f"kind={kind} cap_eff={NO_CAPABILITIES} cap_prm={NO_CAPABILITIES}"
                             " packet=refused raw=none detach=none")
        finally:
            desktop.close()

    def test_on_wayland_a_graphics_library_the_user_names_finds_no_raw_socket(self):
        """sway on a headless output (software rendering), the program with its graph
        window open: the user's DRI driver (LIBGL_DRIVERS_PATH) or EGL vendor
        (__EGL_VENDOR_LIBRARY_FILENAMES) may load into it, and finds nothing the user could
        not have; the light stays green through the helper meanwhile."""
        self.assertTrue(PROBE_PLUGINS, "TW_PROBE_PLUGINS names no plugin folder")
        scratch = tempfile.mkdtemp(prefix="tw-canary-")
        self.addCleanup(shutil.rmtree, scratch, True)
        os.chmod(scratch, 0o755)
        for kind in ("dri", "egl"):
            shutil.copytree(os.path.join(PROBE_PLUGINS, kind), os.path.join(scratch, kind))
        vendor = os.path.join(scratch, "egl", "tw_probe.json")
        with open(vendor, "w") as f:
            f.write('{"file_format_version": "1.0.0", "ICD": {"library_path": "%s"}}'
                    % os.path.join(scratch, "egl", "libEGL_tw_probe.so"))
        subprocess.run(["chmod", "-R", "a+rX", scratch], check=True)
        reports = os.path.join(scratch, "reports")
        os.mkdir(reports)
        os.chmod(reports, 0o777)
        routes = (("dri", {"LIBGL_DRIVERS_PATH": os.path.join(scratch, "dri")}),
                  ("egl", {"__EGL_VENDOR_LIBRARY_FILENAMES": vendor}))
        desktop = NamespaceSway(self.topology.client)
        try:
            for kind, variables in routes:
                with self.subTest(kind=kind):
                    self.check_wayland_route(desktop, kind, variables,
                                             os.path.join(reports, kind))
        finally:
            desktop.close()

    def program_pid(self, launcher):
        """The installed program's process among the children of `launcher` (timeout)."""
        found = [c for c in children_of(launcher.pid)
                 if os.readlink(f"/proc/{c}/exe") == self.root.file(PROGRAM)]
        self.assertEqual(len(found), 1, children_of(launcher.pid))
        return found[0]

    def check_wayland_route(self, desktop, kind, variables, report):
        program = desktop.start_installed(self.root.file(PROGRAM), "/Address", HOST_IP,
                                          "/Interval", "1000", "/Timeout", "700", "/History",
                                          env={**variables, "TW_PROBE_REPORT": report})
        try:
            self.assertTrue(wait_for(desktop.items, 15), desktop.output("program"))
            green = wait_for(lambda: sum(near(c, GREEN) for c in desktop.bar_pixels()) >= 12,
                             15, 0.2)
            self.assertTrue(green, "no green light in the bar: " + desktop.output("program"))
            pid = self.program_pid(program)
            self.assertHoldsNothingWhileItsHelperPings(pid, 1)
            # A window of the program's own on the display: the toolkit starts its graphics.
            desktop.menu_click(GRAPH_ITEM)
            self.assertTrue(wait_for(lambda: [w for w in desktop.windows() if w[1] == pid], 10),
                            desktop.windows())
            # Mesa and the EGL loader here do load it for a window on this compositor.
            self.assertTrue(wait_for(lambda: read_text(report), 5, 0.1),
                            f"the {kind} library never loaded: " + desktop.output("program"))
            for line in read_text(report).splitlines():
                self.assertEqual(line, f"kind={kind} cap_eff={NO_CAPABILITIES} "
                                 f"cap_prm={NO_CAPABILITIES} packet=refused raw=none "
                                 "detach=none")
            self.assertHoldsNothingWhileItsHelperPings(pid, 1)
            self.assertIsNone(program.poll(), desktop.output("program"))
        finally:
            end_process(program)
            desktop.processes.remove(program)


if __name__ == "__main__":
    unittest.main()
