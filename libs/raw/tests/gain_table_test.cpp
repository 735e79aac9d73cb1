// Profile gain table maps: exact-length parsing of both tag versions and all data types,
// the limits, writing back, and the source placement.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "zorva/raw/gain_table.h"

namespace zorva::raw::gaintable {
namespace {

using tiff::ByteOrder;

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float Inff = std::numeric_limits<float>::infinity();

// Builds test input byte by byte in a chosen order. Each call appends and returns the object, so a
// chain of calls reads in the same order as the fields of the tag value.
class Bytes {
public:
    explicit Bytes(ByteOrder o) : big_(o == ByteOrder::Big) {}
    std::vector<std::uint8_t> b;

    Bytes& put(std::uint64_t v, int size) {
        // Big-endian output takes the most significant byte first. For put(0x1234, 2) the shifts
        // are 8 then 0, giving 12 34; little-endian shifts 0 then 8 and gives 34 12.
        for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * (big_ ? size - 1 - i : i))));
        return *this;
    }
    Bytes& u8(std::uint8_t v) { return put(v, 1); }
    Bytes& u16(std::uint16_t v) { return put(v, 2); }
    Bytes& u32(std::uint32_t v) { return put(v, 4); }
    // Floats go out as their raw bit pattern, so NaN, infinity and -0 reach the parser unchanged.
    Bytes& f32(float v) { return put(std::bit_cast<std::uint32_t>(v), 4); }
    Bytes& f64(double v) { return put(std::bit_cast<std::uint64_t>(v), 8); }

private:
    bool big_;
};

// The defaults form a valid one-gain map, so a test sets only the fields it is about. The member
// order matters because the tests use positional initialisers.
struct Header {
    std::uint32_t pv = 1, ph = 1;
    double sv = 0.0, sh = 0.0, ov = 0.0, oh = 0.0;
    std::uint32_t pn = 1;
    std::array<float, 5> weights{0.25f, 0.5f, 0.25f, 0.0f, 0.0f};
};

// The 64 fixed bytes of both versions.
Bytes header(ByteOrder o, const Header& h) {
    Bytes b(o);
    // The write order is the layout under test: two 4-byte counts, four 8-byte doubles, the 4-byte
    // table size and five 4-byte weights, 64 bytes in total.
    b.u32(h.pv).u32(h.ph).f64(h.sv).f64(h.sh).f64(h.ov).f64(h.oh).u32(h.pn);
    for (float w : h.weights) b.f32(w);
    return b;
}

// Adds the 16 bytes that only version 2 has, so gains start at offset 80 instead of 64. The gain
// range matters for integer data only.
Bytes v2_header(ByteOrder o, const Header& h, std::uint32_t type, float gamma, float gmin = 0.0f, float gmax = 1.0f) {
    Bytes b = header(o, h);
    b.u32(type).f32(gamma).f32(gmin).f32(gmax);
    return b;
}

// The first factor is widened so that the product is formed in 64 bits.
std::uint64_t count(const Header& h) { return std::uint64_t{h.pv} * h.ph * h.pn; }

// A version-1 value with float gains 1, 1.5, 2, ...
std::vector<std::uint8_t> v1(ByteOrder o, const Header& h) {
    Bytes b = header(o, h);
    // The pattern repeats every eight gains and uses multiples of one half, which floats hold
    // exactly, so tests can compare with ==. Index 3 gives 2.5, and index 9 wraps to 1 and gives
    // 1.5.
    for (std::uint64_t i = 0; i < count(h); ++i) b.f32(1.0f + 0.5f * static_cast<float>(i % 8));
    return b.b;
}

TEST(GainTable, VersionOneParsesOnlyAtItsExactLength) {
    for (ByteOrder o : {ByteOrder::Little, ByteOrder::Big}) {
        const Header h{2, 3, 0.5, 0.25, 0.1, 0.2, 4, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}};
        auto bytes = v1(o, h);
        ASSERT_EQ(bytes.size(), 64u + 4 * 24);
        const auto m = GainTableMap::parse_in(bytes, o, false);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->points_v, 2u);
        EXPECT_EQ(m->points_h, 3u);
        EXPECT_EQ(m->spacing_v, 0.5);
        EXPECT_EQ(m->spacing_h, 0.25);
        EXPECT_EQ(m->origin_v, 0.1);
        EXPECT_EQ(m->origin_h, 0.2);
        EXPECT_EQ(m->table_points, 4u);
        EXPECT_EQ(m->input_weights, h.weights);
        // Version 1 has no gamma field, so the parser has to supply 1.
        EXPECT_EQ(m->gamma, 1.0f);
        ASSERT_EQ(m->gains.size(), 24u);
        EXPECT_EQ(m->gains[3], 2.5f);
        EXPECT_EQ(m->gains[9], 1.5f);

        bytes.push_back(0);
        EXPECT_FALSE(GainTableMap::parse_in(bytes, o, false));
        // One byte was just added, so dropping two leaves the value one byte short of its exact
        // length.
        bytes.resize(bytes.size() - 2);
        EXPECT_FALSE(GainTableMap::parse_in(bytes, o, false));
        EXPECT_FALSE(GainTableMap::parse_in(std::span(bytes).first(63), o, false));
    }
    // The other byte order reads other counts and fails.
    EXPECT_FALSE(GainTableMap::parse_in(v1(ByteOrder::Big, Header{}), ByteOrder::Little, false));
}

