"""What the kernel says of a running program: its status fields, CPU time and peak memory."""

import time


def status_kib(pid, field):
    """A field of /proc/PID/status given in kB (VmRSS, VmHWM)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def cpu_ticks(pid):
    """User and system time so far, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def reset_peak(pid):
    """VmHWM from now on: the kernel sets it back to the present RSS."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def until_idle(pid, limit=120):
    """Until the program's CPU time has stood still for two seconds, or `limit` seconds."""
    last, still = cpu_ticks(pid), 0
    deadline = time.monotonic() + limit
    while still < 4 and time.monotonic() < deadline:
        time.sleep(0.5)
        now = cpu_ticks(pid)
        still = still + 1 if now == last else 0
        last = now
