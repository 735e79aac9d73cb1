"""The seed of a new shuffle, with Python's integers.

  shuffle_seed_ref.py CLOCK OLD_SEED [OLD_SEED ...]

For each old seed prints the new one: the SplitMix64 output function (after its increment)
folded over the bytes of the clock text, xor that function of the old seed plus one, kept to
53 bits.
"""
import sys

MASK = (1 << 64) - 1


def mix(x):
    z = (x + 0x9E3779B97F4A7C15) & MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def next_seed(clock, old):
    g = 0
    for b in clock.encode("utf-8"):
        g = mix(g ^ b)
    return (g ^ mix((old + 1) & MASK)) & ((1 << 53) - 1)


clock = sys.argv[1]
print(" ".join(str(next_seed(clock, int(old))) for old in sys.argv[2:]))
