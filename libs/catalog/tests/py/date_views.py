"""Reference date tree and date-header runs from Python's datetime.

A deterministic sweep of capture times (several photos on many days, across month, year,
leap-day and century boundaries) is printed, then what the library's views must give:
  P  text                              one photo, in id order (ids from 1)
  O  id id id ...                      the grid's display order: newest first, ties by id
  G  year  count  months  days         the date tree, newest year first; lists "key=n,..."
  R  group  key  label  start  count   header runs over the display order (day, month, year)
"""
from datetime import datetime, timedelta

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def sweep():
    times = []
    state = 12345
    for start in [datetime(1899, 12, 30), datetime(1999, 12, 30), datetime(2024, 2, 27), datetime(2099, 12, 30),
                  datetime(1, 1, 1), datetime(9999, 12, 29)]:
        t = start
        for _ in range(120):
            times.append(t)
            state = (state * 1103515245 + 12345) % (1 << 31)
            step = timedelta(seconds=state % (30 * 3600))
            if t + step > datetime(9999, 12, 31, 23, 59, 59) - timedelta(days=1):
                break
            t += step
    return times


def label(t, group):
    if group == "year":
        return "%04d" % t.year
    if group == "month":
        return "%s %04d" % (MONTHS[t.month - 1], t.year)
    return "%s, %d %s %04d" % (DAYS[t.weekday()], t.day, MONTHS[t.month - 1], t.year)


def key(t, group):
    return {"year": "%04d" % t.year, "month": "%04d-%02d" % (t.year, t.month),
            "day": "%04d-%02d-%02d" % (t.year, t.month, t.day)}[group]


def main():
    times = sweep()
    for t in times:
        print("P\t" + t.strftime("%Y-%m-%dT%H:%M:%S") if t.year >= 1000 else
              "P\t%04d-%02d-%02dT%02d:%02d:%02d" % (t.year, t.month, t.day, t.hour, t.minute, t.second))
    order = sorted(range(len(times)), key=lambda i: (-(times[i] - datetime(1, 1, 1)).total_seconds(), i))
    print("O\t" + " ".join(str(i + 1) for i in order))

    years = {}
    for t in times:
        y = years.setdefault(key(t, "year"), ({}, {}))
        y[0][key(t, "month")] = y[0].get(key(t, "month"), 0) + 1
        y[1][key(t, "day")] = y[1].get(key(t, "day"), 0) + 1
    for year in sorted(years, reverse=True):
        months, days = years[year]
        print("\t".join(["G", year, str(sum(months.values())),
                         ",".join("%s=%d" % (k, months[k]) for k in sorted(months, reverse=True)),
                         ",".join("%s=%d" % (k, days[k]) for k in sorted(days, reverse=True))]))

    for group in ["day", "month", "year"]:
        runs = []
        for index, i in enumerate(order):
            k = key(times[i], group)
            if runs and runs[-1][0] == k:
                runs[-1][3] += 1
            else:
                runs.append([k, label(times[i], group), index, 1])
        for k, l, s, n in runs:
            print("\t".join(["R", group, k, l, str(s), str(n)]))


main()
