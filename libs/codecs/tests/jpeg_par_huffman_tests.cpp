#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::jpeg_par {
namespace {

constexpr std::uint64_t MAX64 = std::numeric_limits<std::uint64_t>::max();

struct Code {
    std::uint8_t symbol;
    std::uint32_t code;
    std::uint32_t length;
};

// The codes of a table in the order HUFFVAL gives them.
std::vector<Code> codes_of(const HuffSpec& spec) {
    const Huff h = Huff::build(spec);
    std::vector<Code> out;
    for (const std::uint8_t s : spec.huffval) out.push_back({s, h.code[s], h.length[s]});
    return out;
}

// What every table must be: codes of 1 to 16 bits, canonical (each the previous plus one,
// shifted left to its length), none all ones, and together a complete prefix code but for the
// one all-ones code of the longest length; every counted symbol has one.
void expect_well_formed(const Stats& counts, const HuffSpec& spec, const std::string& what) {
    SCOPED_TRACE(what);
    std::size_t listed = 0;
    for (const auto b : spec.bits) listed += b;
    ASSERT_EQ(listed, spec.huffval.size());
    const auto codes = codes_of(spec);
    std::uint32_t longest = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const Code& c = codes[k];
        ASSERT_GE(c.length, 1u);
        ASSERT_LE(c.length, 16u);
        EXPECT_NE(c.code, (1u << c.length) - 1) << "symbol " << int(c.symbol) << " has an all-ones code";
        if (k == 0) {
            EXPECT_EQ(c.code, 0u);
        } else {
            ASSERT_GE(c.length, codes[k - 1].length);
            EXPECT_EQ(c.code, (codes[k - 1].code + 1) << (c.length - codes[k - 1].length)) << "not canonical at " << k;
        }
        longest = std::max(longest, c.length);
    }
    // Kraft sum in units of 2^-longest: complete but for one code.
    std::uint64_t kraft = 0;
    for (const Code& c : codes) kraft += std::uint64_t{1} << (longest - c.length);
    EXPECT_EQ(kraft, (std::uint64_t{1} << longest) - 1);
    std::vector<bool> seen(256);
    for (const Code& c : codes) {
        EXPECT_FALSE(seen[c.symbol]) << "symbol " << int(c.symbol) << " listed twice";
        seen[c.symbol] = true;
    }
    for (std::size_t s = 0; s < 256; ++s) {
        if (counts[s] != 0) EXPECT_TRUE(seen[s]) << "symbol " << s << " counted but without a code";
    }
}

// The cost of a Huffman code built by a textbook priority queue over the counted symbols and
// one extra entry of count 1: any optimal code costs the same.
long double textbook_cost(const Stats& counts) {
    std::priority_queue<long double, std::vector<long double>, std::greater<>> q;
    for (const auto c : counts) {
        if (c != 0) q.push(static_cast<long double>(c));
    }
    q.push(1);
    long double cost = 0;
    while (q.size() > 1) {
        const long double a = q.top();
        q.pop();
        const long double b = q.top();
        q.pop();
        cost += a + b;
        q.push(a + b);
    }
    return cost;
}

// Ours, the held-back entry counted once at the longest length.
long double our_cost(const Stats& counts, const HuffSpec& spec) {
    long double cost = 0;
    std::uint32_t longest = 0;
    for (const Code& c : codes_of(spec)) {
        cost += static_cast<long double>(counts[c.symbol]) * c.length;
        longest = std::max(longest, c.length);
    }
    return cost + longest;
}

