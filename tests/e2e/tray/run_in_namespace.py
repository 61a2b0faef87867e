#!/usr/bin/python3
"""Makes the test's network, runs the tray tests inside the client namespace on a private
session bus, and removes the network again. Ends with the tests' "N passed, M failed"."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from topology import Topology  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The session bus of the tests starts the machine's services on demand (the accessibility
# bus, xfconf) but none of its notification servers (xfce4-notifyd, mako, plasma): a test
# starts the one it wants, and one that expects none gets none.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def bus_config(folder):
    services = os.path.join(folder, "services")
    os.makedirs(services)
    for path in glob.glob("/usr/share/dbus-1/services/*.service"):
        with open(path, encoding="utf-8", errors="replace") as f:
            if "Name=org.freedesktop.Notifications" in f.read():
                continue
        os.symlink(path, os.path.join(services, os.path.basename(path)))
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(services=services))
    return config


def main():
    # A time-out of the stage must still remove the network.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    topology = Topology()
    tests = None
    folder = tempfile.mkdtemp(prefix="tw-bus-")
    try:
        config = bus_config(folder)
        topology.up()
        env = dict(os.environ, TW_TOPOLOGY=f"{topology.client},{topology.router},"
                   f"{topology.host},{topology.host_name},{topology.host6_name}")
        argv = ["ip", "netns", "exec", topology.client, "timeout", "900", "dbus-run-session",
                f"--config-file={config}", "--", "/usr/bin/python3", os.path.join(HERE, "..", "run_python_tests.py")]
        argv += sys.argv[1:] or [os.path.join(HERE, "test_tray.py")]
        # A group of their own, so that everything the tests started can be ended.
        tests = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
        return tests.wait()
    finally:
        if tests is not None:
            try:
                os.killpg(tests.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            tests.wait()
        topology.down()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
