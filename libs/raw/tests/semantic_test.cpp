// Semantic masks: finding and reading mask IFDs of a DNG built here, sample conversion,
// sub-areas, the candidate limit, bilinear sampling and developed masks (numpy reference).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dng_fixture.h"
#include "raw_python.h"
#include "zorva/raw/semantic.h"

namespace {

using namespace zorva_raw_test;
using zorva::raw::Rect;
using zorva::raw::semantic::SemanticMask;
using zorva::raw::semantic::semantic_masks;
using zorva::raw::semantic::SubArea;

// Describes one mask IFD for mask_ifd to write. The integer samples must number width x height x
// samples_per_pixel; the defaults make a 4 x 2 mask but leave its samples to the test.
struct MaskIfd {
    std::string name = "Sky";
    std::uint32_t width = 4, height = 2;
    // Applies to integer samples only; float samples are written with 32 bits whatever this says.
    unsigned bits = 8;
    std::vector<std::uint16_t> ints;  // integer samples
    std::vector<float> floats;        // float samples instead, when not empty
    std::uint16_t samples_per_pixel = 1;
    // Top, left, full width and full height, in that order. It is a free vector, so a test can
    // also write a tag with the wrong number of values.
    std::optional<std::vector<std::uint32_t>> sub_area;
    std::optional<std::string> instance;
    bool by_photometric = true;  // else marked by NewSubfileType
    bool named = true;
};

IfdBuilder mask_ifd(const MaskIfd& m, ByteOrder order = ByteOrder::Little) {
    IfdBuilder b;
    if (m.by_photometric) {
        b.set(262, shorts({52527}));
    } else {
        // The photometric value is then plain greyscale, so the reader can recognise the mask by
        // its subfile type alone.
        b.set(254, longs({0x10004}));
        b.set(262, shorts({1}));
    }
    b.set(256, longs({m.width})).set(257, longs({m.height})).set(259, shorts({1}));
    b.set(277, shorts({m.samples_per_pixel}));
    // Leaving the tag out and writing an empty name are two different files, and the tests try
    // both.
    if (m.named) b.set(52526, text(m.name));
    if (m.instance) b.set(52528, text(*m.instance));
    if (m.sub_area) b.set(52536, longs(*m.sub_area));
    std::vector<std::uint8_t> data;
    if (!m.floats.empty()) {
        b.set(258, shorts({32})).set(339, shorts({3}));
        for (const float f : m.floats) {
            std::uint32_t u = std::bit_cast<std::uint32_t>(f);
            for (int k = 0; k < 4; ++k) {
                // Writes the float's bytes in the file's order: 1.0f is 0x3F800000, stored as 00
                // 00 80 3F in little endian and 3F 80 00 00 in big endian.
                const int shift = order == ByteOrder::Little ? 8 * k : 8 * (3 - k);
                data.push_back(static_cast<std::uint8_t>(u >> shift));
            }
        }
    } else {
        // BitsPerSample needs one entry per channel, so a two-channel mask writes the value twice.
        b.set(258, shorts(std::vector<std::uint16_t>(m.samples_per_pixel, static_cast<std::uint16_t>(m.bits))));
        // The row length is counted in samples, not pixels: 4 pixels of 2 channels make 8.
        data = pack_msb(m.ints, m.bits, std::size_t{m.width} * m.samples_per_pixel, order);
    }
    b.set_image(StripData{m.height, {data}});
    return b;
}

// A DNG whose IFD0 is a small CFA image and whose SubIFDs are the masks.
std::vector<std::uint8_t> dng_with(const std::vector<MaskIfd>& masks, ByteOrder order = ByteOrder::Little) {
    // The masks become SubIFDs in the order given, and the tests rely on getting them back in that
    // order.
    IfdBuilder ifd0 = cfa_dng(4, 4, 16, ramp(16, 16), order);
    for (const auto& m : masks) ifd0.sub_ifds.push_back(mask_ifd(m, order));
    return write_tiff({ifd0}, order);
}

MaskIfd eight_bit(std::string name, std::vector<std::uint16_t> v, std::uint32_t w, std::uint32_t h) {
    MaskIfd m;
    m.name = std::move(name);
    m.ints = std::move(v);
    m.width = w;
    m.height = h;
    return m;
}

TEST(SemanticRead, IntegerSamplesScaleToSixteenBits) {
    struct Case {
        unsigned bits;
        std::vector<std::uint16_t> in, out;
    };
    // A sample is scaled by 65535 over the largest value of its depth and rounded. For 8 bits that
    // is a factor of 257, so 128 gives 32896; for 12 bits 2048 x 65535 / 4095 is about 32775.5 and
    // gives 32776, while 1 gives 16.
    for (const Case& c : {Case{8, {0, 255, 128, 1}, {0, 65535, 32896, 257}},
                          Case{4, {0, 15, 8, 1}, {0, 65535, 34952, 4369}},
                          Case{1, {0, 1, 1, 0}, {0, 65535, 65535, 0}},
                          Case{12, {0, 4095, 2048, 1}, {0, 65535, 32776, 16}},
                          Case{16, {0, 65535, 12345, 1}, {0, 65535, 12345, 1}}}) {
        MaskIfd m = eight_bit("Skin", c.in, 2, 2);
        m.bits = c.bits;
        // Both byte orders must read the same, which matters most for 16-bit samples, whose two
        // bytes swap places.
        for (const auto order : {ByteOrder::Little, ByteOrder::Big}) {
            const auto masks = semantic_masks(dng_with({m}, order));
            ASSERT_EQ(masks.size(), 1u) << c.bits;
            EXPECT_EQ(masks[0].samples, c.out) << c.bits << " bits";
            EXPECT_EQ(masks[0].semantic_name, "Skin");
            EXPECT_EQ(masks[0].width, 2u);
            EXPECT_EQ(masks[0].height, 2u);
        }
    }
}

TEST(SemanticRead, FloatSamplesClampRoundAndDropNonFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    MaskIfd m;
    // Finite values are clamped to 0..1 and then rounded: 0.5 x 65535 = 32767.5 becomes 32768, and
    // 0.25 becomes 16384. Infinity is not clamped to full but reads 0, just as NaN does.
    m.floats = {1.5f, -0.2f, nan, 0.5f, inf, -inf, 0.25f, 1.0f};
    m.width = 4;
    m.height = 2;
    const auto masks = semantic_masks(dng_with({m}));
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].samples, (std::vector<std::uint16_t>{65535, 0, 0, 32768, 0, 0, 16384, 65535}));
}

