"""History files made up for the graph's tests and benchmark, in the writer's own format."""

import datetime
import os

# Lines stamped with each second of a day: just over ten million of them.
DAY_POLLS_PER_SECOND = 116


def write_day_of_polls(path, per_second=DAY_POLLS_PER_SECOND):
    """A day of polls up to now, `per_second` lines stamped with each second, one in 500
    seconds silent: written a second's block at a time, so ten million lines take a few
    seconds. Returns the number of lines."""
    zone = datetime.timezone(datetime.datetime.now().astimezone().utcoffset())
    now = datetime.datetime.now(zone).replace(microsecond=0)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    lines = 0
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("time,rtt_ms,status,tries\r\n")
        for back in range(86400, 0, -1):
            stamp = (now - datetime.timedelta(seconds=back)).isoformat()
            rtt = 3 + back % 17
            block = f"{stamp},{rtt},0,1\r\n" if back % 500 else f"{stamp},,11010,1\r\n"
            f.write(block * per_second)
            lines += per_second
    return lines
