# For every month of the years 1 to 9999: year, month, the weekday of its first day (Monday 0)
# and its number of days, as Python's calendar gives them.
import calendar
import sys

out = []
for year in range(1, 10000):
    for month in range(1, 13):
        first, days = calendar.monthrange(year, month)
        out.append("%d %d %d %d" % (year, month, first, days))
sys.stdout.write("\n".join(out) + "\n")