TEST(SemanticRead, CandidatesAndWhatSkipsThem) {
    MaskIfd unnamed = eight_bit("", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
    unnamed.named = false;
    MaskIfd empty_name = eight_bit("", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
    // Valid in all but its channel count: 4 x 2 pixels of 2 channels are 16 samples.
    MaskIfd two_channels = eight_bit("Hair", std::vector<std::uint16_t>(16, 9), 4, 2);
    two_channels.samples_per_pixel = 2;
    MaskIfd by_subfile = eight_bit("Sky", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
    by_subfile.by_photometric = false;
    MaskIfd plain = by_subfile;
    plain.by_photometric = true;

    EXPECT_TRUE(semantic_masks(dng_with({unnamed})).empty());
    EXPECT_TRUE(semantic_masks(dng_with({empty_name})).empty());
    // The two-channel mask comes first, so this also shows that a skipped candidate does not stop
    // the ones after it.
    const auto masks = semantic_masks(dng_with({two_channels, by_subfile, plain}));
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].semantic_name, "Sky");
    // The first sample is 1 in 8 bits, hence 257.
    EXPECT_EQ(masks[0].samples.front(), 257);

    // A main image is not a mask, and bytes that are not TIFF hold none.
    EXPECT_TRUE(semantic_masks(dng_with({})).empty());
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 't', 'i', 'f', 'f'};
    EXPECT_TRUE(semantic_masks(junk).empty());
    EXPECT_TRUE(semantic_masks({}).empty());
}

TEST(SemanticRead, OnlyTheFirstSixteenCandidatesAreRead) {
    std::vector<MaskIfd> masks;
    // Seventeen masks, m0 to m16, are one more than the limit, so the last one read is m15.
    for (int i = 0; i < 17; ++i) masks.push_back(eight_bit("m" + std::to_string(i), {1, 2, 3, 4}, 2, 2));
    auto read = semantic_masks(dng_with(masks));
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read.back().semantic_name, "m15");
    // A candidate that fails still takes its place among the sixteen.
    masks[3].named = false;
    // Without m3 there are 15 results, and m16 does not move up into the free place.
    read = semantic_masks(dng_with(masks));
    ASSERT_EQ(read.size(), 15u);
    EXPECT_EQ(read.back().semantic_name, "m15");
}

