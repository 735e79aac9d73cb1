// The LibRaw adapter behind the makers' decoders, checked on DNGs: LibRaw opens them through the
// same calls as the makers' files, and our own DNG reader says what the mapped image must hold.
#include <gtest/gtest.h>

#include <cmath>

#include "dng_fixture.h"
#include "same_raw.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/libraw_adapter.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

using namespace zorva::raw;
using namespace zorva_raw_test;

namespace {

struct Layout {
    const char* name;
    std::uint32_t width, height;
    unsigned bits;
    std::vector<std::uint8_t> pattern;  // 2 x 2, or 6 x 6 for X-Trans
    std::vector<std::uint32_t> active;  // top, left, bottom, right; empty: none
    std::vector<std::uint32_t> black;   // 1 value or a 2 x 2 repeat
    std::uint32_t white;
    std::uint16_t orientation;
    ByteOrder order = ByteOrder::Little;
    bool ljpeg = false;  // lossless JPEG tiles instead of an uncompressed strip
};

std::vector<std::uint8_t> dng_file(const Layout& l, const std::vector<std::uint16_t>& s) {
    IfdBuilder b = cfa_dng(l.width, l.height, l.bits, s, l.order);
    const auto side = static_cast<std::uint16_t>(l.pattern.size() == 36 ? 6 : 2);
    b.set(33421, shorts({side, side})).set(33422, bytes_value(l.pattern));
    if (!l.active.empty()) b.set(50829, longs(l.active));
    if (l.black.size() == 4) b.set(50713, shorts({2, 2}));
    b.set(50714, longs(l.black)).set(50717, longs({l.white}));
    b.set(274, shorts({l.orientation}));
    b.set(50728, rationals({{1, 2}, {1, 1}, {2, 3}}));  // as-shot neutral: multipliers 2 and 1.5
    b.set(50778, shorts({17})).set(50779, shorts({21}));
    using M = Value::SRational;
    b.set(50721, M{{{9, 10}, {-2, 10}, {-1, 10}, {-3, 10}, {12, 10}, {1, 10}, {0, 1}, {1, 10}, {5, 10}}});
    b.set(50722, M{{{7, 10}, {-1, 10}, {-1, 10}, {-4, 10}, {13, 10}, {1, 10}, {-1, 10}, {2, 10}, {6, 10}}});
    if (l.ljpeg) {
        TileData tiles{32, 32, {}};
        for (std::uint32_t ty = 0; ty < l.height; ty += 32)
            for (std::uint32_t tx = 0; tx < l.width; tx += 32) {
                std::vector<std::uint16_t> t(32 * 32, 0);
                for (std::uint32_t y = 0; y < 32 && ty + y < l.height; ++y)
                    for (std::uint32_t x = 0; x < 32 && tx + x < l.width; ++x)
                        t[y * 32 + x] = s[(ty + y) * l.width + tx + x];
                tiles.tiles.push_back(zorva::ljpeg::encode(t, 32, 32, 1, l.bits, 1, 0));
            }
        b.set(259, shorts({7}));
        b.set_image(tiles);
    }
    return write_tiff({b}, l.order);
}

std::uint8_t colour_at(const Cfa& c, std::size_t x, std::size_t y) { return c.pattern[x % c.width + c.width * (y % c.height)]; }

// The black of active-area pixel (x, y) of a one-plane image, by the look-up rule of the model.
float black_at(const BlackLevel& b, std::size_t x, std::size_t y) {
    const std::size_t rows = std::max<std::size_t>(b.repeat_rows, 1), cols = std::max<std::size_t>(b.repeat_cols, 1);
    const std::size_t i = x % cols + cols * (y % rows);
    float v = i < b.values.size() ? b.values[i] : b.values.empty() ? 0.0f : b.values.front();
    if (x < b.delta_h.size()) v += b.delta_h[x];
    if (y < b.delta_v.size()) v += b.delta_v[y];
    return v;
}

// LibRaw starts the visible area of a Bayer DNG on even coordinates: an odd margin grows by one
// and the area shrinks by as much. X-Trans margins stay as they are.
Rect libraw_area(const RawImage& ours) {
    Rect a = ours.active_area;
    if (!ours.cfa || ours.cfa->width != 2) return a;
    if (a.x & 1) ++a.x, --a.width;
    if (a.y & 1) ++a.y, --a.height;
    return a;
}

// What LibRaw maps must equal what our DNG reader reads from the same file.
void expect_same_description(const RawImage& ours, const RawImage& lr) {
    EXPECT_EQ(lr.format, RawFormat::Arw);
    EXPECT_EQ(lr.width, ours.width);
    EXPECT_EQ(lr.height, ours.height);
    EXPECT_EQ(lr.samples_per_pixel, 1u);
    const Rect a = libraw_area(ours);
    EXPECT_EQ(lr.active_area, a);
    EXPECT_EQ(lr.default_crop, (Rect{0, 0, a.width, a.height}));
    ASSERT_TRUE(lr.cfa && ours.cfa);
    for (std::size_t y = 0; y < ours.height; ++y)
        for (std::size_t x = 0; x < ours.width; ++x)
            ASSERT_EQ(colour_at(*lr.cfa, x, y), colour_at(*ours.cfa, x, y)) << "CFA colour at " << x << ", " << y;
    // Each black pattern is phased to its own active area; compare them in image coordinates.
    const Rect& o = ours.active_area;
    for (std::size_t y = a.y; y < a.y + a.height; ++y)
        for (std::size_t x = a.x; x < a.x + a.width; ++x)
            ASSERT_EQ(black_at(lr.black, x - a.x, y - a.y), black_at(ours.black, x - o.x, y - o.y))
                << "black at " << x << ", " << y;
    EXPECT_EQ(lr.white, ours.white);
    EXPECT_EQ(lr.bits_per_sample, ours.bits_per_sample);
    EXPECT_EQ(lr.orientation, ours.orientation);
    ASSERT_TRUE(lr.wb_multipliers && ours.color.as_shot_neutral);
    const auto& n = *ours.color.as_shot_neutral;
    EXPECT_NEAR((*lr.wb_multipliers)[0], n[1] / n[0], 1e-5);
    EXPECT_EQ((*lr.wb_multipliers)[1], 1.0f);
    EXPECT_NEAR((*lr.wb_multipliers)[2], n[1] / n[2], 1e-5);
    ASSERT_TRUE(lr.color.color_matrix2 && ours.color.color_matrix2);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(lr.color.color_matrix2->m[i], ours.color.color_matrix2->m[i], 1e-6) << "colour matrix entry " << i;
    EXPECT_EQ(lr.color.calibration_illuminant2, 21);
    EXPECT_EQ(lr.metadata.make, ours.metadata.make);
    EXPECT_EQ(lr.metadata.model, ours.metadata.model);
    EXPECT_EQ(lr.metadata.width, a.width);
    EXPECT_EQ(lr.metadata.height, a.height);
}

// LibRaw moves odd margins of a Bayer DNG but not its black pattern's phase, so per-position
// black is checked behind even margins (and behind X-Trans margins, which LibRaw keeps).
const std::vector<Layout> LAYOUTS = {
    {"RGGB, no margins, one black", 48, 40, 12, {0, 1, 1, 2}, {}, {128}, 4095, 1},
    {"GRBG behind odd margins", 53, 45, 14, {1, 0, 2, 1}, {3, 5, 43, 51}, {512}, 15000, 6},
    {"BGGR big-endian", 50, 44, 16, {2, 1, 1, 0}, {1, 2, 44, 50}, {1024}, 60000, 8, ByteOrder::Big},
    {"GBRG in lossless JPEG tiles, black per position", 64, 48, 14, {1, 2, 0, 1}, {2, 4, 48, 62},
     {256, 260, 264, 268}, 16383, 3, ByteOrder::Little, true},
    {"X-Trans behind margins of 1 and 4, black per position", 62, 50, 14, Cfa::xtrans().pattern, {1, 4, 49, 58},
     {1020, 1022, 1024, 1026}, 16383, 1},
};

}  // namespace

