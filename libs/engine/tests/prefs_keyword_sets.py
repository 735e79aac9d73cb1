"""Reads prefs.json with Python's own reader and prints each keyword set as
"name: slot|slot|..." in stored order, then the current set and the recent keywords."""
import json
import sys

with open(sys.argv[1], "rb") as f:
    doc = json.loads(f.read().decode("utf-8"))
for s in doc["keywordSets"]:
    print("%s: %s" % (s["name"], "|".join(s["keywords"])))
print("current: %s" % doc["keywordSet"])
print("recent: %s" % "|".join(doc["recentKeywords"]))
