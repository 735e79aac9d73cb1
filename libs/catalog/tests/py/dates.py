"""Reference date texts from Python's datetime, over a sweep of years 0001 to 9999.

Prints one tab-separated line per instant:
  text  seconds  weekday  day-label  month-label  display  shift  shifted-text
where seconds count from 1970-01-01T00:00:00, the labels follow the grid's headers
("Friday, 17 May 2024", "May 2024"), display is "May 17, 2024 at 3:07:09 PM", and
shifted-text is text moved by shift seconds ("-" when outside years 1 to 9999).
"""
from datetime import datetime, timedelta

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
EPOCH = datetime(1970, 1, 1)
ISO = "%04d-%02d-%02dT%02d:%02d:%02d"


def text(t):
    return ISO % (t.year, t.month, t.day, t.hour, t.minute, t.second)


def line(t, i):
    seconds = (t - EPOCH) // timedelta(seconds=1)
    h12 = 12 if t.hour == 0 else t.hour if t.hour <= 12 else t.hour - 12
    display = "%s %d, %d at %d:%02d:%02d %s" % (MONTHS[t.month - 1], t.day, t.year, h12, t.minute,
                                                t.second, "PM" if t.hour > 11 else "AM")
    day_label = "%s, %d %s %04d" % (DAYS[t.weekday()], t.day, MONTHS[t.month - 1], t.year)
    month_label = "%s %04d" % (MONTHS[t.month - 1], t.year)
    shift = ((i * 2654435761) % 4000000001) - 2000000000
    try:
        shifted = text(t + timedelta(seconds=shift))
    except OverflowError:
        shifted = "-"
    print("\t".join([text(t), str(seconds), DAYS[t.weekday()], day_label, month_label, display,
                     str(shift), shifted]))


def main():
    instants = []
    t = datetime(1, 1, 1)
    i = 0
    # Every 41st day over the whole range, at a time of day that moves.
    while True:
        instants.append(t + timedelta(seconds=(i * 7919) % 86400))
        i += 1
        try:
            t += timedelta(days=41)
        except OverflowError:
            break
    # Every day around leap-year and century boundaries, and the epoch.
    for start in [(1, 1, 1), (1582, 10, 1), (1600, 2, 20), (1900, 2, 20), (1969, 12, 25), (2000, 2, 20),
                  (2024, 2, 20), (2100, 2, 20), (9999, 12, 1)]:
        d = datetime(*start)
        for k in range(31 if start[0] < 9999 else 30):
            instants.append(d + timedelta(days=k, seconds=86399 if k % 2 else 0))
    instants.append(datetime(9999, 12, 31, 23, 59, 59))
    for n, t in enumerate(instants):
        line(t, n)


main()