TEST(LibRawAdapter, DngsMapLikeOurOwnReader) {
    for (const Layout& l : LAYOUTS) {
        SCOPED_TRACE(l.name);
        const auto samples = ramp(std::size_t{l.width} * l.height, l.bits, l.width);
        const auto file = dng_file(l, samples);
        const auto ours = dng::decode_as(file, false, RawFormat::Dng);
        ASSERT_TRUE(ours) << ours.error().message();
        const auto lr = libraw::decode(file, false, RawFormat::Arw);
        ASSERT_TRUE(lr) << lr.error().message();
        expect_same_description(*ours, *lr);
        EXPECT_EQ(std::get<std::vector<std::uint16_t>>(lr->data), samples);
        // LibRaw in its helper and in this process give one answer.
        expect_same_result(lr, libraw::decode_in_process(file, false, RawFormat::Arw));

        // Metadata-only: the same description without samples.
        const auto info = libraw::decode(file, true, RawFormat::Arw);
        ASSERT_TRUE(info) << info.error().message();
        EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(info->data).empty());
        expect_same_description(*ours, *info);
        expect_same_result(info, libraw::decode_in_process(file, true, RawFormat::Arw));
    }
}

TEST(LibRawAdapter, FailuresAreErrorValues) {
    const Layout& l = LAYOUTS[1];
    const auto file = dng_file(l, ramp(std::size_t{l.width} * l.height, l.bits, 3));

    // The caller's memory bound holds before LibRaw allocates anything.
    const auto limited = libraw::decode(file, false, RawFormat::Nef, 1000);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().reason(), RawError::Kind::Limit);
    expect_same_result(limited, libraw::decode_in_process(file, false, RawFormat::Nef, 1000));
    EXPECT_TRUE(libraw::decode(file, true, RawFormat::Nef, 1u << 20)) << "metadata-only needs no sample memory";

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::vector<std::uint8_t> tiff_noise = noise;
    std::copy_n("II*\0\x08\0\0\0", 8, tiff_noise.begin());
    const Case cases[] = {
        {"empty", {}},
        {"noise", noise},
        {"a TIFF header over noise", tiff_noise},
        {"the DNG's header alone", {file.begin(), file.begin() + 200}},
    };
    for (const auto& c : cases)
        for (const bool metadata_only : {false, true}) {
            const auto r = libraw::decode(c.bytes, metadata_only, RawFormat::Pef);
            EXPECT_FALSE(r) << c.name;
            expect_same_result(r, libraw::decode_in_process(c.bytes, metadata_only, RawFormat::Pef));
        }

    // A file cut inside its samples decodes or fails, as LibRaw decides, but never crashes and
    // never hands back an image that fails the model's check.
    for (const std::size_t keep : {file.size() / 2, file.size() - 1}) {
        const auto r = libraw::decode(std::span(file).first(keep), false, RawFormat::Orf);
        if (r) EXPECT_TRUE(r->check(true));
        expect_same_result(r, libraw::decode_in_process(std::span(file).first(keep), false, RawFormat::Orf));
    }
}

