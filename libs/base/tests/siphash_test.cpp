/*
 * Pins the SipHash functions to fixed outputs, then checks that the streaming hashers and the
 * 128-bit hash value agree with them. Messages come from one helper and go in whole for the
 * reference tables, or in pieces for the hashers, whose result must equal that of a single call.
 * The last tests fix the text form of the value, its parser, its order and its use in a set. Two
 * byte orders meet here: reference outputs are compared lowest byte first, while the hash value
 * prints its highest digit first.
 */
#include "zorva/base/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace zorva::base {
namespace {

// The published reference key 00 01 .. 0f and messages 00 01 .. (n - 1).
constexpr SipKey REFERENCE_KEY{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

// The bytes count up from 0. The longest message here has 63 of them, so the cast to a byte loses
// nothing.
std::vector<std::uint8_t> message(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i);
    return m;
}

// Prints the lowest byte first, the order in which the reference lists its output bytes:
// 0x726fdb47dd0e0e31 becomes "310e0edd47db6f72". Printing the word as a number would reverse the
// pairs.
std::string hex_le(std::uint64_t w) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        // Two digits and the terminating zero that snprintf writes.
        char b[3];
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((w >> (8 * i)) & 0xff));
        s += b;
    }
    return s;
}

// SipHash-2-4 with 64-bit output, message lengths 0 to 63, as output bytes.
const char* const SIP24_64[64] = {
    "310e0edd47db6f72", "fd67dc93c539f874", "5a4fa9d909806c0d", "2d7efbd796666785",
    "b7877127e09427cf", "8da699cd64557618", "cee3fe586e46c9cb", "37d1018bf50002ab",
    "6224939a79f5f593", "b0e4a90bdf82009e", "f3b9dd94c5bb5d7a", "a7ad6b22462fb3f4",
    "fbe50e86bc8f1e75", "903d84c02756ea14", "eef27a8e90ca23f7", "e545be4961ca29a1",
    "db9bc2577fcc2a3f", "9447be2cf5e99a69", "9cd38d96f0b3c14b", "bd6179a71dc96dbb",
    "98eea21af25cd6be", "c7673b2eb0cbf2d0", "883ea3e395675393", "c8ce5ccd8c030ca8",
    "94af49f6c650adb8", "eab8858ade92e1bc", "f315bb5bb835d817", "adcf6b0763612e2f",
    "a5c91da7acaa4dde", "716595876650a2a6", "28ef495c53a387ad", "42c341d8fa92d832",
    "ce7cf2722f512771", "e37859f94623f3a7", "381205bb1ab0e012", "ae97a10fd434e015",
    "b4a31508beff4d31", "81396229f0907902", "4d0cf49ee5d4dcca", "5c73336a76d8bf9a",
    "d0a704536ba93e0e", "925958fcd6420cad", "a915c29bc8067318", "952b79f3bc0aa6d4",
    "f21df2e41d4535f9", "87577519048f53a9", "10a56cf5dfcd9adb", "eb75095ccd986cd0",
    "51a9cb9ecba312e6", "96afadfc2ce666c7", "72fe52975a4364ee", "5a1645b276d592a1",
    "b274cb8ebf87870a", "6f9bb4203de7b381", "eaecb2a30b22a87f", "9924a43cc1315724",
    "bd838d3aafbf8db7", "0b1a2a3265d51aea", "135079a3231ce660", "932b2846e4d70666",
    "e1915f5cb1eca46c", "f325965ca16d629f", "575ff28e60381be5", "724506eb4c328a95",
};

TEST(SipHash, ReferenceVectors24Output64) {
    // The row number is the message length. Lengths 0 to 63 pair zero to seven whole 8-byte words
    // with each possible remainder of 0 to 7 bytes.
    for (std::size_t n = 0; n < 64; ++n) {
        EXPECT_EQ(hex_le(siphash64<2, 4>(REFERENCE_KEY, message(n))), SIP24_64[n]) << "length " << n;
    }
}

TEST(SipHash, ReferenceVectors24Output128) {
    const char* const expected[] = {
        "a3817f04ba25a8e66df67214c7550293",
        "da87c1d86b99af44347659119b22fc45",
        "8177228da4a45dc7fca38bdef60affe4",
        "9c70b60c5267a94e5f33b6b02985ed51",
    };
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        const auto h = siphash128<2, 4>(REFERENCE_KEY, message(n));
        // The first output word supplies the first eight bytes of the text, and each word is
        // printed lowest byte first on its own.
        EXPECT_EQ(hex_le(h[0]) + hex_le(h[1]), expected[n]) << "length " << n;
    }
}

// SipHash-1-3 with a zero key and 64-bit output, as another implementation computes it:
// the fewer rounds go through the same code as the reference ones.
TEST(SipHash, Rounds13Output64) {
    const struct {
        std::size_t length;
        std::uint64_t value;
    } cases[] = {{0, 0xd1fba762150c532cULL}, {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},
                 {8, 0xead411e67ebe2eeaULL}, {15, 0xf30eb725bb91c9eaULL}, {63, 0x385d3e39e5f37359ULL}};
    // The inner parentheses keep the comma in <1, 3> from splitting the macro's arguments.
    for (const auto& c : cases) EXPECT_EQ((siphash64<1, 3>(SipKey{}, message(c.length))), c.value) << c.length;
}

