#!/usr/bin/python3
"""Makes the test's network, runs the tray tests inside the client namespace on a private
session bus, and removes the network again. Ends with the tests' "N passed, M failed".

Usage: run_in_namespace.py [--activatable NAME,...] [TEST_SCRIPT...]
The bus starts on demand only the services named (by default the accessibility bus)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session_bus import TRAY_SERVICES, write_config  # noqa: E402
from topology import Topology  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    # A time-out of the stage must still remove the network.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    args = sys.argv[1:]
    services = TRAY_SERVICES
    if args[:1] == ["--activatable"]:
        services = tuple(n for n in args[1].split(",") if n)
        args = args[2:]
    topology = Topology()
    tests = None
    bus_folder = tempfile.mkdtemp(prefix="tw-session-bus-")
    try:
        config = write_config(bus_folder, services)
        topology.up()
        # The session's own runtime folder: the accessibility bus launcher puts its socket
        # there, or else in ~/.cache, where another session's launcher would take it.
        runtime = os.path.join(bus_folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, TW_TOPOLOGY=f"{topology.client},{topology.router},"
                   f"{topology.host},{topology.host_name},{topology.host6_name}",
                   XDG_RUNTIME_DIR=runtime)
        argv = ["ip", "netns", "exec", topology.client, "timeout", "900", "dbus-run-session",
                f"--config-file={config}", "--", "/usr/bin/python3",
                os.path.join(HERE, "..", "run_python_tests.py")]
        argv += args or [os.path.join(HERE, "test_tray.py")]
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
        shutil.rmtree(bus_folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
