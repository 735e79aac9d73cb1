/*
 * Writes small DNG files in memory and checks the decoded image or the exact error. A test takes a
 * builder from the fixture, sets or erases tags by number, and has the resulting file bytes
 * decoded, usually through decode_dng. Builders are copied on the way in, so one can be changed
 * and decoded again; tags set for an earlier check then stay in force for the next. The choice of
 * raw IFD and the row order are also checked directly, on the parsed TIFF and the field map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dng_fixture.h"
#include "zorva/raw/dng.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/probe.h"

using namespace zorva::raw;
using namespace zorva_raw_test;

namespace {

constexpr std::uint32_t W = 8, H = 6;

// The format is given by the caller rather than found from the bytes, which lets one file be read
// as a DNG or as a CFA TIFF.
std::expected<RawImage, RawError> decode_dng(IfdBuilder b, bool metadata_only = false,
                                             RawFormat f = RawFormat::Dng) {
    return dng::decode_as(write_tiff({std::move(b)}), metadata_only, f);
}

}  // namespace

TEST(DngReader, UncompressedDepthsDecodeExactly) {
    for (const unsigned bits : {8u, 10u, 12u, 14u, 16u}) {
        const auto s = ramp(W * H, bits, bits);
        // Byte order reaches the samples only at 16 bits; at the smaller depths the packed bytes
        // are the same and only the rest of the file changes. Both calls need the same order, or
        // 16-bit samples come out swapped.
        for (const auto order : {ByteOrder::Little, ByteOrder::Big}) {
            const auto r = dng::decode_as(write_tiff({cfa_dng(W, H, bits, s, order)}, order), false, RawFormat::Dng);
            ASSERT_TRUE(r) << bits << ": " << r.error().message();
            EXPECT_EQ(std::get<std::vector<std::uint16_t>>(r->data), s) << bits;
            EXPECT_EQ(r->bits_per_sample, bits);
            // No white tag is written, so white is the highest value of the depth: 1023 for 10
            // bits.
            EXPECT_EQ(r->white, std::vector<float>{static_cast<float>((1u << bits) - 1)});
            EXPECT_EQ(r->cfa->name(), "RGGB");
            EXPECT_EQ(r->metadata.width, W);
            EXPECT_EQ(r->metadata.make, "Test");
        }
    }
}

TEST(DngReader, LevelsAreasCropAndScale) {
    struct Case {
        const char* name;
        void (*tags)(IfdBuilder&);
        void (*expect)(const RawImage&);
    };
    // Among the short cases, a scale of 1, 2 gives aspect 2 but 1, 1.2 gives 1, and plane colours
    // 1, 0, 2 exchange red and green, so the stored 0, 1, 1, 2 becomes 1, 0, 0, 2.
    const Case cases[] = {
        {"white keeps only positive values", [](IfdBuilder& b) { b.set(50717, longs({0, 4000})); },
         [](const RawImage& r) { EXPECT_EQ(r.white, std::vector<float>{4000.0f}); }},
        {"black of the wrong count collapses to its first value",
         [](IfdBuilder& b) { b.set(50713, shorts({2, 2})).set(50714, longs({64, 65, 66})); },
         [](const RawImage& r) { EXPECT_EQ(r.black, BlackLevel::uniform(64.0f)); }},
        {"black pattern with deltas",
         [](IfdBuilder& b) {
             b.set(50713, shorts({2, 2})).set(50714, longs({10, 20, 30, 40}));
             // Two column deltas for eight columns and one row delta for six rows are kept as
             // written, neither padded nor refused.
             b.set(50715, floats({1, 2})).set(50716, floats({0.5f}));
         },
         [](const RawImage& r) {
             EXPECT_EQ(r.black.values, (std::vector<float>{10, 20, 30, 40}));
             EXPECT_EQ(r.black.repeat_rows, 2u);
             EXPECT_EQ(r.black.delta_h, (std::vector<float>{1, 2}));
             EXPECT_EQ(r.black.delta_v, (std::vector<float>{0.5f}));
         }},
        {"active area bottom above top: whole image", [](IfdBuilder& b) { b.set(50829, longs({10, 20, 5, 30})); },
         [](const RawImage& r) { EXPECT_EQ(r.active_area, (Rect{0, 0, W, H})); }},
        {"crop cut to the active area",
         [](IfdBuilder& b) {
             // The area is stored as top, left, bottom, right: columns 2 up to 8 and rows 1 up to
             // 5, a rectangle of 6 x 4 at (2, 1). The crop is stored as x, y and starts at (2, 1)
             // inside that, which leaves 4 x 3 of the 100 x 100 asked for.
             b.set(50829, longs({1, 2, 5, 8}));
             b.set(50719, longs({2, 1})).set(50720, longs({100, 100}));
         },
         [](const RawImage& r) {
             EXPECT_EQ(r.active_area, (Rect{2, 1, 6, 4}));
             EXPECT_EQ(r.default_crop, (Rect{2, 1, 4, 3}));
             EXPECT_EQ(r.metadata.width, 4u);
         }},
        {"default scale 1, 2", [](IfdBuilder& b) { b.set(50718, longs({1, 2})); },
         [](const RawImage& r) { EXPECT_EQ(r.pixel_aspect, 2.0f); }},
        {"default scale 1, 1.2", [](IfdBuilder& b) { b.set(50718, rationals({{1, 1}, {12, 10}})); },
         [](const RawImage& r) { EXPECT_EQ(r.pixel_aspect, 1.0f); }},
        {"orientation 6", [](IfdBuilder& b) { b.set(274, shorts({6})); },
         [](const RawImage& r) { EXPECT_EQ(r.orientation, zorva::base::Orientation::Rotate90); }},
        {"CFAPlaneColor 1, 0, 2", [](IfdBuilder& b) { b.set(50710, bytes_value({1, 0, 2})); },
         [](const RawImage& r) { EXPECT_EQ(r.cfa->pattern, (std::vector<std::uint8_t>{1, 0, 0, 2})); }},
        {"colour matrix and neutral",
         [](IfdBuilder& b) {
             b.set(50721, Value::SRational{{{2, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}}});
             b.set(50728, rationals({{1, 2}, {1, 1}, {1, 4}})).set(50778, shorts({21}));
             b.set(50730, Value::SRational{{{-1, 2}}});
         },
         [](const RawImage& r) {
             ASSERT_TRUE(r.color.color_matrix1);
             EXPECT_EQ(r.color.color_matrix1->m[0], 2.0);
             EXPECT_EQ(r.color.as_shot_neutral, (std::array<double, 3>{0.5, 1.0, 0.25}));
             EXPECT_EQ(r.color.calibration_illuminant1, 21);
             EXPECT_EQ(r.color.baseline_exposure, -0.5);
             EXPECT_FALSE(r.color.color_matrix2);
         }},
    };
    for (const auto& c : cases) {
        IfdBuilder b = cfa_dng(W, H, 12, ramp(W * H, 12));
        c.tags(b);
        const auto r = decode_dng(b);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        SCOPED_TRACE(c.name);
        c.expect(*r);
    }
}

TEST(DngReader, CfaPhaseFollowsTheActiveArea) {
    // Active area from column 1: the stored pattern belongs to the area, so image column 1 is red.
    IfdBuilder b = cfa_dng(W, H, 12, ramp(W * H, 12));
    // With the left edge at 1, the pattern's red falls on image column 1, so column 0 is green and
    // the whole image reads GRBG.
    b.set(50829, longs({0, 1, H, W}));
    auto r = decode_dng(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cfa->name(), "GRBG");
    EXPECT_EQ(r->normalized()->cfa->name(), "RGGB");
    // With this Software text the stored pattern is taken from the image origin instead, and the
    // spaces around it do not matter. The longer text below does not match, so the area rule is
    // back.
    b.set(305, text(" Kelvara Zorva "));  // the program's own older files: image phase
    EXPECT_EQ(decode_dng(b)->cfa->name(), "RGGB");
    b.set(305, text("Kelvara Zorva DNG 2"));
    EXPECT_EQ(decode_dng(b)->cfa->name(), "GRBG");
}

TEST(DngReader, CfaErrors) {
    struct Case {
        const char* name;
        void (*tags)(IfdBuilder&);
        RawFormat format;
        RawError expected;
    };
    // A repeat of 17 is refused, a 2 x 2 pattern needs 4 entries and gets 3, and colour code 3
    // lies outside red, green and blue.
    const Case cases[] = {
        {"layout", [](IfdBuilder& b) { b.set(50711, shorts({2})); }, RawFormat::Dng,
         RawError::unsupported("non-rectangular CFA layout")},
        {"repeat", [](IfdBuilder& b) { b.set(33421, shorts({17, 2})); }, RawFormat::Dng,
         RawError::corrupt("bad CFARepeatPatternDim")},
        {"missing", [](IfdBuilder& b) { b.entries.erase(33422); }, RawFormat::Dng,
         RawError::corrupt("missing CFAPattern")},
        {"size", [](IfdBuilder& b) { b.set(33422, bytes_value({0, 1, 2})); }, RawFormat::Dng,
         RawError::corrupt("CFAPattern size mismatch")},
        {"colours", [](IfdBuilder& b) { b.set(33422, bytes_value({0, 1, 3, 2})); }, RawFormat::Dng,
         RawError::unsupported("CFA with more than three colours")},
    };
    for (const auto& c : cases) {
        IfdBuilder b = cfa_dng(W, H, 12, ramp(W * H, 12));
        c.tags(b);
        const auto r = decode_dng(b, false, c.format);
        // error() may be called only when there is no value, so a decode that succeeds has to stop
        // the test here.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.expected) << c.name;
    }
    IfdBuilder b = cfa_dng(W, H, 12, ramp(W * H, 12));
    b.entries.erase(33422);
    // The same missing pattern that fails a DNG falls back to RGGB in the CFA TIFF format.
    EXPECT_EQ(decode_dng(b, false, RawFormat::CfaTiff)->cfa->name(), "RGGB");
}

TEST(DngReader, RawIfdChoice) {
    // IFD0 a small preview, the raw image in a sub-IFD; a larger reduced-resolution IFD never wins.
    IfdBuilder preview = cfa_dng(2, 2, 8, ramp(4, 8));
    preview.set(254, longs({1})).set(262, shorts({2}));
    IfdBuilder raw = cfa_dng(W, H, 12, ramp(W * H, 12));
    raw.entries.erase(50706);
    // This has 256 pixels against 48. On size alone it would win, but tag 254 set to 1 marks it as
    // reduced resolution and rules it out.
    IfdBuilder reduced = cfa_dng(16, 16, 8, ramp(256, 8));
    reduced.entries.erase(50706);
    reduced.set(254, longs({1}));
    preview.sub_ifds = {raw, reduced};
    const auto bytes = write_tiff({preview});
    const auto t = zorva::tiff::Tiff::parse(bytes);
    ASSERT_TRUE(t);
    const zorva::tiff::Ifd* chosen = dng::raw_ifd(*t);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->u32(256), W);
    EXPECT_EQ(dng::decode_as(bytes, false, RawFormat::Dng)->width, W);
    // Equal areas: the later IFD.
    IfdBuilder second = raw;
    second.set(272, text("second"));
    preview.sub_ifds = {raw, second};
    const auto t2 = zorva::tiff::Tiff::parse(write_tiff({preview}));
    EXPECT_EQ(dng::raw_ifd(*t2)->string(272), "second");
}

TEST(DngReader, InterleavingAndLinearisation) {
    // Entry i is the image row of stored row i; each field takes every n-th row from its own
    // start. Five rows by 3 give 0, 3, then 1, 4, then 2 alone, so fields may differ in length.
    EXPECT_EQ(dng::field_map(6, 2), (std::vector<std::size_t>{0, 2, 4, 1, 3, 5}));
    EXPECT_EQ(dng::field_map(5, 3), (std::vector<std::size_t>{0, 3, 1, 4, 2}));
    // Stored rows 0, 2, 4, 1, 3, 5 with row factor 2.
    std::vector<std::uint16_t> image(W * H);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint16_t>(i);
    std::vector<std::uint16_t> stored;
    for (const std::size_t row : {0, 2, 4, 1, 3, 5})
        stored.insert(stored.end(), image.begin() + row * W, image.begin() + (row + 1) * W);
    IfdBuilder b = cfa_dng(W, H, 16, stored);
    b.set(50975, shorts({2}));
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(decode_dng(b)->data), image);
    // A row factor of 0 acts like 1 and leaves the rows as stored; the column factor is accepted
    // at 1 and refused at 2 below.
    b.set(50975, shorts({0})).set(52547, shorts({1}));
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(decode_dng(b)->data), stored);
    b.set(52547, shorts({2}));
    EXPECT_EQ(decode_dng(b).error(), RawError::unsupported("interleave factors 0 \u00d7 2"));

    // A 256-entry table maps 300 to its last entry.
    std::vector<std::uint16_t> s(W * H, 300);
    s[0] = 3;
    IfdBuilder lin = cfa_dng(W, H, 16, s);
    std::vector<std::uint16_t> table(256);
    for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<std::uint16_t>(i * 10);
    lin.set(50712, shorts(table));
    const auto r = decode_dng(lin);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->linearized);
    // Sample 3 takes table[3] = 30, and 300, past index 255, takes table[255] = 2550.
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(r->data)[0], 30);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(r->data)[1], 2550);
}

TEST(DngReader, FloatsAndMetadataOnly) {
    // A LinearRaw float DNG: default white 1.0, +inf becomes white, NaN 0.
    std::vector<float> px{0.25f, 1.5f, std::numeric_limits<float>::infinity(), std::nanf(""), -0.5f, 0.0f};
    std::vector<std::uint8_t> bytes(px.size() * 4);
    std::memcpy(bytes.data(), px.data(), bytes.size());
    IfdBuilder b;
    b.set(50706, bytes_value({1, 4, 0, 0})).set(256, longs({2})).set(257, longs({1}));
    b.set(258, shorts({32, 32, 32})).set(259, shorts({1})).set(262, shorts({34892})).set(277, shorts({3}));
    b.set(339, shorts({3, 3, 3}));
    b.set_image(StripData{1, {bytes}});
    const auto r = decode_dng(b);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(r->cfa);
    EXPECT_EQ(r->white, std::vector<float>{1.0f});
    // Only the values that are not finite change: 1.5 above white and -0.5 below zero pass
    // through.
    EXPECT_EQ(std::get<std::vector<float>>(r->data), (std::vector<float>{0.25f, 1.5f, 1.0f, 0.0f, -0.5f, 0.0f}));

    // Compression 9 is refused in a full decode but described in metadata-only mode.
    IfdBuilder vc5 = cfa_dng(W, H, 12, ramp(W * H, 12));
    vc5.set(259, shorts({9}));
    EXPECT_EQ(decode_dng(vc5).error(), RawError::unsupported("DNG compression 9 (GoPro VC-5) is not decoded yet"));
    // Metadata-only mode still fills in the size and leaves an empty sample vector, so a file
    // whose samples cannot be decoded can still be described.
    const auto info = decode_dng(vc5, true);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(info->data).empty());
    EXPECT_EQ(info->width, W);

    // probe_info gives what a full decode gives, without samples.
    IfdBuilder full = cfa_dng(W, H, 12, ramp(W * H, 12));
    full.set(50829, longs({1, 2, 5, 8})).set(50721, Value::SRational{{{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}}});
    const auto file = write_tiff({full});
    const auto decoded = decode(file);
    const auto described = probe_info(file);
    ASSERT_TRUE(decoded && described);
    EXPECT_EQ(described->active_area, decoded->active_area);
    EXPECT_EQ(described->default_crop, decoded->default_crop);
    EXPECT_EQ(described->color, decoded->color);
    EXPECT_EQ(described->cfa, decoded->cfa);
}

TEST(DngReader, NoRawIfdAndBadSampleCounts) {
    IfdBuilder b = cfa_dng(W, H, 8, ramp(W * H, 8));
    // Photometric 2 is RGB, neither a colour filter array nor LinearRaw, so no IFD qualifies.
    b.set(262, shorts({2}));
    EXPECT_EQ(decode_dng(b).error(), RawError::corrupt("DNG without a raw image IFD"));
    IfdBuilder two = cfa_dng(W, H, 8, ramp(W * H * 2, 8));
    two.set(277, shorts({2})).set(258, shorts({8, 8}));
    EXPECT_EQ(decode_dng(two).error(), RawError::unsupported("2 samples per pixel"));
    IfdBuilder rgb_cfa = cfa_dng(W, H, 8, ramp(W * H * 3, 8));
    // Three samples per pixel are accepted in the LinearRaw float test; it is their meeting with a
    // CFA photometric that is refused.
    rgb_cfa.set(277, shorts({3})).set(258, shorts({8, 8, 8}));
    rgb_cfa.set_image(StripData{H, {pack_msb(ramp(W * H * 3, 8), 8, W * 3)}});
    EXPECT_EQ(decode_dng(rgb_cfa).error(), RawError::unsupported("CFA data with several samples per pixel"));
}
