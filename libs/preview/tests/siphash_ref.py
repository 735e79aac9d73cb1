"""SipHash-c-d with 64- or 128-bit output, written from the published definition (Aumasson and
Bernstein, "SipHash: a fast short-input PRF", and the reference C code's 128-bit mode).

Usage: siphash_ref.py K0 K1 INPUTS -- K0 and K1 are the key words in hexadecimal; INPUTS holds
one message a line in hexadecimal. Prints SipHash-1-3-128 of each message as the 32-digit value
(first output word + second word * 2**64), most significant digit first. Checks itself first on
the published SipHash-2-4 vectors and fails when they do not match.
"""
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, out_bits, k0, k1, message):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    if out_bits == 128:
        v[1] ^= 0xEE
    n = len(message)
    words = [int.from_bytes(message[i:i + 8], "little") for i in range(0, n - n % 8, 8)]
    last = int.from_bytes(message[n - n % 8:], "little") | ((n & 0xFF) << 56)
    for m in words + [last]:
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xEE if out_bits == 128 else 0xFF
    for _ in range(d):
        v = sipround(v)
    first = v[0] ^ v[1] ^ v[2] ^ v[3]
    if out_bits == 64:
        return first
    v[1] ^= 0xDD
    for _ in range(d):
        v = sipround(v)
    second = v[0] ^ v[1] ^ v[2] ^ v[3]
    return first | (second << 64)


def self_check():
    # The reference key 00 01 .. 0f and messages 00 01 .. (n - 1); vectors as output bytes.
    k0 = int.from_bytes(bytes(range(8)), "little")
    k1 = int.from_bytes(bytes(range(8, 16)), "little")
    published_64 = ["310e0edd47db6f72", "fd67dc93c539f874", "5a4fa9d909806c0d", "2d7efbd796666785",
                    "b7877127e09427cf", "8da699cd64557618", "cee3fe586e46c9cb", "37d1018bf50002ab",
                    "6224939a79f5f593", "b0e4a90bdf82009e"]
    published_128 = ["a3817f04ba25a8e66df67214c7550293", "da87c1d86b99af44347659119b22fc45",
                     "8177228da4a45dc7fca38bdef60affe4", "9c70b60c5267a94e5f33b6b02985ed51"]
    for n, want in enumerate(published_64):
        got = siphash(2, 4, 64, k0, k1, bytes(range(n))).to_bytes(8, "little").hex()
        if got != want:
            sys.exit(f"SipHash-2-4-64 of {n} bytes: {got}, published {want}")
    for n, want in enumerate(published_128):
        got = siphash(2, 4, 128, k0, k1, bytes(range(n))).to_bytes(16, "little").hex()
        if got != want:
            sys.exit(f"SipHash-2-4-128 of {n} bytes: {got}, published {want}")


def main():
    self_check()
    k0, k1 = int(sys.argv[1], 16), int(sys.argv[2], 16)
    with open(sys.argv[3]) as inputs:
        for line in inputs:
            message = bytes.fromhex(line.strip())
            print(f"{siphash(1, 3, 128, k0, k1, message):032x}")


if __name__ == "__main__":
    main()
