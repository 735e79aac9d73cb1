/*
 * Pins the content hash with fixed hex results, the exact bytes each feeding operation
 * contributes, indifference to where the input is cut, the text form, and agreement with a
 * separate Python implementation. Chained Hasher128 calls end in finish, and hash_bytes is the
 * one-call route to the same Hash128. The random inputs come from fixed seeds, so a failure
 * repeats with the same data.
 */
#include "zorva/preview/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"

namespace zorva::preview::hash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that numbers and characters can be mixed in one list; the cast keeps the low eight
// bits of each.
Bytes bytes(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// File names on disk come from these texts: they never change.
TEST(ContentHash, Goldens) {
    EXPECT_EQ(hash_bytes(Bytes{}).to_hex(), "d59049eb847dc015a90c82f768a2d294");
    EXPECT_EQ(Hasher128().str("abc").finish().to_hex(), "0f07ff9c4e143e327b8e38508029575c");
}

TEST(ContentHash, FeedingOperationsAndTheirBytes) {
    // The empty text still feeds its eight-byte length.
    EXPECT_NE(Hasher128().str("").finish(), Hasher128().finish());
    EXPECT_EQ(Hasher128().str("").finish(), Hasher128().update(Bytes(8, 0)).finish());
    // The length goes in first, as eight bytes with the lowest first: 3 becomes 3, 0, 0, 0, 0, 0,
    // 0, 0, then the text follows.
    EXPECT_EQ(Hasher128().str("abc").finish(), Hasher128().update(bytes({3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'})).finish());
    EXPECT_EQ(Hasher128().u64(1).finish(), Hasher128().update(bytes({1, 0, 0, 0, 0, 0, 0, 0})).finish());
    EXPECT_EQ(Hasher128().u64(0x0807060504030201ULL).finish(), hash_bytes(bytes({1, 2, 3, 4, 5, 6, 7, 8})));
    // update is purely sequential; str frames each text.
    EXPECT_EQ(Hasher128().update(bytes({'a', 'b'})).update(bytes({'c'})).finish(), hash_bytes("abc"));
    // The lengths 2 and 1 are fed along with the letters, so moving a boundary between texts
    // changes the hash.
    EXPECT_NE(Hasher128().str("ab").str("c").finish(), Hasher128().str("abc").finish());
    EXPECT_EQ(hash_bytes(Bytes{}), Hasher128().finish());
}

TEST(ContentHash, SplittingTheInputAnywhereGivesTheSameHash) {
    Bytes m(41);
    // 37 is odd, so these 41 bytes all differ modulo 256 and a lost, repeated or swapped byte
    // changes the input.
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Hash128 whole = hash_bytes(m);
    const std::span<const std::uint8_t> all(m);
    for (std::size_t a = 0; a <= m.size(); ++a) {
        // Starting b at a includes empty pieces at the front, middle and end.
        for (std::size_t b = a; b <= m.size(); ++b) {
            const Hash128 pieces =
                Hasher128().update(all.subspan(0, a)).update(all.subspan(a, b - a)).update(all.subspan(b)).finish();
            ASSERT_EQ(pieces, whole) << "cuts at " << a << " and " << b;
        }
    }
}

TEST(ContentHash, TextFormRoundTripsAndKeepsLeadingZeros) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) {
        // The second word supplies the leading digits, so shifting it by up to 63 bits produces
        // texts that begin with zeros.
        const Hash128 h{{random(), random() >> (i % 64)}};
        const std::string text = h.to_hex();
        ASSERT_EQ(text.size(), 32u);
        EXPECT_EQ(Hash128::parse(text), h) << text;
    }
    EXPECT_EQ((Hash128{{5, 0}}.to_hex()), "00000000000000000000000000000005");
}

// 1,000 random inputs against SipHash-1-3-128 written in Python from the published definition
// (which first checks itself on the published SipHash-2-4 vectors).
TEST(ContentHash, AgreesWithAnIndependentSipHash) {
    zorva_test::TempDir dir;
    std::mt19937_64 random(20240611);
    std::vector<Bytes> inputs;
    std::ofstream list(dir / "inputs.txt");
    for (int i = 0; i < 1000; ++i) {
        // Lengths run from 0 to 23 for the first hundred inputs, then up to 299; an empty input
        // still writes its own blank line.
        Bytes m(random() % (i < 100 ? 24 : 300));
        for (auto& b : m) b = static_cast<std::uint8_t>(random());
        static constexpr char DIGITS[] = "0123456789abcdef";
        for (std::uint8_t b : m) list << DIGITS[b >> 4] << DIGITS[b & 15];
        list << '\n';
        inputs.push_back(std::move(m));
    }
    // Closing flushes the buffered lines before the Python process reads the file.
    list.close();
    std::ostringstream args;
    args << std::hex << base::ZORVA_SIP_KEY.k0 << ' ' << base::ZORVA_SIP_KEY.k1 << " '" << (dir / "inputs.txt").string()
         << "'";
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/siphash_ref.py", args.str(), out));
    std::istringstream lines(out);
    std::string expected;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, expected)) << "the reference gave " << i << " lines";
        ASSERT_EQ(hash_bytes(inputs[i]).to_hex(), expected) << "input " << i;
        // The same bytes fed in two pieces.
        const std::span<const std::uint8_t> all(inputs[i]);
        // A third of the length often falls inside an eight-byte block: 20 bytes split as 6 and
        // 14. Below 3 bytes the first piece is empty.
        const std::size_t cut = all.size() / 3;
        ASSERT_EQ(Hasher128().update(all.first(cut)).update(all.subspan(cut)).finish().to_hex(), expected);
    }
}

}  // namespace
}  // namespace zorva::preview::hash
