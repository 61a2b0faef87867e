"""The configuration of the tests' private session buses: the machine's own session
configuration, but started on demand are only the services a test names, copied from the
machine's service folder. A notification server installed on the machine (xfce4-notifyd,
mako, a desktop shell's) is never among them, so a test that expects none has none."""

import os
import re
import shutil

MACHINE_CONFIG = "/usr/share/dbus-1/session.conf"
MACHINE_SERVICES = "/usr/share/dbus-1/services"
# What the tray tests start on demand: the accessibility bus, for message boxes.
TRAY_SERVICES = ("org.a11y.Bus",)


def write_config(folder, services=(), listen=None):
    """Writes FOLDER/bus.conf for a bus that starts only `services` (bus names) on demand,
    listening where the machine's session bus does or at `listen`, and returns its path.
    A name the machine has no service file for is an error: the test would otherwise fail
    later and far from the cause."""
    with open(MACHINE_CONFIG) as f:
        config = f.read()
    lines = ""
    if services:
        service_folder = os.path.join(folder, "services")
        os.makedirs(service_folder, exist_ok=True)
        for name in services:
            shutil.copy(os.path.join(MACHINE_SERVICES, name + ".service"), service_folder)
        lines = f"<servicedir>{service_folder}</servicedir>"
    config, found = re.subn(r"<standard_session_servicedirs\s*/>", lines, config)
    if found != 1 or "<servicedir" in config.replace(lines, "") or "servicehelper" in config:
        raise RuntimeError(f"{MACHINE_CONFIG} names service folders of its own")
    if listen is not None:
        config, found = re.subn(r"<listen>[^<]*</listen>", f"<listen>{listen}</listen>", config)
        if found != 1:
            raise RuntimeError(f"{MACHINE_CONFIG} has no single listen address")
    path = os.path.join(folder, "bus.conf")
    with open(path, "w") as f:
        f.write(config)
    return path


# A session bus that lets users other than its own in (a bus admits only the user who
# started it otherwise), for a desktop whose parts run as different users; anyone on it
# may own a name and see the calls between others, as dbus-monitor needs.
OPEN_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{listen}</listen>
  <auth>EXTERNAL</auth>{services}
  <policy context="default">{users}
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def open_bus_config(listen, users=("*",), standard_services=False):
    """The configuration of such a bus listening at `listen`, admitting `users` (names, or
    "*" for all); with `standard_services` it starts the machine's services on demand."""
    return OPEN_BUS_CONFIG.format(
        listen=listen,
        services="\n  <standard_session_servicedirs/>" if standard_services else "",
        users="".join(f'\n    <allow user="{user}"/>' for user in users))
