"""The texts the program shows and logs, built from their parts for the tests to compare
with: the tooltip and its status lines (exact, or as patterns where a round trip varies),
the popups' titles and text, and the log's lines with their time stamps. They are written
out here, apart from the program, so that a fault in how it puts a text together shows."""

import re

# The tooltip's lines as the notification area reads them (the program ends each with
# CR LF; D-Bus hosts see the LF alone).
TIP_SEPARATOR = "\n"
UNKNOWN_STATUS = "Неизвестно"
RESOLVING_STATUS = "Trying to resolve..."
NO_LOSS_DATA = "Потери: нет данных"

# Popups: titles, and the text below them.
OFFLINE = "Пингуемый хост не доступен"
ONLINE = "Пингуемый хост снова на связи"
DEGRADED = "Пингуемый хост отвечает с задержкой или потерями"
NORMAL_AGAIN = "Пингуемый хост снова отвечает нормально"

# Log lines.
PROGRAM_TITLE = "Talvek - Tarnwell watch"
LOG_VERSION = "1.5.38"
FIRST_ONLINE_LINE = "Пингуемый хост на связи."
OFFLINE_LINE = "Пингуемый хост не доступен."
ONLINE_AGAIN_LINE = "Пингуемый хост снова на связи."
DEGRADED_LINE = "Пингуемый хост отвечает с задержкой или потерями."
NORMAL_AGAIN_LINE = "Пингуемый хост снова отвечает нормально."
UNRESOLVED_LINE = "Не удаётся разрешить адрес хоста."
DELIMITER = "---------- ~ ----------"
# "[hh:mm:ss] [dd.mm.yyyy] " before each line of the file.
STAMP = re.compile(r"\[\d\d:\d\d:\d\d\] \[\d\d\.\d\d\.\d{4}\] ")


def start_line(verb="Стартуем"):
    """The log's first line, "Стартуем Talvek - Tarnwell watch 1.5.38..."."""
    return f"{verb} {PROGRAM_TITLE} {LOG_VERSION}..."


START_LINE = start_line()


def address_line(shown):
    """The line after the first resolved poll: "Пингуем адрес: name [ip]"."""
    return f"Пингуем адрес: {shown}"


def online_lines(shown):
    """The log of a start whose first poll is answered."""
    return [START_LINE, address_line(shown), FIRST_ONLINE_LINE]


def unstamped(line):
    """A log line without its time stamp; a line without one as it is."""
    match = STAMP.match(line)
    return line[match.end():] if match else line


def popup_text(shown):
    """The text under a popup's title: "Адрес: name [ip]"."""
    return f"Адрес: {shown}"


# The line a popup after an outage adds under the address: "Не отвечал 7 с, с 03:12:05".
OUTAGE_LINE = re.compile(r"Не отвечал (\d+) (сут|ч|мин|с)(?: (\d+) (ч|мин|с))?, "
                         r"с (?:\d\d\.\d\d )?(\d\d:\d\d:\d\d)")
OUTAGE_MARK = "(outage)"
_UNIT_SECONDS = {"с": 1, "мин": 60, "ч": 3600, "сут": 86400}


def outage_masked(text):
    """`text` with its outage line, if it has one, as OUTAGE_MARK."""
    return OUTAGE_LINE.sub(OUTAGE_MARK, text)


def back_online_text(shown, separator="\n"):
    """What a popup after an outage says under its title, its outage line masked."""
    return popup_text(shown) + separator + OUTAGE_MARK


def outage_seconds(text):
    """How long the outage that `text` tells of lasted, in seconds; None without one."""
    match = OUTAGE_LINE.search(text)
    if not match:
        return None
    seconds = int(match.group(1)) * _UNIT_SECONDS[match.group(2)]
    if match.group(3):
        seconds += int(match.group(3)) * _UNIT_SECONDS[match.group(4)]
    return seconds


def rtt_status(round_trip, tries=1):
    """"RTT: 3 ms, TR: 1"."""
    return f"RTT: {round_trip} ms, TR: {tries}"


def err_status(code, tries=1):
    """"Err: 11010, TR: 1", with an IP_STATUS code."""
    return f"Err: {code}, TR: {tries}"


def loss_line(percent, polls, round_trips=None):
    """"Потери: 5% из 20, 3/4/9 мс", or without the round trips ("Потери: 100% из 3")
    when `round_trips` (minimum, average, maximum) is None."""
    line = f"Потери: {percent}% из {polls}"
    if round_trips is not None:
        line += ", " + "/".join(str(r) for r in round_trips) + " мс"
    return line


def tooltip(address, status, *more):
    """The tooltip: the address, its status, and any further line (the loss line)."""
    return TIP_SEPARATOR.join([address, status, *more])


# Patterns, for re.fullmatch, of what varies from run to run: any round trip, and the
# codes of a host that has gone (11010 timed out, 11003 unreachable, ...).
ANY_NUMBER = r"\d+"
ANY_LOST_CODE = r"110\d\d"


def pattern_of(build, *parts):
    """The text `build(*parts)` makes, as a pattern in which each part is a pattern of
    its own and the rest stands for itself."""
    marks = [f"QQ{i}QQ" for i in range(len(parts))]
    pattern = re.escape(build(*marks))
    for mark, part in zip(marks, parts):
        pattern = pattern.replace(mark, str(part))
    return pattern


def rtt_pattern(tries=1, round_trip=ANY_NUMBER):
    return pattern_of(rtt_status, round_trip, tries)


def err_pattern(code=ANY_LOST_CODE, tries=1):
    return pattern_of(err_status, code, tries)


def loss_pattern(percent=ANY_NUMBER, polls=ANY_NUMBER, answered=True):
    """The loss line; with `answered` None the round trips may be there or not."""
    if answered is None:
        return f"(?:{loss_pattern(percent, polls, True)}|{loss_pattern(percent, polls, False)})"
    if not answered:
        return pattern_of(loss_line, percent, polls)
    return pattern_of(lambda p, n, r: loss_line(p, n, (r, r, r)), percent, polls, ANY_NUMBER)


def tooltip_pattern(address, status_pattern, *more_patterns):
    """The tooltip of `address` (taken as it is) with status and further lines matching
    the patterns given."""
    return re.escape(TIP_SEPARATOR).join([re.escape(address), status_pattern, *more_patterns])


def round_trip_of(tip):
    """The round trip the tooltip's status line shows, or None."""
    for line in tip.split(TIP_SEPARATOR):
        match = re.fullmatch(rtt_pattern(ANY_NUMBER, f"({ANY_NUMBER})"), line)
        if match:
            return int(match[1])
    return None


def loss_of(tip):
    """(percent, polls) of the tooltip's loss line, or None."""
    last = tip.split(TIP_SEPARATOR)[-1]
    match = re.fullmatch(pattern_of(loss_line, f"({ANY_NUMBER})", f"({ANY_NUMBER})"), last) or \
        re.fullmatch(pattern_of(lambda p, n, r: loss_line(p, n, (r, r, r)), f"({ANY_NUMBER})",
                                f"({ANY_NUMBER})", ANY_NUMBER), last)
    return (int(match[1]), int(match[2])) if match else None
