"""A network namespace made for one test run, with its own hosts file and a resolv.conf
that points at loopback, removed again at the end."""

import os
import secrets
import shutil
import subprocess
import tempfile


class Namespace:
    def __init__(self, prefix, hosts=""):
        self.name = f"{prefix}-{os.getpid()}{secrets.token_hex(3)}"
        self.etc = f"/etc/netns/{self.name}"
        self._scratch = tempfile.mkdtemp(prefix=f"{self.name}-")
        os.makedirs(self.etc, exist_ok=True)
        with open(os.path.join(self.etc, "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n" + hosts)
        with open(os.path.join(self.etc, "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        subprocess.run(["ip", "netns", "add", self.name], check=True)
        self.exec(["ip", "link", "set", "lo", "up"])

    def exec(self, argv):
        subprocess.run(["ip", "netns", "exec", self.name] + argv, check=True)

    def run(self, argv, env=None, timeout=20):
        return subprocess.run(["ip", "netns", "exec", self.name] + argv, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def scratch_dir(self, name):
        path = os.path.join(self._scratch, name)
        os.makedirs(path, exist_ok=True)
        os.chmod(self._scratch, 0o755)
        os.chmod(path, 0o777)
        return path

    def close(self):
        subprocess.run(["ip", "netns", "delete", self.name], check=False)
        shutil.rmtree(self.etc, ignore_errors=True)
        shutil.rmtree(self._scratch, ignore_errors=True)