TEST(GainTable, CountLimits) {
    // The payload is built to match the counts, so a refusal here comes from the limits and not
    // from a wrong length.
    const auto ok = [](Header h) { return GainTableMap::parse_in(v1(ByteOrder::Little, h), ByteOrder::Little, false).has_value(); };
    // With a single point in a direction there is no step to take, so zero spacing is accepted.
    EXPECT_TRUE(ok({1, 1, 0.0, 0.0}));
    EXPECT_FALSE(ok({2, 1, 0.0, 0.0}));  // spacing 0 with two points down
    EXPECT_FALSE(ok({1, 2, 0.0, 0.0}));
    EXPECT_TRUE(ok({2, 2, 0.5, 0.5}));
    EXPECT_FALSE(ok({2, 2, -0.5, 0.5}));
    // A single point excuses zero spacing but not a spacing that isn't finite.
    EXPECT_FALSE(ok({1, 1, std::nan(""), 0.0}));
    EXPECT_FALSE(ok({1, 1, 0.0, std::numeric_limits<double>::infinity()}));
    EXPECT_FALSE(ok({17, 241, 0.1, 0.1}));  // 4,097 points
    EXPECT_FALSE(ok({0, 1, 0.1, 0.1}));
    EXPECT_FALSE(ok({1, 1, 0.0, 0.0, 0.0, 0.0, 0}));
    EXPECT_TRUE(ok({64, 64, 0.1, 0.1, 0.0, 0.0, 1024}));  // 4,194,304 gains
    // The total is what goes over: 4,096 points times 1,025 is 4,198,400 gains. A table longer
    // than 1,024 is fine by itself, as the half-float test reads 31,744 entries at one point.
    EXPECT_FALSE(ok({64, 64, 0.1, 0.1, 0.0, 0.0, 1025}));
    EXPECT_FALSE(ok({1, 1, 0.0, 0.0, std::nan(""), 0.0}));
    Header bad_weight;
    bad_weight.weights[4] = Inff;
    EXPECT_FALSE(ok(bad_weight));

    // Huge counts are refused from the header alone, before anything the size of the gains.
    Bytes huge = header(ByteOrder::Little, {0xffffffffu, 0xffffffffu, 1.0, 1.0, 0.0, 0.0, 0xffffffffu});
    EXPECT_FALSE(GainTableMap::parse_in(huge.b, ByteOrder::Little, false));
}

TEST(GainTable, VersionTwoGammaAndDataType) {
    const Header h{1, 1, 0.0, 0.0, 0.0, 0.0, 2};
    const auto value = [&](std::uint32_t type, float gamma) {
        Bytes b = v2_header(ByteOrder::Big, h, type, gamma);
        // Bytes per gain: one for type 0, four for type 3, two for the others. Zero bits decode to
        // gain 0 in every valid type with the default range, so the gains never cause a refusal
        // here.
        const int size = type == 0 ? 1 : (type == 3 ? 4 : 2);
        for (int i = 0; i < 2; ++i) b.put(0, size);
        return b.b;
    };
    // Both ends of the gamma range, 0.25 and 4, are accepted.
    for (float g : {0.25f, 1.0f, 2.2f, 4.0f}) {
        const auto m = GainTableMap::parse_in(value(3, g), ByteOrder::Big, true);
        ASSERT_TRUE(m) << g;
        EXPECT_EQ(m->gamma, g);
    }
    for (float g : {0.2499f, 4.0001f, NaNf, -1.0f}) EXPECT_FALSE(GainTableMap::parse_in(value(3, g), ByteOrder::Big, true)) << g;
    for (std::uint32_t t : {0u, 1u, 2u, 3u}) EXPECT_TRUE(GainTableMap::parse_in(value(t, 1.0f), ByteOrder::Big, true)) << t;
    EXPECT_FALSE(GainTableMap::parse_in(value(4, 1.0f), ByteOrder::Big, true));
    // The 16 bytes of the version-2 header must be there, and the length must match the type.
    const auto full = value(0, 1.0f);
    // The full value has 80 + 2 bytes, so 79 cuts into the last header field.
    EXPECT_FALSE(GainTableMap::parse_in(std::span(full).first(79), ByteOrder::Big, true));
    auto longer = value(1, 1.0f);
    longer.push_back(0);
    EXPECT_FALSE(GainTableMap::parse_in(longer, ByteOrder::Big, true));
    // A version-1 value read as version 2 (and the reverse) fails on its length.
    EXPECT_FALSE(GainTableMap::parse_in(v1(ByteOrder::Big, h), ByteOrder::Big, true));
    EXPECT_FALSE(GainTableMap::parse_in(value(3, 1.0f), ByteOrder::Big, false));
}

