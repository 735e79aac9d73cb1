/*
 * Encodes known pictures to AVIF and has independent programs judge the result: avifdec reports
 * the signalling and decodes the pixels, exiftool reads the metadata back, and Python scripts
 * compare samples with the source. Files pass between these steps through a temporary directory,
 * so each must be written before the next tool runs, and a failed encode or decode ends the test
 * before its output is used. The scripts share one Python session, while light levels are read
 * straight from the file's bytes. The refusal tests stay in memory and compare exact error
 * messages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/avif_planes.h"
#include "zorva/codecs/encode_avif.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;

using test::has;

// The payload of the first box of `type` anywhere in the file (boxes are looked up by their
// type bytes; the types asked for here occur nowhere else in our files).
std::optional<Bytes> box_payload(const Bytes& f, const std::string& type) {
    // The scan starts at 4 because the four bytes before a box's type hold its big-endian size,
    // which the loop body reads at i - 4.
    for (std::size_t i = 4; i + 4 <= f.size(); ++i) {
        if (std::memcmp(&f[i], type.data(), 4) != 0) continue;
        const std::uint32_t size = (std::uint32_t{f[i - 4]} << 24) | (std::uint32_t{f[i - 3]} << 16) | (std::uint32_t{f[i - 2]} << 8) | f[i - 1];
        // A match inside other data seldom has a plausible size before it, so such a hit is
        // skipped and the search goes on. The size counts the 8 header bytes, hence the lower
        // limit, and the box must end within the file.
        if (size < 8 || i - 4 + size > f.size()) continue;
        // With the type at offset 104 and a size of 12, the payload is bytes 108 up to 112: four
        // bytes, as for a clli box.
        return Bytes(f.begin() + static_cast<std::ptrdiff_t>(i + 4), f.begin() + static_cast<std::ptrdiff_t>(i - 4 + size));
    }
    return std::nullopt;
}

// Ramps from black to far above diffuse white, plus the values that count as black.
std::vector<float> hdr_ramp(std::uint32_t w, std::uint32_t h) {
    // Widening w first makes the whole product a size_t calculation instead of a 32-bit one that
    // could wrap.
    std::vector<float> px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // Red never quite reaches 8: at a width of 96 the last column holds 95/96 × 8, about 7.92.
        // The expected MaxCLL below depends on this peak.
        px[3 * i] = static_cast<float>(i % w) / static_cast<float>(w) * 8.0f;
        px[3 * i + 1] = static_cast<float>(i / w) / static_cast<float>(h) * 3.0f;
        px[3 * i + 2] = 0.5f;
    }
    // The first pixel is overwritten with a NaN, a negative and an infinity. If the infinity were
    // taken as light instead of black, the MaxCLL check in the PQ case could not hold.
    px[0] = std::numeric_limits<float>::quiet_NaN();
    px[1] = -1.0f;
    px[2] = std::numeric_limits<float>::infinity();
    return px;
}

// avifdec (strict) reads both transfers with the colour signalling asked for, the EXIF item
// and nothing else; its 16-bit decode matches numpy's BT.2100 signal of the source floats;
// only PQ carries the light levels.
TEST(EncodeAvifHdr, AvifdecReadsPqAndHlg) {
    test::require_tool("avifdec");
    test::require_tool("exiftool");
    test::TempDir dir;
    const std::uint32_t w = 96, h = 64;
    const std::vector<float> px = hdr_ramp(w, h);
    const auto floats = dir / "src.f32";
    // The script gets the floats as raw bytes in the machine's own order, without a header.
    test::write_file(floats, Bytes(reinterpret_cast<const std::uint8_t*>(px.data()),
                                   reinterpret_cast<const std::uint8_t*>(px.data() + px.size())));
    const auto icc = icc::write_named(space::NamedSpace::Rec2020);
    ASSERT_TRUE(icc);
    const Bytes exif = test::exif_block(), xmp = test::creator_xmp();
    EncodeMetadata m;
    // An ICC profile is handed over on purpose, so that the later "ICC Profile    : Absent" check
    // shows the HDR encoder leaves it out. The metadata fields are spans that own nothing: icc,
    // exif and xmp must outlive m.
    m.icc = std::span<const std::uint8_t>(*icc);
    m.exif = std::span<const std::uint8_t>(exif);
    m.xmp = std::span<const std::uint8_t>(xmp);
    struct Case {
        const char* name;
        bool hlg;
        const char* transfer;
    };
    for (const Case c : {Case{"pq", false, "Transfer Char. : 16"}, Case{"hlg", true, "Transfer Char. : 18"}}) {
        SCOPED_TRACE(c.name);
        const auto file = encode_avif_hdr(w, h, px, 100, 8, m, c.hlg);
        ASSERT_TRUE(file) << file.error().message();
        const auto path = dir / (std::string(c.name) + ".avif");
        test::write_file(path, *file);
        // Standard error is merged into the output so that a failed assertion shows the tool's own
        // message.
        const auto info = test::run("avifdec --info " + test::shell_quote(path) + " 2>&1");
        ASSERT_EQ(info.status, 0) << info.output;
        // These strings are matched with avifdec's column padding included, so a change of spacing
        // in its report fails here even when the file is right.
        for (const char* want : {"Resolution     : 96x64", "Bit Depth      : 10", "Format         : YUV444", "Alpha          : Absent",
                                 "Range          : Full", "Color Primaries: 9", c.transfer, "Matrix Coeffs. : 9",
                                 "ICC Profile    : Absent", "XMP Metadata   : Present", "Exif Metadata  : Present"}) {
            EXPECT_TRUE(has(info.output, want)) << want << "\n" << info.output;
        }
        const auto make = test::exiftool("-s3 -Make " + test::shell_quote(path));
        EXPECT_EQ(make.output, "Zorvacam\n");

        const auto png = dir / (std::string(c.name) + ".png");
        const auto dec = test::run("avifdec -d 16 " + test::shell_quote(path) + " " + test::shell_quote(png) + " 2>&1");
        ASSERT_EQ(dec.status, 0) << dec.output;
        std::string out;
        ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/avif_hdr_ref.py",
                                           test::shell_quote(floats) + " " + test::shell_quote(png) + " " + c.name, out))
            << out;
        std::istringstream in(out);
        // Empty script output leaves both numbers at 1e9, so the limits below fail instead of
        // passing on values that were never read.
        double worst = 1e9, mean = 1e9;
        in >> worst >> mean;
        // quantiser 0 is near-lossless in rav1e, not lossless: a few codes at the steepest ramp
        EXPECT_LT(worst, 8.0) << out;
        EXPECT_LT(mean, 1.5) << out;

        const auto clli = box_payload(*file, "clli");
        // This checks both directions: PQ must have the box and HLG must not.
        EXPECT_EQ(clli.has_value(), !c.hlg);
        if (clli) {
            // MaxCLL: 8 × 203 × (95/96) rounded up; MaxFALL: the mean luminance rounded up
            ASSERT_EQ(clli->size(), 4u);
            // The first two payload bytes are MaxCLL, high byte first: 6 and 72 give 6 × 256 + 72
            // = 1608.
            EXPECT_EQ((*clli)[0] << 8 | (*clli)[1], 1608);
        }
    }
}

// avifdec (strict) reads 8-bit pictures of every channel count as 8-bit 4:4:4 and 16-bit ones
// as 10-bit, with sRGB primaries and transfer and the Rec. 601 matrix, an alpha image only
// when some alpha is below full, and the EXIF and XMP given; its alpha decode keeps clear
// pixels clear.
TEST(EncodeAvif, AvifdecReadsEveryKindWithAlphaOnlyWhenNeeded) {
    test::require_tool("avifdec");
    test::require_tool("exiftool");
    test::TempDir dir;
    const std::uint32_t w = 40, h = 30;
    const Bytes exif = test::exif_block(), xmp = test::creator_xmp();
    EncodeMetadata m;
    m.exif = std::span<const std::uint8_t>(exif);
    m.xmp = std::span<const std::uint8_t>(xmp);
    struct Case {
        const char* name;
        std::uint8_t channels;
        bool wide;
        bool some_clear;  // every seventh pixel's alpha 0, else full
    };
    const Case cases[] = {{"grey8", 1, false, false},        {"grey_alpha8_opaque", 2, false, false},
                          {"grey_alpha8_clear", 2, false, true}, {"rgb8", 3, false, false},
                          {"rgba8_opaque", 4, false, false},   {"rgba8_clear", 4, false, true},
                          {"grey16", 1, true, false},          {"grey_alpha16_opaque", 2, true, false},
                          {"rgb16", 3, true, false},           {"rgba16_opaque", 4, true, false},
                          {"rgba16_clear", 4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes px = test::gradient(w, h, c.channels);
        // An even channel count means that the last channel is alpha. The gradient put a ramp
        // there, which has to be replaced, or the opaque cases would contain alpha below full.
        if (c.channels % 2 == 0) {
            for (std::size_t i = 0; i < std::size_t{w} * h; ++i) px[i * c.channels + c.channels - 1] = (c.some_clear && i % 7 == 0) ? 0 : 255;
        }
        std::vector<std::uint16_t> wide(px.size());
        // Multiplying by 257 maps 0 to 0 and 255 to 65535, so clear and full alpha stay exactly
        // clear and full at 16 bits.
        for (std::size_t i = 0; i < px.size(); ++i) wide[i] = static_cast<std::uint16_t>(px[i] * 257);
        const EncodeImage image = c.wide ? EncodeImage{U16(wide), w, h, c.channels} : EncodeImage{U8(px), w, h, c.channels};
        const auto file = encode_avif(image, 90, 8, m);
        ASSERT_TRUE(file) << file.error().message();
        const auto path = dir / (std::string(c.name) + ".avif");
        test::write_file(path, *file);
        const auto info = test::run("avifdec --info " + test::shell_quote(path) + " 2>&1");
        ASSERT_EQ(info.status, 0) << info.output;
        const std::string depth = std::string("Bit Depth      : ") + (c.wide ? "10" : "8");
        for (const std::string& want : {std::string("Resolution     : 40x30"), depth, std::string("Format         : YUV444"),
                                        std::string("Range          : Full"), std::string("Color Primaries: 1"),
                                        std::string("Transfer Char. : 13"), std::string("Matrix Coeffs. : 6"),
                                        std::string("Exif Metadata  : Present"), std::string("XMP Metadata   : Present")}) {
            EXPECT_TRUE(has(info.output, want)) << want << "\n" << info.output;
        }
        // Pictures with an alpha channel that is full everywhere must report no alpha, just like
        // those without the channel.
        EXPECT_EQ(has(info.output, "Alpha          : Absent"), !c.some_clear) << info.output;
        // The two lines come from different blocks, the maker from EXIF and the creator from XMP,
        // so one comparison covers both.
        const auto tags = test::exiftool("-s3 -Make -XMP-dc:Creator " + test::shell_quote(path));
        EXPECT_EQ(tags.output, "Zorvacam\nAda Zorva\n");
        if (!c.some_clear) continue;
        const auto pam = dir / (std::string(c.name) + ".png");
        const auto dec = test::run("avifdec -d 8 " + test::shell_quote(path) + " " + test::shell_quote(pam) + " 2>&1");
        ASSERT_EQ(dec.status, 0) << dec.output;
        const auto back = test::read_back(dir, {pam});
        const auto samples = back[0].u16();
        // The count must be checked before indexing: read_back returns an entry even when the
        // script failed, and its samples are then empty. Four channels are expected for the grey
        // picture with alpha too.
        ASSERT_EQ(samples.size(), std::size_t{w} * h * 4) << back[0].layout;
        int worst = 0;
        // Alpha is the fourth sample of each pixel, and the expected value repeats the
        // every-seventh pattern set before encoding.
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) worst = std::max(worst, std::abs(int{samples[i * 4 + 3]} - ((i % 7 == 0) ? 0 : 255)));
        EXPECT_LE(worst, 24);  // alpha is coded lossily, at the colour's quantiser
    }
}

// PSNR on flower.png rises with quality and stays within 1 dB of avifenc's rav1e at the same
// quantiser, speed, depth (8 bits, as the picture's) and subsampling, on a window of the flower.
TEST(EncodeAvif, FlowerPsnrBesideAvifenc) {
    test::require_tool("avifenc");
    test::require_tool("avifdec");
    test::TempDir dir;
    // This also writes window.ppm, which is both the source of avifenc's PNG and the reference for
    // the PSNR run, so it has to come first.
    const auto window = test::flower_window(dir);
    const Bytes px(window.samples.begin(), window.samples.end());
    const EncodeImage image{U8(px), static_cast<std::uint32_t>(window.width), static_cast<std::uint32_t>(window.height), 3};
    std::string files, made;
    // avifenc reads no PPM: give it the same pixels as PNG
    ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/jpeg_psnr.py",
                                       "ppm " + test::shell_quote(dir / "window.ppm") + " " + test::shell_quote(dir / "flower.png"), made))
        << made;
    const int qualities[] = {50, 75, 90};
    for (const int q : qualities) {
        const auto file = encode_avif(image, static_cast<std::uint8_t>(q), 8, {});
        ASSERT_TRUE(file) << file.error().message();
        const std::string ours = "ours" + std::to_string(q);
        test::write_file(dir / (ours + ".avif"), *file);
        // The encoder's quantiser runs to 255 and avifenc's to 63, so it is scaled and rounded:
        // 128 would become 31.6 and then 32. Giving the result as both minimum and maximum below
        // pins avifenc to it.
        const int theirs_q = static_cast<int>(std::lround(av1_quantiser(static_cast<std::uint8_t>(q)) * 63.0 / 255.0));
        const std::string theirs = "avifenc" + std::to_string(q);
        const auto enc = test::run("avifenc -c rav1e -s 8 -d 8 -y 444 --min " + std::to_string(theirs_q) + " --max " +
                                   std::to_string(theirs_q) + " " + test::shell_quote(dir / "flower.png") + " " +
                                   test::shell_quote(dir / (theirs + ".avif")) + " 2>&1");
        ASSERT_EQ(enc.status, 0) << enc.output;
        for (const std::string& name : {ours, theirs}) {
            // Both files go through the same decoder at the same depth, so the PSNR difference
            // comes from the encoders alone.
            const auto dec = test::run("avifdec -d 8 " + test::shell_quote(dir / (name + ".avif")) + " " +
                                       test::shell_quote(dir / (name + ".png")) + " 2>&1");
            ASSERT_EQ(dec.status, 0) << dec.output;
            files += " " + test::shell_quote(dir / (name + ".png"));
        }
    }
    std::string out;
    ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/jpeg_psnr.py",
                                       "psnr " + test::shell_quote(dir / "window.ppm") + files, out))
        << out;
    std::map<std::string, double> psnr;
    std::istringstream in(out);
    // The output is read as pairs of file name and PSNR, and the names are the keys looked up
    // below. If one of our files is missing, its lookup gives 0.0, which fails the rising check.
    for (std::string name; in >> name;) in >> psnr[name];
    double previous = 0.0;
    for (const int q : qualities) {
        const double ours = psnr["ours" + std::to_string(q) + ".png"], theirs = psnr["avifenc" + std::to_string(q) + ".png"];
        EXPECT_GT(ours, previous) << out;
        EXPECT_GT(ours, theirs - 1.0) << out;
        previous = ours;
    }
    std::cout << out;
}

// Each case breaks one rule and keeps the rest valid, so the message identifies the check that
// refused it. Five channels at 2 x 2 need 20 of the 48 samples, for instance, and the short buffer
// is one below the 4 × 4 × 3 = 48 needed.
TEST(EncodeAvif, Refusals) {
    const Bytes px(4 * 4 * 3, 1);
    const std::vector<float> floats(4 * 4 * 3, 0.5f);
    struct Case {
        const char* name;
        EncodeImage image;
        const char* message;
    };
    const Case cases[] = {{"float", {F32(floats), 4, 4, 3}, "AVIF encoder needs 8- or 16-bit samples"},
                          {"five_channels", {U8(px), 2, 2, 5}, "unsupported channel count 5"},
                          {"zero_height", {U8(px), 4, 0, 3}, "zero dimension"},
                          {"short_buffer", {U8(px).first(47), 4, 4, 3}, "sample buffer too short: 47 < 48"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = encode_avif(c.image, 90, 8, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
}

// A picture without light still gets light levels of 1, not 0: the four bytes are two big-endian
// 16-bit ones, MaxCLL and MaxFALL. A missing box fails as well, since an empty optional never
// equals a byte vector.
TEST(EncodeAvifHdr, LightLevelsOfBlackAreOne) {
    const std::vector<float> black(4 * 2 * 3, 0.0f);
    const auto file = encode_avif_hdr(4, 2, black, 90, 10, {}, false);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(box_payload(*file, "clli"), (Bytes{0, 1, 0, 1}));
    EXPECT_FALSE(box_payload(*file, "Exif").has_value());
}

// Unlike encode_avif, the HDR encoder answers a zero dimension with the same message as a short
// buffer. The overflowing case would need about 5.5 × 10^19 floats, more than 64 bits can count,
// and must be refused too, not accepted through a wrapped product.
TEST(EncodeAvifHdr, Refusals) {
    const std::vector<float> px(4 * 4 * 3, 0.5f);
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::size_t floats;
    };
    for (const Case c : {Case{"zero_width", 0, 4, px.size()}, Case{"zero_height", 4, 0, px.size()},
                         Case{"short", 4, 4, px.size() - 1}, Case{"overflowing", 0xFFFFFFFFu, 0xFFFFFFFFu, px.size()}}) {
        SCOPED_TRACE(c.name);
        // The view is cut to the case's count, which must not exceed the 48 floats that exist
        // because first() requires it.
        const auto r = encode_avif_hdr(c.w, c.h, std::span<const float>(px).first(c.floats), 90, 8, {}, false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "encode error: HDR AVIF: sample buffer too short");
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