TEST(JpegHuffman, SmallTablesGetTheirExactCodes) {
    struct Case {
        const char* name;
        Stats counts;
        std::vector<std::uint8_t> huffval;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> codes;  // code, length by HUFFVAL
    };
    Stats none{}, single{}, pair{}, huge_single{};
    single[200] = 7;
    pair[3] = 5;
    pair[7] = 5;
    huge_single[9] = MAX64;
    const Case cases[] = {
        {"all_counts_zero", none, {0}, {{0, 1}}},
        {"one_symbol", single, {200}, {{0, 1}}},
        {"one_symbol_counted_max", huge_single, {9}, {{0, 1}}},
        {"two_symbols_equally_often", pair, {3, 7}, {{0b0, 1}, {0b10, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HuffSpec spec = optimal_table(c.counts);
        EXPECT_EQ(spec.huffval, c.huffval);
        const auto codes = codes_of(spec);
        ASSERT_EQ(codes.size(), c.codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            EXPECT_EQ(codes[k].code, c.codes[k].first);
            EXPECT_EQ(codes[k].length, c.codes[k].second);
        }
        expect_well_formed(c.counts, spec, c.name);
    }
    const HuffSpec none_spec = optimal_table(none);
    EXPECT_EQ(none_spec.bits, (std::array<std::uint8_t, 16>{1}));
}

TEST(JpegHuffman, LongCodesAreLimitedToSixteenBits) {
    // Fibonacci counts over 30 symbols make codes of up to 29 bits before limiting.
    Stats fib{};
    std::uint64_t a = 1, b = 1;
    for (std::size_t s = 0; s < 30; ++s) {
        fib[s] = a;
        const std::uint64_t next = a + b;
        a = b;
        b = next;
    }
    // Fibonacci over all 256 symbols saturates past 2^64 at once.
    Stats fib_all{};
    a = 1, b = 1;
    for (std::size_t s = 0; s < 256; ++s) {
        fib_all[s] = a;
        const std::uint64_t next = b > MAX64 - a ? MAX64 : a + b;
        a = b;
        b = next;
    }
    // Powers of two: the most skewed counts the type holds.
    Stats powers{};
    for (std::size_t s = 0; s < 64; ++s) powers[s] = std::uint64_t{1} << s;
    Stats maxed{};
    maxed.fill(MAX64);
    maxed[5] = 1;
    for (const auto& [name, counts] : {std::pair{"fibonacci_30", fib}, std::pair{"fibonacci_256", fib_all},
                                       std::pair{"powers_of_two", powers}, std::pair{"all_at_max_but_one", maxed}}) {
        const HuffSpec spec = optimal_table(counts);
        expect_well_formed(counts, spec, name);
    }
}

TEST(JpegHuffman, RandomCountsGiveOptimalCanonicalTables) {
    std::mt19937_64 rng(58);
    for (int round = 0; round < 200; ++round) {
        Stats counts{};
        const int kind = round % 4;
        for (std::size_t s = 0; s < 256; ++s) {
            switch (kind) {
            case 0:  // every symbol
                counts[s] = 1 + rng() % 100000;
                break;
            case 1:  // sparse
                counts[s] = rng() % 5 == 0 ? rng() % 1000 : 0;
                break;
            case 2:  // skewed like image statistics: a few common symbols, a long tail
                counts[s] = static_cast<std::uint64_t>(1e7 / ((s + 1) * (s + 1))) * (rng() % 3);
                break;
            default:  // many equal counts: ties everywhere
                counts[s] = 1 + rng() % 3;
                break;
            }
        }
        const HuffSpec spec = optimal_table(counts);
        expect_well_formed(counts, spec, "round " + std::to_string(round));
        std::uint32_t longest = 0;
        for (const auto& c : codes_of(spec)) longest = std::max(longest, c.length);
        // Where nothing was cut to 16 bits the code is a true optimum.
        if (longest < 16) {
            EXPECT_EQ(our_cost(counts, spec), textbook_cost(counts)) << "round " << round;
        }
    }
}

TEST(JpegHuffman, DhtSegmentBytes) {
    Stats counts{};
    counts[3] = 5;
    counts[7] = 5;
    Bytes out = {0xAA};
    dht(out, 0x11, optimal_table(counts));
    const Bytes want = {0xAA, 0xFF, 0xC4, 0x00, 0x15, 0x11, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 7};
    EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace zorva::codecs::jpeg_par
