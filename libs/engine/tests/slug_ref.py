#!/usr/bin/python3
"""Random texts and their id fragments, by the rule written out here on its own: ASCII
capitals lowered, ASCII small letters and digits kept, every other character a separator
that adds one "-" after something and never a second in a row, trailing "-" removed,
"preset" when nothing is left. Prints a JSON array of [text, fragment] pairs."""

import json
import random
import sys


def fragment(text):
    out = []
    for ch in text:
        if "A" <= ch <= "Z":
            out.append(ch.lower())
        elif "a" <= ch <= "z" or "0" <= ch <= "9":
            out.append(ch)
        elif out and out[-1] != "-":
            out.append("-")
    return "".join(out).rstrip("-") or "preset"


# Where the characters come from, with how often: ASCII (letters, digits, punctuation,
# blanks), accented Latin, other scripts, marks, emoji and odd blanks.
RANGES = [
    (40, 0x20, 0x7E),
    (8, 0x09, 0x0D),
    (10, 0xC0, 0x17F),
    (6, 0x370, 0x3FF),
    (6, 0x400, 0x4FF),
    (6, 0x4E00, 0x9FFF),
    (4, 0x300, 0x36F),
    (4, 0x1F300, 0x1F6FF),
    (4, 0x2000, 0x206F),
    (2, 0xFF01, 0xFF5E),
    (2, 0x10000, 0x10FFFF),
]


def random_char(rng):
    weights = [r[0] for r in RANGES]
    _, lo, hi = rng.choices(RANGES, weights)[0]
    while True:
        c = rng.randint(lo, hi)
        if not 0xD800 <= c <= 0xDFFF:
            return chr(c)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(8128)
    pairs = []
    for _ in range(count):
        text = "".join(random_char(rng) for _ in range(rng.randint(0, 24)))
        pairs.append([text, fragment(text)])
    json.dump(pairs, sys.stdout, ensure_ascii=True)


main()
