"""Random look names and how Python normalises them: ' '.join(s.split()).lower().

  texts SEED COUNT   prints JSON [[text, normalised], ...]; the texts mix Latin, Greek (with
                     final sigma), Cyrillic, Armenian, Turkish dotted I, German sharp s, CJK
                     and every Unicode space
"""
import json
import random
import sys

LETTERS = list("AbCdEzÄÖÜßẞİıΣσςΑΒΓΔΩабвгДЖЯԱԲԳաբգ日本語漢字ǅǈﬃ0123456789&-_.")
SPACES = ["\t", "\n", "\x0b", "\x0c", "\r", " ", "\x85", "\xa0", "\u1680"] + [chr(c) for c in range(0x2000, 0x200B)] + [
    "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"]


def main():
    rng = random.Random(int(sys.argv[2]))
    out = []
    for _ in range(int(sys.argv[3])):
        parts = []
        for _ in range(rng.randint(0, 8)):
            if rng.random() < 0.4:
                parts.append("".join(rng.choice(SPACES) for _ in range(rng.randint(1, 3))))
            else:
                parts.append("".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 6))))
        text = "".join(parts)
        out.append([text, " ".join(text.split()).lower()])
    print(json.dumps(out))


main()
