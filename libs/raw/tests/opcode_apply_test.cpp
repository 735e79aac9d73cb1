// apply_list on small sample buffers, one opcode at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "zorva/raw/opcode_apply.h"

namespace zorva::raw::opcodes {
namespace {

// Each test fills a small Buf with known samples, runs opcodes over it through apply_list and
// compares the result with values worked out by hand. Buf holds interleaved samples with their
// size, and its apply wraps a single opcode in a span, while tests of whole lists call apply_list
// themselves. Samples change in place, so a second apply on the same Buf starts from the first
// one's result. The scale argument is the sample value that stands for 1.0: tables, polynomials,
// deltas and bad-pixel markers are all taken relative to it.
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

struct Buf {
    std::size_t w, h, c;
    std::vector<float> s;

    Buf(std::size_t w_, std::size_t h_, std::size_t c_, float fill = 0.0f) : w(w_), h(h_), c(c_), s(w_ * h_ * c_, fill) {}

    // Planes are interleaved within a pixel and pixels run row by row: with w = 4 and c = 2, at(1,
    // 0, 1) is s[(0 * 4 + 1) * 2 + 1] = s[3]. Nothing checks the range.
    float& at(std::size_t x, std::size_t y, std::size_t p = 0) { return s[(y * w + x) * c + p]; }
    // Sample i becomes i + 1, so every position has its own value and none is 0.
    void iota() { std::iota(s.begin(), s.end(), 1.0f); }
    void apply(const Opcode& op, float scale = 1.0f, const Cfa* cfa = nullptr) {
        apply_list(std::span<const Opcode>(&op, 1), s, w, h, c, cfa, scale);
    }
};

// Comparing bit patterns lets a buffer holding NaN equal itself, which float comparison never
// allows, and also tells -0 from 0.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out;
    for (float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
    return out;
}

// The fields are top, left, bottom, right, first plane, plane count, row pitch and column pitch,
// with bottom and right exclusive. The 1000s lie outside the buffers used with it, so these tests
// also rely on the rectangle being clipped.
OpcodeArea whole(std::uint32_t planes = 1) { return {0, 0, 1000, 1000, 0, planes, 1, 1}; }

TEST(OpcodeApply, WarpsTrimBoundsAndOtherLeaveTheBufferBitForBit) {
    Buf b(5, 4, 3);
    b.iota();
    b.at(1, 1, 1) = NaNf;
    const auto before = bits(b.s);
    // The warps have a leading factor other than 1 and the trim is smaller than the 5 x 4 buffer,
    // so applying any of them would show in the samples.
    const std::vector<Opcode> list{
        Opcode{WarpRectilinear{{{1.2, 0.3, 0, 0, 0, 0}}, 0.5, 0.5}},
        Opcode{WarpFisheye{{{1.2, 0, 0, 0}}, 0.5, 0.5}},
        Opcode{WarpRectilinear2{{std::array<double, 19>{2.0}}, 0.5, 0.5, false, false}},
        Opcode{TrimBounds{1, 1, 2, 2}},
        Opcode{Other{7, 0, {0, 0, 0}}},
    };
    apply_list(list, b.s, b.w, b.h, b.c, nullptr, 1.0f);
    EXPECT_EQ(bits(b.s), before);
}

TEST(OpcodeApply, ABufferShorterThanItsSizeIsLeftAlone) {
    // A 4 x 3 buffer of one plane needs 12 samples and this has 11; scaling the last row without a
    // size check would write past the vector.
    std::vector<float> s(11, 1.0f);
    const Opcode op{ScalePerRow{whole(), {2.f, 2.f, 2.f, 2.f}}};
    apply_list(std::span<const Opcode>(&op, 1), s, 4, 3, 1, nullptr, 1.0f);
    EXPECT_EQ(s, std::vector<float>(11, 1.0f));
}

TEST(OpcodeApply, MapTableIndexesByRoundedNormalisedValue) {
    // Entry i holds i, so the output tells which index was looked up. With only 256 entries, 0.5
    // at scale 1 rounds to index 32768 and must be held to the last entry, 255.
    std::vector<std::uint16_t> table(256);
    std::iota(table.begin(), table.end(), std::uint16_t{0});
    struct Case {
        float scale, in;
        std::uint16_t entry;
    };
    for (const Case& k : {Case{1, 0.5f, 255}, Case{1, -0.2f, 0}, Case{1, NaNf, 0}, Case{1, 1e30f, 255},
                          Case{1, 3.0f / 65535.0f, 3}, Case{65535, 100.4f, 100}, Case{65535, 100.5f, 101},
                          Case{65535, 0.49f, 0}}) {
        SCOPED_TRACE(k.in);
        Buf b(1, 1, 1, k.in);
        b.apply(Opcode{MapTable{whole(), table}}, k.scale);
        // A table entry is a 16-bit value that is normalised and scaled back: entry 101 at scale
        // 65535 gives about 101 again. NaN has to land on entry 0, and 1e30 has to be limited
        // before it becomes an integer.
        EXPECT_EQ(b.s[0], k.scale * (static_cast<float>(k.entry) / 65535.0f));
    }
}

TEST(OpcodeApply, MapPolynomial) {
    Buf b(3, 2, 1);
    b.iota();
    const auto before = b.s;
    // The coefficients 0 and 1 are the identity, but dividing by 65535 and multiplying back can
    // round, hence the tolerance.
    b.apply(Opcode{MapPolynomial{whole(), {0.0, 1.0}}}, 65535.0f);
    for (std::size_t i = 0; i < b.s.size(); ++i) EXPECT_NEAR(b.s[i], before[i], 1e-4);

    Buf c(3, 2, 1);
    c.iota();
    // The area covers rows 0 and 1 and columns 1 and 2. The constant polynomial gives 0.25 * 4 = 1
    // there, and column 0 keeps its 1 and 4.
    c.apply(Opcode{MapPolynomial{{0, 1, 2, 3, 0, 1, 1, 1}, {0.25}}}, 4.0f);
    EXPECT_EQ(c.s, (std::vector<float>{1, 1, 1, 4, 1, 1}));

    // 1 + 2u + 3u^2 at u = 0.5 with s = 2: sample 1.0 becomes 2 * 2.75.
    Buf q(1, 1, 1, 1.0f);
    q.apply(Opcode{MapPolynomial{whole(), {1.0, 2.0, 3.0}}}, 2.0f);
    EXPECT_EQ(q.s[0], 5.5f);
}

TEST(OpcodeApply, DeltaPerRowTouchesOnlyRowsWithAValue) {
    Buf b(2, 6, 1, 1.0f);
    // The area spans rows 1 to 5 but has two values, counted from its top. Row 1 becomes 1 + 0.5 *
    // 2 = 2, row 2 becomes 1 - 0.25 * 2 = 0.5, and rows 3 to 5 stay as they were.
    b.apply(Opcode{DeltaPerRow{{1, 0, 6, 2, 0, 1, 1, 1}, {0.5f, -0.25f}}}, 2.0f);
    EXPECT_EQ(b.s, (std::vector<float>{1, 1, 2, 2, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1}));
}

TEST(OpcodeApply, ScalePerColumnWithAPitchVisitsEveryOtherColumn) {
    Buf b(7, 2, 1, 1.0f);
    // Values go by visited column, not by x: columns 1, 3 and 5 take 2, 3 and 4.
    b.apply(Opcode{ScalePerColumn{{0, 1, 2, 7, 0, 1, 1, 2}, {2.f, 3.f, 4.f}}});
    EXPECT_EQ(b.s, (std::vector<float>{1, 2, 1, 3, 1, 4, 1, 1, 2, 1, 3, 1, 4, 1}));
}

TEST(OpcodeApply, DeltaPerColumnAndScalePerRowWithPitches) {
    Buf b(4, 4, 1, 1.0f);
    b.apply(Opcode{DeltaPerColumn{{0, 0, 4, 4, 0, 1, 2, 1}, {1.f, 2.f, 3.f, 4.f}}});
    EXPECT_EQ(b.s, (std::vector<float>{2, 3, 4, 5, 1, 1, 1, 1, 2, 3, 4, 5, 1, 1, 1, 1}));
    Buf r(2, 5, 1, 1.0f);
    // Starting at row 1 with a pitch of 2, value k serves row 1 + 2k, so rows 1 and 3 are scaled
    // by 2 and 3.
    r.apply(Opcode{ScalePerRow{{1, 0, 5, 2, 0, 1, 2, 1}, {2.f, 3.f}}});
    EXPECT_EQ(r.s, (std::vector<float>{1, 1, 2, 2, 1, 1, 3, 3, 1, 1}));
}

TEST(OpcodeApply, AreaPlanesAreClippedToTheBuffer) {
    Buf one(2, 2, 1, 1.0f);
    // The first plane, 3, is beyond this one-plane buffer, so nothing is left to scale.
    one.apply(Opcode{ScalePerRow{{0, 0, 2, 2, 3, 1, 1, 1}, {5.f, 5.f}}});
    EXPECT_EQ(one.s, std::vector<float>(4, 1.0f));

    Buf three(1, 1, 3, 1.0f);
    three.apply(Opcode{ScalePerRow{{0, 0, 1, 1, 1, 5, 1, 1}, {5.f}}});
    EXPECT_EQ(three.s, (std::vector<float>{1, 5, 5}));
    // Zero planes count as one.
    three.apply(Opcode{ScalePerRow{{0, 0, 1, 1, 0, 0, 1, 1}, {2.f}}});
    EXPECT_EQ(three.s, (std::vector<float>{2, 5, 5}));
    // An empty rectangle does nothing.
    three.apply(Opcode{ScalePerRow{{0, 0, 0, 1, 0, 3, 1, 1}, {2.f}}});
    EXPECT_EQ(three.s, (std::vector<float>{2, 5, 5}));
}

TEST(OpcodeApply, GainMapWithOnePointUsesItsPlaneGain) {
    Buf b(3, 2, 2, 1.0f);
    // Map planes 2 over buffer planes 0..1: plane p uses map plane p.
    b.apply(Opcode{GainMap{whole(2), 1, 1, 0.0, 0.0, 0.0, 0.0, 2, {2.f, 3.f}}});
    // With two interleaved planes, even samples belong to plane 0 and odd ones to plane 1.
    for (std::size_t i = 0; i < b.s.size(); ++i) EXPECT_EQ(b.s[i], i % 2 == 0 ? 2.f : 3.f);
    // One map plane serves every buffer plane.
    b.apply(Opcode{GainMap{whole(2), 1, 1, 0.0, 0.0, 0.0, 0.0, 1, {0.5f}}});
    for (std::size_t i = 0; i < b.s.size(); ++i) EXPECT_EQ(b.s[i], i % 2 == 0 ? 1.f : 1.5f);
}

TEST(OpcodeApply, GainMapInterpolatesBilinearly) {
    // A 2 x 2 map over a 4 x 4 buffer: points at 0 and 0.5 of the height and width.
    const GainMap g{whole(), 2, 2, 0.5, 0.5, 0.0, 0.0, 1, {1.f, 2.f, 3.f, 4.f}};
    Buf b(4, 4, 1, 1.0f);
    b.apply(Opcode{g});
    // Row y: v = (y / 4) / 0.5, limited to 0..1; column x likewise.
    const float expected[4][4] = {{1.f, 1.5f, 2.f, 2.f}, {2.f, 2.5f, 3.f, 3.f}, {3.f, 3.5f, 4.f, 4.f}, {3.f, 3.5f, 4.f, 4.f}};
    // At (1, 1) both positions are (1 / 4) / 0.5 = 0.5, so the result is the mean of the four
    // gains, 2.5. In the last row and column the position would be 1.5 and is held at 1.
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(b.at(x, y), expected[y][x]) << x << "," << y;
    }
    // Spacing 0 across: every column reads map column 0.
    GainMap flat = g;
    // The position is normally divided by the spacing, so 0 needs a case of its own.
    flat.spacing_h = 0.0;
    Buf f(4, 4, 1, 1.0f);
    f.apply(Opcode{flat});
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(f.at(x, y), expected[y][0]);
    }
    // Gains not matching the counts (possible only in a hand-built opcode) do nothing.
    GainMap broken = g;
    // A 2 x 2 map of one plane needs four gains; with three, the lookup of the last point would
    // run past the vector.
    broken.gains.pop_back();
    Buf n(4, 4, 1, 1.0f);
    n.apply(Opcode{broken});
    EXPECT_EQ(n.s, std::vector<float>(16, 1.0f));
}