TEST(GainTable, IntegerDataTypesSpanGainMinToGainMax) {
    const Header h{1, 1, 0.0, 0.0, 0.0, 0.0, 3};
    Bytes b8 = v2_header(ByteOrder::Little, h, 0, 1.0f, 0.5f, 2.0f);
    b8.u8(0).u8(255).u8(51);
    auto m = GainTableMap::parse_in(b8.b, ByteOrder::Little, true);
    ASSERT_TRUE(m);
    // A raw value maps to min + (raw / 255) * (max - min), so 51 gives 0.5 + 0.2 * 1.5 = 0.8. The
    // comparison is exact, so doing the float steps in another order in the parser may break it.
    EXPECT_EQ(m->gains, (std::vector<float>{0.5f, 2.0f, 0.5f + (51.0f / 255.0f) * 1.5f}));

    Bytes b16 = v2_header(ByteOrder::Little, h, 1, 1.0f, 1.0f, 3.0f);
    b16.u16(0).u16(65535).u16(1000);
    m = GainTableMap::parse_in(b16.b, ByteOrder::Little, true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->gains, (std::vector<float>{1.0f, 3.0f, 1.0f + (1000.0f / 65535.0f) * 2.0f}));

    // A span that reaches below zero refuses the map.
    Bytes neg = v2_header(ByteOrder::Little, h, 0, 1.0f, -1.0f, 1.0f);
    // These decode to -1, 1 and about 0.57; one negative gain among valid ones is enough.
    neg.u8(0).u8(255).u8(200);
    EXPECT_FALSE(GainTableMap::parse_in(neg.b, ByteOrder::Little, true));
}

// Every finite non-negative half-precision value widens exactly.
TEST(GainTable, HalfFloatsWidenExactly) {
    // Patterns from 0x7c00 up to the sign bit are infinity and NaN, which the parser refuses, so
    // the loop stops before them.
    const std::uint32_t n = 0x7c00;  // 0x0000 .. 0x7bff
    const Header h{1, 1, 0.0, 0.0, 0.0, 0.0, n};
    Bytes b = v2_header(ByteOrder::Big, h, 2, 1.0f);
    for (std::uint32_t v = 0; v < n; ++v) b.u16(static_cast<std::uint16_t>(v));
    const auto m = GainTableMap::parse_in(b.b, ByteOrder::Big, true);
    ASSERT_TRUE(m);
    for (std::uint32_t v = 0; v < n; ++v) {
        const int exp = static_cast<int>(v >> 10), mant = static_cast<int>(v & 0x3ff);
        // Exponent 0 marks subnormals, mant * 2^-24. Otherwise the hidden bit adds 1024: 0x3c00
        // has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
        const double expected = exp == 0 ? std::ldexp(mant, -24) : std::ldexp(1024 + mant, exp - 25);
        ASSERT_EQ(m->gains[v], static_cast<float>(expected)) << std::hex << v;
    }
    EXPECT_EQ(m->gains[0x3c00], 1.0f);
    EXPECT_EQ(m->gains[0x7bff], 65504.0f);
}

TEST(GainTable, GainsMustBeFiniteAndNotNegative) {
    const Header h{1, 1, 0.0, 0.0, 0.0, 0.0, 1};
    const auto f32 = [&](float g) {
        Bytes b = header(ByteOrder::Little, h);
        b.f32(g);
        return GainTableMap::parse_in(b.b, ByteOrder::Little, false);
    };
    const auto m = f32(-0.0f);
    ASSERT_TRUE(m);
    // -0 compares equal to 0, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(m->gains[0]));
    EXPECT_TRUE(f32(0.0f));
    // -1e-40f is a subnormal, so the sign test must not round tiny negatives to zero.
    for (float g : {-1.0f, -1e-40f, Inff, -Inff, NaNf}) EXPECT_FALSE(f32(g)) << g;

    const auto half = [&](std::uint16_t v) {
        Bytes b = v2_header(ByteOrder::Little, h, 2, 1.0f);
        b.u16(v);
        return GainTableMap::parse_in(b.b, ByteOrder::Little, true);
    };
    EXPECT_TRUE(half(0x8000));   // -0
    EXPECT_FALSE(half(0x7c00));  // infinity
    EXPECT_FALSE(half(0x7e00));  // NaN
    EXPECT_FALSE(half(0xbc00));  // -1
}