TEST(SemanticRead, SubAreaAndInstanceId) {
    struct Case {
        std::optional<std::vector<std::uint32_t>> tag;
        std::optional<SubArea> expected;
    };
    // The mask is 4 x 2.
    for (const Case& c : {Case{std::vector<std::uint32_t>{1, 2, 10, 5}, SubArea{1, 2, 10, 5}},
                          Case{std::vector<std::uint32_t>{3, 6, 10, 5}, SubArea{3, 6, 10, 5}},
                          Case{std::vector<std::uint32_t>{1, 2, 10}, std::nullopt},
                          Case{std::vector<std::uint32_t>{1, 7, 10, 5}, std::nullopt},
                          Case{std::vector<std::uint32_t>{4, 0, 10, 5}, std::nullopt},
                          Case{std::vector<std::uint32_t>{0, 0, 0, 5}, std::nullopt},
                          Case{std::nullopt, std::nullopt}}) {
        MaskIfd m = eight_bit("Sky", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2);
        m.sub_area = c.tag;
        const auto masks = semantic_masks(dng_with({m}));
        ASSERT_EQ(masks.size(), 1u);
        EXPECT_EQ(masks[0].sub_area, c.expected);
        EXPECT_FALSE(masks[0].instance_id);
    }
    MaskIfd m = eight_bit("Person", {1, 2, 3, 4}, 2, 2);
    m.instance = "person-2";
    const auto masks = semantic_masks(dng_with({m}));
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].instance_id, "person-2");
}

// Builds a mask directly, without a file, so the sampling tests do not depend on the reader.
SemanticMask mask_of(std::size_t w, std::size_t h, std::vector<std::uint16_t> s,
                     std::optional<SubArea> sub = std::nullopt) {
    SemanticMask m;
    m.semantic_name = "Sky";
    m.width = w;
    m.height = h;
    m.samples = std::move(s);
    m.sub_area = sub;
    return m;
}

TEST(SemanticValue, BilinearBetweenPixelCentresAndZeroOutside) {
    // 2 x 2: 0 and 65535 on the top row, 65535 and 0 below.
    const SemanticMask m = mask_of(2, 2, {0, 65535, 65535, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        float v;
    };
    // Pixel centres lie at 0.5 and 1.5. At x = 1.25 the right pixel weighs 0.75, so the top row
    // gives 0.75; at (1, 1) all four pixels weigh the same and give 0.5. Between an outer centre
    // and the edge the nearest pixel's value holds. The edges themselves count as inside, and a
    // NaN coordinate reads 0.
    for (const Case c : {Case{0.5, 0.5, 0.0f}, Case{1.5, 0.5, 1.0f}, Case{1.0, 0.5, 0.5f}, Case{1.0, 1.0, 0.5f},
                         Case{0.0, 0.0, 0.0f}, Case{2.0, 0.5, 1.0f},   // the right edge still samples
                         Case{2.001, 0.5, 0.0f}, Case{-0.001, 0.5, 0.0f}, Case{1.5, 2.0, 0.0f},
                         Case{0.5, 2.0, 1.0f}, Case{1.25, 0.5, 0.75f}, Case{nan, 0.5, 0.0f}, Case{0.5, nan, 0.0f}}) {
        EXPECT_NEAR(m.value_at(c.x, c.y), c.v, 1e-6) << c.x << "," << c.y;
    }
    // A sub-area shifts the mask inside its full frame.
    const SemanticMask placed = mask_of(2, 2, {0, 65535, 65535, 0}, SubArea{3, 5, 10, 10});
    // Left is 5 and top is 3, so (6.5, 3.5) is (1.5, 0.5) in the mask, the centre of its top right
    // pixel. The mask covers x from 5 to 7.
    EXPECT_NEAR(placed.value_at(6.5, 3.5), 1.0f, 1e-6);
    EXPECT_NEAR(placed.value_at(7.0, 3.5), 1.0f, 1e-6);
    EXPECT_EQ(placed.value_at(7.001, 3.5), 0.0f);
    EXPECT_EQ(placed.value_at(4.9, 3.5), 0.0f);
    // An empty mask has no sample to read and must answer 0 even at its origin.
    EXPECT_EQ(mask_of(0, 0, {}).value_at(0, 0), 0.0f);
}

TEST(SemanticDeveloped, OutputFollowsTheMaskDensity) {
    std::vector<std::uint16_t> s(512 * 384);
    // Multiples of 257 turn back into bytes without rounding, so the comparison below can be
    // exact. As 7 and 256 share no factor, all 256 byte values occur.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>(((i * 7) % 256) * 257);
    const SemanticMask m = mask_of(512, 384, s);
    // One mask pixel covers 4000 / 512 = 7.8125 frame pixels. The output keeps that density, so a
    // crop 2000 wide and 1500 high gives 256 x 192.
    const auto full = m.developed(4000, 3000, Rect{0, 0, 4000, 3000});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 512u);
    EXPECT_EQ(full->height(), 384u);
    // At the mask's own density every output pixel is its mask sample.
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(full->pixels()[i], s[i] / 257) << i;
    const auto half = m.developed(4000, 3000, Rect{1000, 500, 2000, 1500});
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width(), 256u);
    EXPECT_EQ(half->height(), 192u);
    // A crop past the frame is clamped into it.
    const auto clamped = m.developed(4000, 3000, Rect{2000, 1500, 9000, 9000});
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->width(), 256u);
    EXPECT_EQ(clamped->height(), 192u);
    // Nothing is left of a crop starting at the right edge, of an empty crop or mask.
    EXPECT_FALSE(m.developed(4000, 3000, Rect{4000, 0, 100, 100}));
    EXPECT_FALSE(m.developed(4000, 3000, Rect{0, 0, 0, 100}));
    EXPECT_FALSE(mask_of(0, 0, {}).developed(4000, 3000, Rect{0, 0, 4000, 3000}));
    // A tiny crop still gives one pixel.
    const auto tiny = m.developed(4000, 3000, Rect{10, 10, 1, 1});
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width(), 1u);
    EXPECT_EQ(tiny->height(), 1u);
}