TEST(OpcodeApply, FixVignetteRadialUsesPixelCentresAndTheImageCorners) {
    // 4 x 2, centre (2, 1) in pixels, radius sqrt(5) to the corner (4, 2).
    Buf b(4, 2, 2, 1.0f);
    // Only the r^2 coefficient is set, so the gain is 1 + r^2, the same for both planes of a
    // pixel.
    b.apply(Opcode{FixVignetteRadial{{1, 0, 0, 0, 0}, 0.5, 0.5}});
    // Pixel (0, 0): r^2 = (1.5^2 + 0.5^2) / 5 = 0.5; pixel (1, 0): (0.5^2 + 0.5^2) / 5 = 0.1.
    EXPECT_FLOAT_EQ(b.at(0, 0, 0), 1.5f);
    EXPECT_FLOAT_EQ(b.at(0, 0, 1), 1.5f);
    EXPECT_FLOAT_EQ(b.at(1, 0, 0), 1.1f);
    EXPECT_FLOAT_EQ(b.at(3, 1, 1), 1.5f);
    EXPECT_FLOAT_EQ(b.at(2, 1, 0), 1.1f);

    Buf k(4, 3, 1);
    k.iota();
    k.at(0, 0) = NaNf;
    const auto before = bits(k.s);
    // All-zero coefficients make the gain exactly 1 wherever the centre lies, so even the rounding
    // must leave each sample alone.
    k.apply(Opcode{FixVignetteRadial{{0, 0, 0, 0, 0}, 0.3, 0.9}});
    EXPECT_EQ(bits(k.s), before);
}

