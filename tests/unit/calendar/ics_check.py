#!/usr/bin/env python3
"""Reads an iCalendar file with Debian's python3-icalendar and prints, per
event, its UID, summary and start and end in UTC (ISO 8601), reading the
wall times through the file's own VTIMEZONE offsets (checked against the
system's tzdata through zoneinfo); exits 1 when the file
does not parse or an event lacks a field."""
import sys
from datetime import timedelta, timezone

from zoneinfo import ZoneInfo

from icalendar import Calendar


def offsets(cal):
    """(onset wall time, offset) pairs of each VTIMEZONE, by TZID."""
    zones = {}
    for tz in cal.walk("VTIMEZONE"):
        parts = []
        for sub in tz.subcomponents:
            start = sub.decoded("DTSTART")
            parts.append((start.replace(tzinfo=None), sub.decoded("TZOFFSETFROM"), sub.decoded("TZOFFSETTO")))
        parts.sort(key=lambda p: p[0])
        zones[str(tz["TZID"])] = parts
    return zones


def to_utc(prop, zones):
    tzid = prop.params.get("TZID")
    wall = prop.dt.replace(tzinfo=None)
    offset = None
    for onset, _before, after in zones[tzid]:
        if onset <= wall:
            offset = after
    if offset is None:
        offset = zones[tzid][0][1]
    utc = (wall - offset).replace(tzinfo=timezone.utc)
    # The file's own zone rules must agree with the system's tzdata.
    system = wall.replace(tzinfo=ZoneInfo(tzid)).astimezone(timezone.utc)
    if system != utc:
        raise ValueError(f"{wall} {tzid}: VTIMEZONE gives {utc}, tzdata {system}")
    return utc


def main(path):
    with open(path, "rb") as f:
        cal = Calendar.from_ical(f.read())
    zones = offsets(cal)
    for ev in cal.walk("VEVENT"):
        start = to_utc(ev["DTSTART"], zones)
        end = to_utc(ev["DTEND"], zones)
        print(f"{ev['UID']}|{ev['SUMMARY']}|{start.isoformat()}|{end.isoformat()}|{ev['DTSTART'].params['TZID']}")


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as e:  # noqa: BLE001 - any failure is the test's failure
        print(f"error: {e}", file=sys.stderr)
        sys.exit(1)
