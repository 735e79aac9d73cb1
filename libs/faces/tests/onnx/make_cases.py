"""Writes the hand-made model files and their manifest (manifest.jsonl) into OUTDIR.

Usage: make_cases.py OUTDIR."""

import sys

from cases import Rows
from graph_cases import graph_cases
from reader_cases import reader_cases


def main(out):
    rows = Rows(out)
    reader_cases(rows)
    graph_cases(rows)
    rows.save()
    print(len(rows.rows), "rows")


if __name__ == "__main__":
    main(sys.argv[1])