TEST(OpcodeApply, FixBadPixelsConstantRepairsStoredZeros) {
    Buf b(3, 3, 1, 4.0f);
    b.at(1, 1) = 0.0f;
    b.at(0, 2) = 0.0f;
    b.at(1, 0) = 8.0f;
    // Pixels are marked bad before any repair counts: (0, 2) ignores (1, 1) even though that one
    // has a new value by then, and so gets exactly 4.
    b.apply(Opcode{FixBadPixelsConstant{0, 0}}, 65535.0f);
    // (1, 1): neighbours all good except (0, 2): (0,1) (2,1) (1,0) (1,2) (0,0) (2,2) (2,0) = 7 of them.
    EXPECT_FLOAT_EQ(b.at(1, 1), (4.f * 6 + 8.f) / 7.f);
    // (0, 2): (1, 2) and (0, 1) good, (1, 1) bad.
    EXPECT_FLOAT_EQ(b.at(0, 2), 4.0f);

    // The marker is (constant / 65535) * s.
    Buf m(2, 1, 1);
    m.s = {1.0f, 3.0f};
    m.apply(Opcode{FixBadPixelsConstant{65535, 0}}, 1.0f);
    EXPECT_EQ(m.s, (std::vector<float>{3.0f, 3.0f}));

    Buf rgb(3, 3, 3, 4.0f);
    rgb.at(1, 1, 0) = 0.0f;
    // With three planes this opcode does nothing: the zero equals the marker and still stays.
    rgb.apply(Opcode{FixBadPixelsConstant{0, 0}}, 65535.0f);
    EXPECT_EQ(rgb.at(1, 1, 0), 0.0f);
}

