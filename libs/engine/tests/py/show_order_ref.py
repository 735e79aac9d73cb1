# The order of a shuffled slideshow, worked out on its own: SplitMix64 draws, Fisher-Yates from
# the last element down, the first photo kept in front, and each new lap shuffled whole from a
# state mixed with the lap number. Prints the first two laps as "a,b,c ... | d,e,f ...".
import sys

MASK = (1 << 64) - 1


def draws(state):
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def shuffle(items, state):
    gen = draws(state)
    for i in range(len(items) - 1, 0, -1):
        j = next(gen) % (i + 1)
        items[i], items[j] = items[j], items[i]


def laps(n, first, seed):
    rest = [i for i in range(n) if i != first]
    if len(rest) >= 2:
        shuffle(rest, seed)
    one = [first] + rest
    two = list(range(n))
    shuffle(two, ((1 * 0xA0761D6478BD642F) & MASK) ^ seed)
    if two[0] == one[-1]:
        two[0], two[1] = two[1], two[0]
    return one, two


n, first, seed = (int(a) for a in sys.argv[1:4])
one, two = laps(n, first, seed)
print(",".join(map(str, one)) + " | " + ",".join(map(str, two)))
