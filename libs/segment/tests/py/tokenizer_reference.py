# A small byte-level BPE, trained here on a short corpus, written as "vocab.json" and
# "merges.txt" (a "#version" line, a line without a space, a blank line, a repeated pair,
# CRLF endings), and the ids and masks of generated phrases as this script's plain
# transcription of the tokenizer's rules encodes them.
#
# Output folder (argument 1): vocab.json, merges.txt, phrases.bin (per phrase: uint32 byte
# count, UTF-8 bytes), encoded.bin (per phrase: 32 uint32 ids, 32 mask bytes).
import json
import random
import struct
import sys
import unicodedata

import regex

START, END, CONTEXT = 49406, 49407, 32

WHITE = regex.compile(r"\p{White_Space}+")
WORD = regex.compile(
    r"'(?:re|ve|ll)|'[dmst]|\p{Alphabetic}+|[\p{Nd}\p{Nl}\p{No}]"
    r"|[^\p{White_Space}\p{Alphabetic}\p{Nd}\p{Nl}\p{No}]+")


def byte_table():
    same = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    table, nxt = {}, 0x100
    for b in range(256):
        if b in same:
            table[b] = chr(b)
        else:
            table[b] = chr(nxt)
            nxt += 1
    return table


BYTES = byte_table()


def words(text):
    text = " ".join(p for p in WHITE.split(text) if p).lower()
    return WORD.findall(text)


def symbols(word):
    s = [BYTES[b] for b in word.encode("utf-8")]
    s[-1] += "</w>"
    return s


def bpe(word, ranks):
    s = symbols(word)
    while len(s) >= 2:
        pairs = [(ranks[p], p) for p in zip(s, s[1:]) if p in ranks]
        if not pairs:
            break
        left, right = min(pairs)[1]
        out, i = [], 0
        while i < len(s):
            if i + 1 < len(s) and s[i] == left and s[i + 1] == right:
                out.append(left + right)
                i += 2
            else:
                out.append(s[i])
                i += 1
        s = out
    return s


def encode(text, vocab, ranks):
    ids = [START]
    for w in words(text):
        ids += [vocab.get(sym, END) for sym in bpe(w, ranks)]
    ids = ids[:31] + [END]
    n = len(ids)
    ids += [END] * (CONTEXT - n)
    return ids, [k < n for k in range(CONTEXT)]


CORPUS = """the red car parked by the old stone wall, a dog on the grass and the sky over water;
they're walking the dog near the river. don't touch the yellow flowers! o'clock tower,
people, trees, mountains, boats, clouds and the sun. ο ουρανός και η θάλασσα, το σπίτι.
café crème, élève, garçon, über straße, niño mañana. 花 山 水 犬 猫 the the the""".split()


def train(merges_wanted):
    counts = {}
    for w in CORPUS:
        for piece in words(w):
            key = tuple(symbols(piece))
            counts[key] = counts.get(key, 0) + 1
    merges = []
    for _ in range(merges_wanted):
        pairs = {}
        for word, c in counts.items():
            for p in zip(word, word[1:]):
                pairs[p] = pairs.get(p, 0) + c
        if not pairs:
            break
        best = max(sorted(pairs), key=lambda p: pairs[p])
        merges.append(best)
        merged = {}
        for word, c in counts.items():
            out, i = [], 0
            while i < len(word):
                if i + 1 < len(word) and (word[i], word[i + 1]) == best:
                    out.append(word[i] + word[i + 1])
                    i += 2
                else:
                    out.append(word[i])
                    i += 1
            merged[tuple(out)] = merged.get(tuple(out), 0) + c
        counts = merged
    return merges


def assigned(lo, hi):
    return [chr(c) for c in range(lo, hi + 1) if unicodedata.category(chr(c)) != "Cn"]


SPACES = [chr(c) for c in range(0x3001) if WHITE.fullmatch(chr(c))]
POOLS = {
    "ascii": [chr(c) for c in range(0x21, 0x7F)],
    "latin": assigned(0xC0, 0x24F),
    "greek": assigned(0x370, 0x3FF) + ["Σ", "ς", "σ"],
    "cjk": assigned(0x4E00, 0x4E80) + assigned(0x3040, 0x30FF),
    "marks": assigned(0x300, 0x36F),
    "digits": list("0123456789") + assigned(0x660, 0x669) + list("²³¹¼½¾ⅠⅫⅰ①"),
    "special": list("'İẞΣ") + ["'re", "'ve", "'ll", "'d", "'m", "'s", "'t", "'S", "'T", "'x"],
}


def phrase(rng):
    parts = []
    for _ in range(rng.choice([1, 2, 3, 5, 8, 12, 40])):
        kind = rng.choice(["corpus", "pool", "pool"])
        if kind == "corpus":
            w = rng.choice(CORPUS)
            parts.append(w.upper() if rng.random() < 0.2 else w)
        else:
            pool = POOLS[rng.choice(list(POOLS))]
            parts.append("".join(rng.choice(pool) for _ in range(rng.randint(1, 5))))
        parts.append("".join(rng.choice(SPACES + [" "] * 8) for _ in range(rng.randint(0, 2))))
    return "".join(parts)


def main():
    out = sys.argv[1]
    merges = train(300)
    vocab = {}
    for i, b in enumerate(sorted(set(BYTES.values()))):
        # a few bare byte symbols are left out, so lookups also miss
        if i % 9 != 4:
            vocab[b] = len(vocab)
        vocab[b + "</w>"] = len(vocab)
    for left, right in merges:
        vocab.setdefault(left + right, len(vocab))
    vocab["<|startoftext|>"] = START
    vocab["<|endoftext|>"] = END
    with open(f"{out}/vocab.json", "w", encoding="utf-8") as f:
        json.dump(vocab, f, ensure_ascii=False)

    lines = ["#version: 0.2"] + [f"{l} {r}" for l, r in merges]
    lines.insert(5, "nospace")
    lines.insert(9, "   ")
    lines.append(lines[3])  # repeated pair: the later rank holds
    with open(f"{out}/merges.txt", "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")

    ranks, rank = {}, 0
    for line in lines:
        if line.startswith("#version") or not line.strip() or " " not in line:
            continue
        left, right = line.split(" ", 1)
        ranks[(left, right)] = rank
        rank += 1

    rng = random.Random(253)
    with open(f"{out}/phrases.bin", "wb") as p, open(f"{out}/encoded.bin", "wb") as e:
        for _ in range(10000):
            text = phrase(rng)
            raw = text.encode("utf-8")
            p.write(struct.pack("<I", len(raw)) + raw)
            ids, mask = encode(text, vocab, ranks)
            e.write(struct.pack("<32I", *ids) + bytes(mask))


main()