TEST(OpcodeApply, FixBadPixelsUsesSameColourNeighboursThatAreNotBad) {
    const Cfa bayer{{0, 1, 1, 2}, 2, 2};
    Buf b(5, 5, 1);
    b.iota();
    // Points are row, column, while at() and the notes here use (x, y), so {0, 99} means column 99
    // of row 0. The 2 x 2 pattern makes the step to a same-colour neighbour 2.
    b.apply(Opcode{FixBadPixelsList{0, {{0, 0}, {9, 9}, {0, 99}}, {}}}, 1.0f, &bayer);
    // (0, 0) from (2, 0), (0, 2), (2, 2) only; the points outside are ignored.
    EXPECT_FLOAT_EQ(b.at(0, 0), (3.f + 11.f + 13.f) / 3.f);

    // Two bad pixels two columns apart do not use each other.
    Buf t(5, 1, 1);
    t.s = {10, 0, 20, 0, 30};
    t.apply(Opcode{FixBadPixelsList{0, {{0, 0}, {0, 2}}, {}}}, 1.0f, &bayer);
    // (0, 0) has only (2, 0), which is bad; (2, 0) uses (4, 0) alone.
    EXPECT_EQ(t.s, (std::vector<float>{10, 0, 30, 0, 30}));
    t.s = {10, 0, 20, 0, 30};
    t.apply(Opcode{FixBadPixelsList{0, {{0, 2}}, {}}}, 1.0f, &bayer);
    EXPECT_EQ(t.s, (std::vector<float>{10, 0, 20, 0, 30}));  // 20 = mean(10, 30)
    // Column 2 now has only column 0 to use and becomes 10. Column 4's one neighbour is column 2,
    // which is bad, so it keeps 30.
    t.apply(Opcode{FixBadPixelsList{0, {{0, 2}, {0, 4}}, {}}}, 1.0f, &bayer);
    EXPECT_EQ(t.s, (std::vector<float>{10, 0, 10, 0, 30}));

    // Without a CFA the step is 1; rectangles are clipped to the buffer; every plane is repaired.
    Buf r(3, 2, 2);
    r.s = {1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60};
    r.apply(Opcode{FixBadPixelsList{0, {}, {{1, 1, 99, 99}}}});
    // Bad (1, 1) and (2, 1); (1, 1) from (0, 1), (1, 0), (0, 0), (2, 0); (2, 1) from (2, 0), (1, 0).
    EXPECT_EQ(r.at(1, 1, 0), (4.f + 2.f + 1.f + 3.f) / 4.f);
    EXPECT_EQ(r.at(1, 1, 1), (40.f + 20.f + 10.f + 30.f) / 4.f);
    EXPECT_EQ(r.at(2, 1, 0), (3.f + 2.f) / 2.f);

    // An X-Trans pattern steps by 6.
    const Cfa xtrans = Cfa::xtrans();
    Buf x(13, 1, 1);
    x.iota();
    x.apply(Opcode{FixBadPixelsList{0, {{0, 6}}, {}}}, 1.0f, &xtrans);
    EXPECT_EQ(x.at(6, 0), (1.f + 13.f) / 2.f);
}

