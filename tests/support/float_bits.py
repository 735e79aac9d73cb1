# float_bits.py TEXT...: for each number text, Python's float() of it as the bits of the
# double and of the nearest float ("-" where it is beyond the floats), one line each.
import struct
import sys

for text in sys.argv[1:]:
    value = float(text)
    double = struct.unpack("<Q", struct.pack("<d", value))[0]
    try:
        single = str(struct.unpack("<I", struct.pack("<f", value))[0])
    except OverflowError:
        single = "-"
    print(double, single)
