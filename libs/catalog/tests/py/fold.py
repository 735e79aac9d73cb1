"""Reference text folding: NFC, then full lower-casing, as Python's str does it.

usage: fold.py HEX...   each argument is the UTF-8 of one text in hex;
prints, one line each, the hex UTF-8 of unicodedata.normalize('NFC', s).lower().
"""
import sys
import unicodedata

for arg in sys.argv[1:]:
    s = bytes.fromhex(arg).decode("utf-8")
    print(unicodedata.normalize("NFC", s).lower().encode("utf-8").hex())
