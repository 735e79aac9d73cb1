/*
 * Encodes small images in memory and lets outside tools judge the bytes: jxlinfo describes the
 * file's layout, colour and boxes, while djxl turns it back into pixels to compare with the
 * source. Most tests go through encoded(), write the result into a TempDir and read the
 * description through jxlinfo(). Both helpers record a failure and still return a value, so the
 * test carries on after them. Refusals, effort names and the quality curve are checked by calling
 * the library directly. The photo test instead measures size and PSNR beside cjxl's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "pixel_oracles.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/jxl_encode.h"
#include "zorva/codecs/pq.h"

namespace zorva::codecs::jxl_encode {
namespace {

using encode::EncodeImage;
using encode::F32;
using encode::U16;
using encode::U8;
using test::Bytes;

using test::has;

// The redirect puts the tool's error text into the same output, so a failed run explains itself in
// the test log. EXPECT is used because ASSERT returns without a value and does not compile in a
// function that returns a string.
std::string jxlinfo(const std::filesystem::path& file) {
    const auto r = test::run("jxlinfo -v " + test::shell_quote(file) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// A refused encode is recorded as a failure here and comes back as empty Bytes, so callers need no
// check of their own. Two refused encodes would compare equal, but the test has already failed by
// then.
Bytes encoded(const EncodeImage& image, const JxlOptions& o, const encode::EncodeMetadata& m = {}) {
    auto r = encode_jxl(image, o, m);
    EXPECT_TRUE(r) << r.error().message();
    return r ? std::move(*r) : Bytes{};
}

TEST(JxlEncode, EffortNames) {
    struct Case {
        const char* text;
        std::optional<JxlEffort> want;
    };
    // Case is ignored but spaces are not trimmed, so " fast" is as unknown as "best" or the empty
    // string. An unknown name gives nullopt rather than a default effort.
    const Case cases[] = {{"fast", JxlEffort::Fast}, {"FAST", JxlEffort::Fast}, {"Normal", JxlEffort::Normal},
                          {"best", std::nullopt},    {"", std::nullopt},        {" fast", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parse_effort(c.text), c.want) << c.text;
    EXPECT_EQ(effort_name(JxlEffort::Fast), "fast");
    EXPECT_EQ(effort_name(JxlEffort::Normal), "normal");
}

// Lossless files come back exact through djxl, in the layout the pixels call for: grey as
// RGB, opaque alpha dropped, one translucent pixel keeping it.
TEST(JxlEncode, LosslessIsExactAndTheLayoutFollowsThePixels) {
    test::require_tool("djxl");
    test::require_tool("jxlinfo");
    test::TempDir dir;
    const std::uint32_t w = 23, h = 9;
    struct Case {
        const char* name;
        int depth;
        std::uint8_t channels;
        bool translucent;
        const char* kind;  // jxlinfo's summary
    };
    const Case cases[] = {
        {"grey_8", 8, 1, false, "8-bit RGB"},          {"grey_alpha_opaque_8", 8, 2, false, "8-bit RGB"},
        {"grey_alpha_8", 8, 2, true, "8-bit RGBA"},    {"rgb_8", 8, 3, false, "8-bit RGB"},
        {"rgba_8", 8, 4, true, "8-bit RGBA"},          {"rgb_16", 16, 3, false, "16-bit RGB"},
        {"rgba_opaque_16", 16, 4, false, "16-bit RGB"}, {"rgba_16", 16, 4, true, "16-bit RGBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes px8 = test::gradient(w, h, c.channels);
        std::vector<std::uint16_t> px16(px8.size());
        // Times 257 spreads 0..255 over 0..65535 with equal high and low bytes; adding i % 251
        // makes the two bytes differ, so a path that kept only 8 bits would be caught. For
        // example, 100 at index 7 becomes 25700 + 7 = 25707. Near the top the cast wraps (255 at
        // index 250 gives 65785, stored as 249), which does no harm because only an exact return
        // matters.
        for (std::size_t i = 0; i < px8.size(); ++i) px16[i] = static_cast<std::uint16_t>(px8[i] * 257 + i % 251);
        if (c.channels == 2 || c.channels == 4) {
            // Alpha is the last channel in both layouts, so the gradient's own values there are
            // overwritten with the opaque maximum, 255 or 65535.
            for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
                px8[p * c.channels + c.channels - 1] = 255;
                px16[p * c.channels + c.channels - 1] = 65535;
            }
            if (c.translucent) {
                // One pixel, a single step below opaque, is the smallest departure that must keep
                // the alpha channel. With four channels this is sample 5 * 4 + 3 = 23, with two it
                // is 5 * 2 + 1 = 11.
                px8[5 * c.channels + c.channels - 1] = 254;
                px16[5 * c.channels + c.channels - 1] = 65534;
            }
        }
        const EncodeImage image = c.depth == 8 ? EncodeImage{U8(px8), w, h, c.channels} : EncodeImage{U16(px16), w, h, c.channels};
        const Bytes jxl = encoded(image, {.lossless = true, .effort = JxlEffort::Fast});
        const auto path = dir / (std::string(c.name) + ".jxl");
        test::write_file(path, jxl);
        // The newline is part of the match: "8-bit RGB" is also the start of "8-bit RGBA", so
        // without it an alpha channel that should have been dropped would go unnoticed.
        EXPECT_TRUE(has(jxlinfo(path), std::string("lossless, ") + c.kind + "\n")) << jxlinfo(path);
        const auto r = test::run("djxl " + test::shell_quote(path) + " " + test::shell_quote(dir / "out.png") + " 2>&1");
        // Stops the test here because out.png is reused by every case: after a failed djxl the
        // previous case's picture could be read in its place.
        ASSERT_EQ(r.status, 0) << r.output;
        const auto back = test::read_back(dir, {dir / "out.png"}).at(0).u16();
        // What the file should hold: RGB(A) of the source.
        std::vector<std::uint16_t> want;
        for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
            // Reads a source sample at its own depth. 8-bit values are only widened in type, not
            // scaled, so 200 is expected back as 200 and not as 51400.
            const auto s = [&](std::size_t ch) { return c.depth == 8 ? std::uint16_t{px8[p * c.channels + ch]} : px16[p * c.channels + ch]; };
            if (c.channels <= 2) {
                // Grey is expected three times over, since the file holds it as RGB.
                want.insert(want.end(), {s(0), s(0), s(0)});
            } else {
                want.insert(want.end(), {s(0), s(1), s(2)});
            }
            // For grey with alpha this is channel 1, for RGBA channel 3. Opaque alpha is left out
            // of the expectation, which leaves three samples per pixel.
            if (c.translucent) want.push_back(s(c.channels - 1));
        }
        EXPECT_TRUE(back == want) << "pixels differ";
    }
}

// Float is HDR only: PQ codes in 16 bits, Rec. 2020 PQ with a 10,000 cd/m² target.
TEST(JxlEncode, FloatSamplesAreRec2020Pq) {
    test::require_tool("djxl");
    test::require_tool("jxlinfo");
    test::TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two pixels of RGBA: alpha clamped, NaN alpha opaque.
    const std::vector<float> px = {1.0f, 49.27f, -1.0f, 0.5f, nan, 0.25f, 2.0f, nan};
    // The same samples are refused under encoding 2 and accepted under encoding 3 below, so it is
    // the encoding that decides, not the NaN or the negative value.
    const auto refused = encode_jxl({F32(px), 2, 1, 4}, {.encoding = 2}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "encode error: JPEG XL float samples are written as HDR (Rec. 2020 PQ) only");
    const Bytes jxl = encoded({F32(px), 2, 1, 4}, {.lossless = true, .encoding = 3});
    test::write_file(dir / "pq.jxl", jxl);
    const std::string info = jxlinfo(dir / "pq.jxl");
    EXPECT_TRUE(has(info, "16-bit RGBA\n")) << info;
    EXPECT_TRUE(has(info, "Rec.2100 primaries") || has(info, "2100")) << info;
    EXPECT_TRUE(has(info, "PQ transfer function")) << info;
    EXPECT_TRUE(has(info, "intensity_target: 10000")) << info;
    ASSERT_EQ(test::run("djxl " + test::shell_quote(dir / "pq.jxl") + " " + test::shell_quote(dir / "pq.png")).status, 0);
    const auto back = test::read_back(dir, {dir / "pq.png"}).at(0).u16();
    // Builds the expected codes with the library's own PQ functions, so the comparison tests the
    // route through the file; the PQ numbers themselves are pinned by the last check.
    const auto code = [](float v) { return encode::pq_code(encode::pq_nits(v)); };
    // 49.27 stands for about 10,002 cd/m² (1.0 being 203), just over the PQ ceiling, and so lands
    // on 65535. The negative and the NaN colour both become 0. Alpha is not PQ-coded: 0.5 gives
    // 32767.5, rounded to 32768, and NaN becomes opaque.
    EXPECT_EQ(back, (std::vector<std::uint16_t>{code(1.0f), 65535, 0, 32768, 0, code(0.25f), code(2.0f), 65535}));
    EXPECT_NEAR(code(1.0f), 38055, 1);
}

// The profile is ProPhoto while encoding 1 signals P3, so jxlinfo shows which of the two was
// written. Lossless keeps the profile; lossy names the encoding and leaves the profile out. Exif
// and XMP must be present in both.
TEST(JxlEncode, MetadataBoxesAndTheProfileOnlyWhenLossless) {
    test::require_tool("jxlinfo");
    test::require_tool("exiftool");
    test::TempDir dir;
    const auto icc = icc::write_named(space::NamedSpace::ProPhotoRgb);
    ASSERT_TRUE(icc);
    const Bytes px = test::gradient(16, 16, 3), exif = test::exif_block(), xmp = test::creator_xmp();
    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const Bytes jxl = encoded({U8(px), 16, 16, 3}, {.lossless = lossless, .encoding = 1, .quality = 80},
                                  {.icc = *icc, .exif = exif, .xmp = xmp, .dpi = 300});
        const auto path = dir / "meta.jxl";
        test::write_file(path, jxl);
        const std::string info = jxlinfo(path);
        EXPECT_TRUE(has(info, "box: type: \"Exif\"")) << info;
        // Box types are four characters long, so the space after "xml" belongs to the name.
        EXPECT_TRUE(has(info, "box: type: \"xml \"")) << info;
        if (lossless) {
            EXPECT_TRUE(has(info, "ICC profile")) << info;
        } else {
            EXPECT_TRUE(has(info, "P3 primaries") || has(info, "DCI-P3")) << info;
            EXPECT_TRUE(has(info, "sRGB transfer function")) << info;
        }
        // Three -s options print bare values, one per line in the order asked for, so the output
        // can be compared whole. Make has to come from the Exif box and Creator from the XMP box.
        const auto r = test::exiftool("-n -s -s -s -Make -Creator " + test::shell_quote(path));
        EXPECT_EQ(r.output, "Zorvacam\nAda Zorva\n");
        if (lossless) {
            // exiftool does not read the codestream's profile; djxl gives it back.
            ASSERT_EQ(test::run("djxl --icc_out=" + test::shell_quote(dir / "icc.bin") + " " + test::shell_quote(path) + " " +
                                test::shell_quote(dir / "meta.png"))
                          .status,
                      0);
            EXPECT_EQ(test::read_file(dir / "icc.bin"), *icc);
        }
    }
}

TEST(JxlEncode, SignalledColourAndQualityClamps) {
    test::require_tool("jxlinfo");
    test::TempDir dir;
    const Bytes px = test::gradient(16, 16, 3);
    struct Case {
        std::uint8_t encoding;
        const char* primaries;
        const char* transfer;
    };
    // Encoding 3, the PQ one, is covered by the float test. These three are not HDR and so must
    // not carry its 10,000 cd/m² target.
    for (const Case& c : {Case{0, "sRGB primaries", "sRGB transfer function"}, Case{1, "P3", "sRGB transfer function"},
                          Case{2, "2100", "709 transfer function"}}) {
        SCOPED_TRACE(c.encoding);
        test::write_file(dir / "c.jxl", encoded({U8(px), 16, 16, 3}, {.encoding = c.encoding}));
        const std::string info = jxlinfo(dir / "c.jxl");
        EXPECT_TRUE(has(info, c.primaries)) << info;
        EXPECT_TRUE(has(info, c.transfer)) << info;
        EXPECT_FALSE(has(info, "intensity_target: 10000")) << info;
    }
    // Comparing whole files shows the clamp without needing to know the resulting distance: 0 acts
    // as 1, and 250 as 100. It relies on equal input giving equal bytes.
    EXPECT_EQ(encoded({U8(px), 16, 16, 3}, {.quality = 0}), encoded({U8(px), 16, 16, 3}, {.quality = 1}));
    EXPECT_EQ(encoded({U8(px), 16, 16, 3}, {.quality = 250}), encoded({U8(px), 16, 16, 3}, {.quality = 100}));
    EXPECT_FLOAT_EQ(distance_of(90), 1.0f);
    EXPECT_FLOAT_EQ(distance_of(30), 6.4f);
    // Below 30 the distance climbs exponentially: at 10 it is 6.4 + 39.0625 / 6.25 = 12.65.
    EXPECT_NEAR(distance_of(10), 6.4 + std::pow(2.5, 4.0) / 6.25, 1e-4);
    EXPECT_FLOAT_EQ(distance_of(4), 25.0f);  // the curve gives 27.6, beyond what libjxl takes
    EXPECT_FLOAT_EQ(distance_of(1), 25.0f);
    // Progressive and fast encodes still decode.
    test::write_file(dir / "p.jxl", encoded({U8(px), 16, 16, 3}, {.effort = JxlEffort::Fast, .progressive = true}));
    EXPECT_EQ(test::run("djxl " + test::shell_quote(dir / "p.jxl") + " " + test::shell_quote(dir / "p.png")).status, 0);
}

// A real photo (a window of the flower) against cjxl 0.7 at the same quality and effort 7: the
// same size within 2 % and the same PSNR within 0.2 dB.
TEST(JxlEncode, PhotoMatchesCjxl) {
    test::require_tool("cjxl");
    test::require_tool("djxl");
    test::TempDir dir;
    const test::Pixels src = test::flower_window(dir);
    std::string out;
    const Bytes px(src.samples.begin(), src.samples.end());
    const auto w = static_cast<std::uint32_t>(src.width), h = static_cast<std::uint32_t>(src.height);
    // Gathers the six decoded pictures as one argument list, so that a single Python run measures
    // them all against the same source window.
    std::string files;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    for (const int q : {50, 75, 90}) {
        SCOPED_TRACE(q);
        const Bytes ours = encoded({U8(px), w, h, 3}, {.quality = static_cast<std::uint8_t>(q)});
        const auto name = "q" + std::to_string(q);
        test::write_file(dir / (name + ".ours.jxl"), ours);
        auto r = test::run("cjxl -q " + std::to_string(q) + " -e 7 " + test::shell_quote(dir / "window.ppm") + " " +
                           test::shell_quote(dir / (name + ".cjxl.jxl")) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::size_t theirs = test::read_file(dir / (name + ".cjxl.jxl")).size();
        // The ratio is taken against cjxl's size: 10,100 bytes against 10,000 pass, 10,300 do not.
        // Being smaller by more than 2 % fails as well.
        EXPECT_NEAR(static_cast<double>(ours.size()) / static_cast<double>(theirs), 1.0, 0.02) << ours.size() << " vs " << theirs;
        sizes.push_back({ours.size(), theirs});
        // One decoder serves both files, so a difference in PSNR comes from the encoding alone.
        for (const char* who : {"ours", "cjxl"}) {
            const auto base = dir / (name + "." + who);
            r = test::run("djxl " + test::shell_quote(base.string() + ".jxl") + " " + test::shell_quote(base.string() + ".png") + " 2>&1");
            ASSERT_EQ(r.status, 0) << r.output;
            files += " " + test::shell_quote(base.string() + ".png");
        }
    }
    ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/jpeg_psnr.py",
                                       "psnr " + test::shell_quote(dir / "window.ppm") + files, out));
    const auto psnr = zorva_test::parse_named(out);
    // Indexes sizes, which was filled in the order of the first loop; both loops must keep the
    // same list of qualities or the printed sizes belong to another picture.
    int i = 0;
    for (const int q : {50, 75, 90}) {
        const auto name = "q" + std::to_string(q);
        const double ours = psnr.at(name + ".ours.png").at(0), theirs = psnr.at(name + ".cjxl.png").at(0);
        EXPECT_NEAR(ours, theirs, 0.2) << name;
        std::printf("flower window jxl %s: ours %zu bytes %.2f dB, cjxl %zu bytes %.2f dB\n", name.c_str(), sizes[i].first, ours,
                    sizes[i].second, theirs);
        ++i;
    }
}

TEST(JxlEncode, ChecksComeFirst) {
    const Bytes px(4 * 4 * 3, 1);
    // 4 x 4 pixels of three channels need 48 samples and the view offers 47, so the encoder must
    // refuse on the count.
    const auto r = encode_jxl({U8(px).first(47), 4, 4, 3}, {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "encode error: sample buffer too short: 47 < 48");
}

}  // namespace
}  // namespace zorva::codecs::jxl_encode
