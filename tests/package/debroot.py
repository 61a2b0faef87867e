"""Throw-away roots to install the Debian package into with `dpkg --root`, and network
namespaces of their own to do it in (net.ipv4.ping_group_range is per namespace, and
the installation script reads it)."""

import itertools
import os
import secrets
import shutil
import subprocess
import tempfile

_count = itertools.count()


def run(argv, timeout=120, check=True, **kw):
    return subprocess.run(argv, check=check, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout, **kw)


class Namespace:
    """A network namespace with only loopback, and the given ICMP socket range."""

    def __init__(self, ping_group_range="1 0"):
        self.name = f"tw-pk-{os.getpid()}{secrets.token_hex(3)}-{next(_count)}"
        run(["ip", "netns", "add", self.name])
        run(["ip", "-n", self.name, "link", "set", "lo", "up"])
        self.exec(["sysctl", "-qw", f"net.ipv4.ping_group_range={ping_group_range}"])

    def exec(self, argv, **kw):
        return run(["ip", "netns", "exec", self.name] + argv, **kw)

    def close(self):
        run(["ip", "netns", "delete", self.name], check=False)


class Root:
    """An empty dpkg database in a fresh folder, on a ramfs when `xattrs` is False (a
    file system that cannot keep a file capability)."""

    def __init__(self, xattrs=True):
        self.path = tempfile.mkdtemp(prefix="tw-root-")
        os.chmod(self.path, 0o755)  # the installed program is run by nobody
        self.mounted = not xattrs
        if self.mounted:
            run(["mount", "-t", "ramfs", "-o", "mode=755", "tw-root", self.path])
        admin = self.admin
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()

    @property
    def admin(self):
        return os.path.join(self.path, "var", "lib", "dpkg")

    def dpkg(self, *args, namespace=None):
        # The scripts run without a chroot (the root holds no shell), told the root in
        # DPKG_ROOT; the package's dependencies live on the machine, not in the root.
        argv = ["dpkg", f"--root={self.path}", "--force-script-chrootless", "--force-depends",
                "--force-not-root"] + list(args)
        if namespace is not None:
            return namespace.exec(argv, check=False)
        return run(argv, check=False)

    def file(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def files(self):
        """Every path below the root outside the dpkg database, as "/usr/..."."""
        found = []
        for folder, dirs, names in os.walk(self.path):
            rel = "/" + os.path.relpath(folder, self.path)
            if rel == "/.":
                rel = "/"
            if rel.startswith("/var/lib/dpkg"):
                continue
            for name in dirs + names:
                path = os.path.join(rel, name)
                if not "/var/lib/dpkg".startswith(path):
                    found.append(path)
        return sorted(found)

    def close(self):
        if self.mounted:
            run(["umount", self.path], check=False)
        shutil.rmtree(self.path, ignore_errors=True)
