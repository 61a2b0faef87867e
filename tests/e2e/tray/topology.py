"""Three network namespaces for one test run, client - router - host, joined by veth
pairs, with names unique to the run; the client's /etc/netns files name the host and
send every other name to a resolver that is not there."""

import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from session_bus import TRAY_SERVICES, write_config

CLIENT_IP = "10.203.0.2"
HOST_IP = "10.203.1.2"
HOST6_IP = "fd00:203:1::2"


def run(*argv, check=True):
    return subprocess.run(list(argv), check=check, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=20)


class Topology:
    def __init__(self, tag=None):
        tag = tag or str(os.getpid())
        # Process ids wrap round within one CI run; a random part keeps names apart.
        tag += secrets.token_hex(3)
        self.client = f"tw-tc-{tag}"
        self.router = f"tw-tr-{tag}"
        self.host = f"tw-th-{tag}"
        self.host_name = f"tw-host-{tag}"
        self.host6_name = f"tw-host6-{tag}"  # a name with only an IPv6 address
        self.made = []

    def up(self):
        etc = f"/etc/netns/{self.client}"
        os.makedirs(etc, exist_ok=True)
        with open(f"{etc}/hosts", "w") as f:
            f.write(f"127.0.0.1 localhost\n{HOST_IP} {self.host_name}\n"
                    f"{HOST6_IP} {self.host6_name}\n")
        with open(f"{etc}/resolv.conf", "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        for ns in (self.client, self.router, self.host):
            run("ip", "netns", "add", ns)
            self.made.append(ns)
        run("ip", "link", "add", "c0", "netns", self.client, "type", "veth", "peer", "name",
            "r0", "netns", self.router)
        run("ip", "link", "add", "r1", "netns", self.router, "type", "veth", "peer", "name",
            "h0", "netns", self.host)
        run("ip", "-n", self.client, "addr", "add", f"{CLIENT_IP}/24", "dev", "c0")
        run("ip", "-n", self.router, "addr", "add", "10.203.0.1/24", "dev", "r0")
        run("ip", "-n", self.router, "addr", "add", "10.203.1.1/24", "dev", "r1")
        run("ip", "-n", self.host, "addr", "add", f"{HOST_IP}/24", "dev", "h0")
        # Without duplicate detection, so that the addresses work at once.
        for ns, address, link in ((self.client, "fd00:203::2/64", "c0"),
                                  (self.router, "fd00:203::1/64", "r0"),
                                  (self.router, "fd00:203:1::1/64", "r1"),
                                  (self.host, f"{HOST6_IP}/64", "h0")):
            run("ip", "-n", ns, "addr", "add", address, "dev", link, "nodad")
        for ns, links in ((self.client, ("lo", "c0")), (self.router, ("lo", "r0", "r1")),
                          (self.host, ("lo", "h0"))):
            for link in links:
                run("ip", "-n", ns, "link", "set", link, "up")
        run("ip", "-n", self.client, "route", "add", "default", "via", "10.203.0.1")
        run("ip", "-n", self.host, "route", "add", "default", "via", "10.203.1.1")
        run("ip", "-n", self.client, "-6", "route", "add", "default", "via", "fd00:203::1")
        run("ip", "-n", self.host, "-6", "route", "add", "default", "via", "fd00:203:1::1")
        run("ip", "netns", "exec", self.router, "sysctl", "-qw", "net.ipv4.ip_forward=1",
            "net.ipv4.icmp_ratelimit=0", "net.ipv6.conf.all.forwarding=1",
            "net.ipv6.icmp.ratelimit=0")
        run("ip", "netns", "exec", self.host, "sysctl", "-qw", "net.ipv4.icmp_ratelimit=0",
            "net.ipv6.icmp.ratelimit=0")

    def host_down(self):
        run("ip", "-n", self.host, "link", "set", "h0", "down")

    def host_up(self):
        run("ip", "-n", self.host, "link", "set", "h0", "up")
        run("ip", "-n", self.host, "route", "replace", "default", "via", "10.203.1.1")
        # A link going down takes its IPv6 addresses, and their routes, with it.
        run("ip", "-n", self.host, "addr", "replace", f"{HOST6_IP}/64", "dev", "h0", "nodad")
        run("ip", "-n", self.host, "-6", "route", "replace", "default", "via", "fd00:203:1::1")

    def host_silent(self, silent=True):
        """The host drops echo requests (silent=True) or answers them again."""
        if silent:
            run("ip", "netns", "exec", self.host, "nft",
                "add table inet tw; add chain inet tw input { type filter hook input priority 0; }; "
                "add rule inet tw input icmp type echo-request drop")
        else:
            run("ip", "netns", "exec", self.host, "nft", "delete table inet tw", check=False)

    def host_ignores_echo(self, ignore=True):
        """The host's kernel leaves echo requests unanswered, but a raw socket there still
        sees them arrive (a firewall drop would hide them)."""
        run("ip", "netns", "exec", self.host, "sysctl", "-qw",
            f"net.ipv4.icmp_echo_ignore_all={1 if ignore else 0}")

    def client_address(self, present):
        """Takes the client's address away (its routes go with it) or gives both back."""
        if present:
            run("ip", "-n", self.client, "addr", "replace", f"{CLIENT_IP}/24", "dev", "c0")
            run("ip", "-n", self.client, "route", "replace", "default", "via", "10.203.0.1")
        else:
            run("ip", "-n", self.client, "addr", "del", f"{CLIENT_IP}/24", "dev", "c0",
                check=False)

    def client_route(self, present):
        """Takes the client's default route away or gives it back."""
        if present:
            run("ip", "-n", self.client, "route", "replace", "default", "via", "10.203.0.1")
        else:
            run("ip", "-n", self.client, "route", "del", "default", check=False)

    def wait_reachable(self, timeout=15):
        """From inside the client namespace: until the host answers again after coming
        back (the router may still hold it as unreachable for a moment)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if run("ping", "-c1", "-W1", "-n", HOST_IP, check=False).returncode == 0:
                return True
        return False

    def wait_reachable6(self, timeout=15):
        """The same over IPv6. The router solicits no neighbour before its own link-local
        address has passed duplicate detection, so the first answers take a second or two."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if run("ping", "-6", "-c1", "-W1", "-n", HOST6_IP, check=False).returncode == 0:
                return True
        return False

    def down(self):
        for ns in reversed(self.made):
            run("ip", "netns", "delete", ns, check=False)
        self.made = []
        shutil.rmtree(f"/etc/netns/{self.client}", ignore_errors=True)


def run_inside(tag, script, argv, timeout):
    """Makes a network, runs `script --inside ARGV...` in its client namespace on a private
    session bus (the script finds the network with from_environment), and removes the
    network again, also when a time-out of the caller ends it. Returns the exit status.
    The bus starts on demand only the accessibility bus."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    topology = Topology(tag)
    bus_folder = tempfile.mkdtemp(prefix="tw-session-bus-")
    try:
        config = write_config(bus_folder, TRAY_SERVICES)
        topology.up()
        env = dict(os.environ, TW_TOPOLOGY=f"{topology.client},{topology.router},"
                   f"{topology.host},{topology.host_name},{topology.host6_name}")
        return subprocess.run(["ip", "netns", "exec", topology.client, "dbus-run-session",
                               f"--config-file={config}", "--", "/usr/bin/python3",
                               os.path.abspath(script), "--inside"] + argv,
                              env=env, stdin=subprocess.DEVNULL, timeout=timeout).returncode
    finally:
        topology.down()
        shutil.rmtree(bus_folder, ignore_errors=True)


def from_environment():
    """The topology that run_in_namespace.py made, as the tests inside it see it."""
    fields = os.environ["TW_TOPOLOGY"].split(",")
    topology = Topology()
    topology.client, topology.router, topology.host, topology.host_name = fields[:4]
    # Callers that name no IPv6 host leave the default name, which their hosts file lacks.
    if len(fields) > 4:
        topology.host6_name = fields[4]
    return topology