TEST(GainTable, WrittenAsVersionOneUnlessGammaIsNotOne) {
    for (ByteOrder o : {ByteOrder::Little, ByteOrder::Big}) {
        const Header h{2, 2, 0.5, 0.5, 0.0, 0.1, 3};
        auto m = GainTableMap::parse_in(v1(o, h), o, false);
        ASSERT_TRUE(m);
        auto out = m->to_bytes(o);
        EXPECT_FALSE(out.version2);
        EXPECT_EQ(out.bytes, v1(o, h));

        // Version 1 can't store a gamma, so changing this one field must switch the output to
        // version 2.
        m->gamma = 2.2f;
        out = m->to_bytes(o);
        EXPECT_TRUE(out.version2);
        ASSERT_EQ(out.bytes.size(), 80u + 4 * 12);
        // Gains are written as type 3 with the range 0 to 1, whatever the map was read from.
        Bytes head = v2_header(o, h, 3, 2.2f, 0.0f, 1.0f);
        // The size assertion above guarantees that the output has at least these 80 bytes to
        // compare.
        EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), out.bytes.begin()));
        EXPECT_EQ(GainTableMap::parse_in(out.bytes, o, true), m);
    }

    // Integer data types come back as 32-bit floats in version 1 when gamma is 1.
    const Header h{1, 1, 0.0, 0.0, 0.0, 0.0, 2};
    Bytes b8 = v2_header(ByteOrder::Big, h, 0, 1.0f, 0.5f, 2.0f);
    b8.u8(0).u8(255);
    const auto m = GainTableMap::parse_in(b8.b, ByteOrder::Big, true);
    ASSERT_TRUE(m);
    const auto out = m->to_bytes(ByteOrder::Big);
    EXPECT_FALSE(out.version2);
    EXPECT_EQ(out.bytes.size(), 64u + 8);
    // The maps are equal although one was read from 8-bit data, so the stored data type and range
    // play no part in the comparison.
    EXPECT_EQ(GainTableMap::parse_in(out.bytes, ByteOrder::Big, false), m);
}

TEST(GainTable, SourcePlacementByOrientation) {
    using base::Orientation;
    struct Case {
        Orientation o;
        double x, y;  // for (u, v) = (0.25, 0.75)
    };
    const Case cases[] = {
        {Orientation::Normal, 0.25, 0.75},    {Orientation::FlipH, 0.75, 0.75},   {Orientation::Rotate180, 0.75, 0.25},
        {Orientation::FlipV, 0.25, 0.25},     {Orientation::Transpose, 0.75, 0.25}, {Orientation::Rotate90, 0.75, 0.75},
        {Orientation::Transverse, 0.25, 0.75}, {Orientation::Rotate270, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.o));
        // A unit rectangle at the origin leaves the bare orientation mapping, without offset or
        // scale.
        const SourcePlacement p{0.0, 0.0, 1.0, 1.0, c.o};
        const MapPos got = p.active(0.25, 0.75);
        EXPECT_DOUBLE_EQ(got.x, c.x);
        EXPECT_DOUBLE_EQ(got.y, c.y);
    }
    const SourcePlacement normal{0.1, 0.2, 0.5, 0.25, Orientation::Normal};
    EXPECT_EQ(normal.active(0, 0), (MapPos{0.1, 0.2}));
    // The oriented position is scaled by the size and then offset: 0.1 + 1 * 0.5 = 0.6 and 0.2 + 1
    // * 0.25 = 0.45. The sums can round, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(normal.active(1, 1).x, 0.6);
    EXPECT_DOUBLE_EQ(normal.active(1, 1).y, 0.45);
    // Rotate90 takes (u, v) to (v, 1 - u) before scaling, so (0, 0) lands at the left edge and the
    // far end of y, 0.2 + 0.25. This tells it apart from FlipH, which gives the same result at
    // (0.25, 0.75).
    const SourcePlacement rot90{0.1, 0.2, 0.5, 0.25, Orientation::Rotate90};
    EXPECT_DOUBLE_EQ(rot90.active(0, 0).x, 0.1);
    EXPECT_DOUBLE_EQ(rot90.active(0, 0).y, 0.45);
}

}  // namespace
}  // namespace zorva::raw::gaintable