// Writes the mask, frame and crop as text for the numpy script and compares its result with
// developed byte for byte. The crop must leave something of the frame, since an empty result fails
// the test.
void expect_reference(const SemanticMask& m, std::size_t dw, std::size_t dh, const Rect& crop) {
    std::string in = "mask " + std::to_string(m.width) + " " + std::to_string(m.height);
    for (auto v : m.samples) in += " " + std::to_string(v);
    // The line is left out for a mask without a sub-area, so the script has to treat it as
    // optional.
    if (m.sub_area)
        in += "\nsub " + std::to_string(m.sub_area->top) + " " + std::to_string(m.sub_area->left) + " " +
              std::to_string(m.sub_area->full_width) + " " + std::to_string(m.sub_area->full_height);
    in += "\nframe " + std::to_string(dw) + " " + std::to_string(dh);
    in += "\ncrop " + std::to_string(crop.x) + " " + std::to_string(crop.y) + " " + std::to_string(crop.width) + " " +
          std::to_string(crop.height) + "\n";
    const auto ref = run_reference("semantic_ref.py", in);
    const auto out = m.developed(dw, dh, crop);
    ASSERT_TRUE(out);
    // run_reference returns an empty map after a failure; stopping here keeps at() below from
    // throwing.
    ASSERT_EQ(ref.count("size"), 1u);
    ASSERT_EQ(out->width(), static_cast<std::size_t>(ref.at("size")[0]));
    ASSERT_EQ(out->height(), static_cast<std::size_t>(ref.at("size")[1]));
    const auto& bytes = ref.at("bytes");
    ASSERT_EQ(bytes.size(), out->pixel_count());
    // No tolerance is given, so the script must round to bytes in the same way as developed.
    for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(out->pixels()[i], bytes[i]) << "pixel " << i;
}

// In the placed case the frame is 20 times the 80 x 50 full frame, so the mask covers x from 400
// to 1140 and y from 200 to 660. The crop runs from 300 to 1400 and from 150 to 850 and so reaches
// past the mask on all four sides.
TEST(SemanticDeveloped, MatchesNumpyOnCropsAndSubAreas) {
    // The fixed seed gives the same samples on every run, so a mismatch can be repeated.
    std::mt19937 rng(5);
    std::vector<std::uint16_t> s(37 * 23);
    for (auto& v : s) v = static_cast<std::uint16_t>(rng());
    // A coarse full-frame mask over an odd crop (output upsampled along both axes).
    expect_reference(mask_of(37, 23, s), 300, 200, Rect{17, 9, 251, 163});
    // A placed mask: parts of the crop fall outside it and read 0.
    expect_reference(mask_of(37, 23, s, SubArea{10, 20, 80, 50}), 1600, 1000, Rect{300, 150, 1100, 700});
    // A mask finer than the frame keeps its own density.
    expect_reference(mask_of(37, 23, s), 12, 8, Rect{0, 0, 12, 8});
}

}  // namespace