TEST(OpcodeApply, BadPixelListsStopAtTheirCap) {
    // 4096 x 1025: the rectangle lists every pixel, but only the first 4,194,304 (rows 0 to
    // 1023) are bad; row 1024 stays good and repairs row 1023.
    const std::size_t w = 4096, h = 1025;
    // The buffer is sized from the cap, so a changed cap stops the test here instead of failing in
    // a puzzling way below.
    ASSERT_EQ(w * (h - 1), MAX_BAD_PIXELS);
    Buf b(w, h, 1, 1.0f);
    for (std::size_t x = 0; x < w; ++x) b.at(x, h - 1) = 7.0f;
    b.apply(Opcode{FixBadPixelsList{0, {}, {{0, 0, 5000, 5000}}}});
    EXPECT_EQ(b.at(0, h - 2), 7.0f);
    EXPECT_EQ(b.at(w - 1, h - 2), 7.0f);
    // Row 1022 has only bad pixels around it. Row 1023 was repaired to 7 but still counts as bad,
    // so the 1 stays.
    EXPECT_EQ(b.at(5, h - 3), 1.0f);
    EXPECT_EQ(b.at(5, h - 1), 7.0f);
}

TEST(OpcodeApply, OpcodesRunInListOrder) {
    Buf b(1, 1, 1, 1.0f);
    const std::vector<Opcode> list{Opcode{DeltaPerRow{whole(), {1.f}}}, Opcode{ScalePerRow{whole(), {3.f}}}};
    apply_list(list, b.s, 1, 1, 1, nullptr, 1.0f);
    // In list order this is (1 + 1) * 3 = 6; the other order would give 1 * 3 + 1 = 4.
    EXPECT_EQ(b.s[0], 6.0f);
}

}  // namespace
}  // namespace zorva::raw::opcodes