TEST(LibRawAdapter, ErrorTextsNameTheFormatAndLibRaw) {
    std::vector<std::uint8_t> noise(64, 0x5A);
    const auto r = libraw::decode(noise, true, RawFormat::Srw);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "unsupported raw variant: Srw file that LibRaw " + libraw::version() + " does not read");
}

TEST(CfaTiffColour, EmbeddedTiffCompletesAMissingColourDescription) {
    using M = Value::SRational;
    const M d65{{{7, 10}, {-1, 10}, {-1, 10}, {-4, 10}, {13, 10}, {1, 10}, {-1, 10}, {2, 10}, {6, 10}}};
    const M own{{{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}}};
    IfdBuilder colour;
    colour.set(50722, d65).set(50779, shorts({21})).set(50728, rationals({{1, 3}, {1, 1}, {1, 2}}));
    const auto embedded = write_tiff({colour});
    auto padded = embedded;
    padded.resize(1'048'577, 0);  // one byte over the bound

    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> tag50459;
        bool own_matrix;
        std::optional<double> expected_m0;  // colour matrix 2, first entry
        std::optional<std::uint16_t> expected_illuminant2;
    };
    const Case cases[] = {
        {"taken from the embedded TIFF", embedded, false, 0.7, 21},
        {"the file's own matrix wins", embedded, true, 1.0, 0},
        {"an embedded TIFF over 1 MiB is ignored", padded, false, std::nullopt, 0},
        {"an unreadable embedded TIFF is ignored", std::vector<std::uint8_t>(64, 0x33), false, std::nullopt, 0},
        {"no embedded TIFF", std::nullopt, false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IfdBuilder b = cfa_dng(32, 24, 12, ramp(32 * 24, 12));
        b.entries.erase(50706);
        b.set(271, text("Hasselblad")).set(50728, rationals({{1, 2}, {1, 1}, {1, 2}}));
        if (c.own_matrix) b.set(50722, own);
        if (c.tag50459) b.set(50459, Value::Undefined{*c.tag50459});
        const auto file = write_tiff({b});
        ASSERT_EQ(probe(file), RawFormat::CfaTiff);
        for (const bool metadata_only : {false, true}) {
            const auto r = decode_with(file, metadata_only);
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->format, RawFormat::CfaTiff);
            ASSERT_EQ(r->color.color_matrix2.has_value(), c.expected_m0.has_value());
            if (c.expected_m0) EXPECT_DOUBLE_EQ(r->color.color_matrix2->m[0], *c.expected_m0);
            EXPECT_EQ(r->color.calibration_illuminant2, c.expected_illuminant2);
            // The file's own as-shot neutral stays.
            ASSERT_TRUE(r->color.as_shot_neutral);
            EXPECT_DOUBLE_EQ((*r->color.as_shot_neutral)[0], 0.5);
        }
    }
}
