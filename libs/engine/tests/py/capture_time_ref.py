"""Capture times moved with Python's datetime and timedelta.

  capture_time_ref.py CASES.json

CASES.json is a list of cases {"photos": [{"captured": text | null, "imported": text}],
"time": text | null, "each": bool, "ref": index of the reference photo, "shift": seconds,
"hours": hours}. For each case prints one JSON line: {"captured": [new texts], "changed": n},
or {"out": n} when n photos would leave the years 0000 to 9999.

Times are counted in seconds from 0001-01-01 with datetime; year 0000, which datetime does not
have, is written 400 years on (one whole Gregorian cycle) and its year put back.
"""
import json
import sys
from datetime import datetime, timedelta
from decimal import Decimal, ROUND_HALF_UP

EPOCH = datetime(1, 1, 1)
# One Gregorian cycle of 400 years, which year 0000 begins as year 0400 does.
CYCLE = timedelta(days=146097)
FIRST = -366 * 86400  # 0000-01-01T00:00:00, counted from EPOCH


def parse(text):
    text = text.strip()
    if len(text) == 10:
        text += "T00:00:00"
    d = datetime.strptime(text[:19], "%Y-%m-%dT%H:%M:%S") - EPOCH
    return d.days * 86400 + d.seconds


LAST = parse("9999-12-31T23:59:59")


def text_of(seconds):
    if seconds < 0:
        moment = EPOCH + (timedelta(seconds=seconds) + CYCLE)
        year = moment.year - 400
    else:
        moment = EPOCH + timedelta(seconds=seconds)
        year = moment.year
    return f"{year:04d}" + moment.strftime("-%m-%dT%H:%M:%S")


def whole_seconds(x):
    # Halves away from zero, on the exact value of the float.
    return int(Decimal(x).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def move(seconds, by):
    moved = seconds + by
    return moved if FIRST <= moved <= LAST else None


def run(case):
    offset = whole_seconds(case["shift"] + 3600.0 * case["hours"])
    photos = case["photos"]
    own = [p["captured"] if p["captured"] is not None else p["imported"] for p in photos]
    sources = own
    if case["time"] is not None:
        target = parse(case["time"])
        if case["each"]:
            sources = [text_of(target)] * len(photos)
        else:
            offset += target - parse(own[case["ref"]])
    captured, changed, out = [], 0, 0
    for photo, source in zip(photos, sources):
        moved = move(parse(source), offset)
        if moved is None:
            out += 1
            continue
        text = text_of(moved) + source.strip()[19:]
        captured.append(text)
        if photo["captured"] != text:
            changed += 1
    if out:
        return {"out": out}
    return {"captured": captured, "changed": changed}


for case in json.load(open(sys.argv[1], encoding="utf-8")):
    print(json.dumps(run(case)))
