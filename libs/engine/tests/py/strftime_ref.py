#!/usr/bin/env python3
"""Date-time texts formatted by time.strftime: arguments in pairs (YYYY-MM-DDTHH:MM:SS, format),
one output line per pair."""
import sys
import time

args = sys.argv[1:]
for text, form in zip(args[0::2], args[1::2]):
    print(time.strftime(form, time.strptime(text, "%Y-%m-%dT%H:%M:%S")))