TEST(SipHash, WritesInPiecesEqualOneWrite) {
    const auto m = message(37);
    // Cuts at 0 and 37 make one of the writes empty; 1, 7 and 9 split a word between the two
    // writes; 8 and 16 fall on a word's edge; 36 leaves a single byte for the second.
    for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 16u, 36u, 37u}) {
        Hash128Hasher h(ZORVA_SIP_KEY);
        h.write(std::span(m).first(cut));
        h.write(std::span(m).subspan(cut));
        EXPECT_EQ(Hash128{h.finish()}, hash_bytes(m)) << "cut at " << cut;
    }
    // Three pieces, the middle one starting inside a word and running over whole ones.
    const auto long_message = message(63);
    // With cuts at 3 and 20, the middle piece brings the 5 bytes that complete the first word,
    // then the whole word at 8 to 15, then 4 bytes of the next. Cuts at 5 and 6 make it one byte
    // inside a word, and 0 and 63 leave both outer pieces empty.
    for (const auto& [a, b] : {std::pair<std::size_t, std::size_t>{3, 20}, {8, 24}, {5, 6}, {0, 63}}) {
        Hash128Hasher h(ZORVA_SIP_KEY);
        h.write(std::span(long_message).first(a));
        h.write(std::span(long_message).subspan(a, b - a));
        h.write(std::span(long_message).subspan(b));
        EXPECT_EQ(Hash128{h.finish()}, hash_bytes(long_message)) << "cuts at " << a << " and " << b;
    }
    SipHasher<1, 3, 64> with_length(ZORVA_SIP_KEY);
    // The number counts as its eight bytes, lowest first: 00 01 .. 07, which is message(8).
    with_length.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(with_length.finish()[0], (siphash64<1, 3>(ZORVA_SIP_KEY, message(8))));
}

// Files on disk are named by this text: it never changes. It is the value (first output word
// plus the second times 2^64) printed most significant digit first.
TEST(Hash128, GoldenTextOfEmptyInput) {
    EXPECT_EQ(hash_bytes("").to_hex(), "d59049eb847dc015a90c82f768a2d294");
    // Text and raw bytes hash alike: only the three characters count, with no terminating zero or
    // type mark added.
    EXPECT_EQ(hash_bytes(std::string_view("abc")), hash_bytes(std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_NE(hash_bytes("abc"), hash_bytes("abd"));
}

// The words are stored low first but printed high first, and leading zeros are kept. A low word of
// 0xabc with a high word of 0 therefore gives 29 zeros and then "abc".
TEST(Hash128, TextFormIsTheValueInThirtyTwoDigits) {
    const struct {
        const char* name;
        Hash128 value;
        const char* text;
    } cases[] = {
        {"zero", Hash128{{0, 0}}, "00000000000000000000000000000000"},
        {"low_word_only", Hash128{{0xabcULL, 0}}, "00000000000000000000000000000abc"},
        {"below_two_to_124", Hash128{{0x0123456789abcdefULL, 0x0fedcba987654321ULL}},
         "0fedcba9876543210123456789abcdef"},
        {"all_ones", Hash128{{~0ULL, ~0ULL}}, "ffffffffffffffffffffffffffffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.to_hex(), c.text);
        EXPECT_EQ(Hash128::parse(c.text), c.value);
    }
    // Upper-case digits are accepted, though to_hex writes lower case, so parsing and printing
    // again may change the text but not the value.
    EXPECT_EQ(Hash128::parse("0FEDCBA9876543210123456789ABCDEF"), cases[2].value);
}

TEST(Hash128, ParseRefusesAnythingButThirtyTwoHexDigits) {
    const std::string good = "d59049eb847dc015a90c82f768a2d294";
    // Apart from the first three, each text is still 32 characters long, so it has to be refused
    // for a character and not for its length. The sign and the prefix are forms that common number
    // parsers would let through.
    const std::map<std::string, std::string> bad = {
        {"empty", ""},
        {"thirty_one", good.substr(1)},
        {"thirty_three", good + "0"},
        {"space", " " + good.substr(1)},
        {"letter_g", "g" + good.substr(1)},
        {"sign", "+" + good.substr(1)},
        {"prefix", "0x" + good.substr(2)},
        {"nul", std::string(1, '\0') + good.substr(1)},
        {"high_byte", "\xe9" + good.substr(1)},
    };
    // The bad texts are built from this one, so their refusal means something only if it parses.
    ASSERT_TRUE(Hash128::parse(good));
    for (const auto& [name, text] : bad) EXPECT_FALSE(Hash128::parse(text)) << name;
}

TEST(Hash128, OrdersAndHashesByValue) {
    // Neighbouring values, 2^64 - 1 and 2^64. Comparing the words in stored order would put them
    // the wrong way round, since the low word of small is the larger.
    const Hash128 small{{~0ULL, 0}}, large{{0, 1}};
    EXPECT_LT(small, large);  // the second word is the high one
    // Because the text has a fixed width and starts with the highest digit, sorting by text gives
    // the same order as sorting by value.
    EXPECT_LT(small.to_hex(), large.to_hex());
    // small is inserted twice and kept once, which needs equal values to have equal hashes.
    std::unordered_set<Hash128> set{small, large, small};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(Hash128{{0, 1}}));
}

}  // namespace
}  // namespace zorva::base
