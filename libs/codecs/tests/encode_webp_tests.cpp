/*
 * Holds the lossless WebP encoder to what outside tools make of its output: dwebp turns each file
 * back into samples, and webpmux lists and extracts the metadata chunks. Files pass through a
 * temporary directory, since the tools are run as commands on paths. Refused inputs are checked by
 * their exact message, so wording changes in the encoder show up here. PSD export is compared with
 * the PSD codec's own result instead of being decoded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "pixel_oracles.h"
#include "tools.h"
#include "zorva/codecs/encode_webp.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/psd.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;

// A gradient whose alpha (2 or 4 channels) is 0 on every third pixel, so the colour of fully
// transparent pixels must survive too.
Bytes with_clear_pixels(std::size_t w, std::size_t h, std::size_t channels) {
    Bytes px = test::gradient(w, h, channels);
    // Even channel counts are the ones with alpha, which comes last in the pixel: for 4 channels,
    // pixel 3 has its alpha at 3 * 4 + 3 = 15.
    if (channels % 2 == 0) {
        for (std::size_t i = 0; i < w * h; i += 3) px[i * channels + channels - 1] = 0;
    }
    return px;
}

// dwebp's RGBA reading of every channel count matches the source exactly, grey spread over
// R, G and B and alpha 255 where there was none.
TEST(EncodeWebp, DwebpReadsExactPixelsForEveryChannelCount) {
    test::require_tool("dwebp");
    test::TempDir dir;
    const std::uint32_t w = 37, h = 11;
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
        // The cast to int makes the trace print a number; streamed as it is, an 8-bit integer
        // would come out as a character.
        SCOPED_TRACE(int{channels});
        const Bytes px = with_clear_pixels(w, h, channels);
        const auto file = encode_webp_lossless({U8(px), w, h, channels}, {});
        ASSERT_TRUE(file) << file.error().message();
        const auto in = dir / ("c" + std::to_string(channels) + ".webp");
        const auto out = dir / ("c" + std::to_string(channels) + ".pam");
        test::write_file(in, *file);
        const auto pam = test::run_and_read_pnm("dwebp -pam " + test::shell_quote(in) + " -o " + test::shell_quote(out) + " 2>&1", out);
        ASSERT_EQ(pam.width, w);
        ASSERT_EQ(pam.height, h);
        // The comparison below steps through the samples four at a time, so it relies on this
        // check as well as on the two sizes.
        ASSERT_EQ(pam.channels, 4u);
        // Mismatches are counted and reported once per channel count, as 37 x 11 pixels of 4
        // samples could otherwise give 1628 separate failures.
        int wrong = 0;
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            const std::uint8_t* s = &px[i * channels];
            // What RGBA should read for each layout: grey 9 with alpha 0 becomes {9, 9, 9, 0}, and
            // RGB {1, 2, 3} becomes {1, 2, 3, 255}.
            const std::uint16_t want[4] = {s[0], channels >= 3 ? s[1] : s[0], channels >= 3 ? s[2] : s[0],
                                           static_cast<std::uint16_t>(channels == 2 ? s[1] : channels == 4 ? s[3] : 255)};
            for (int c = 0; c < 4; ++c) wrong += pam.samples[i * 4 + c] != want[c];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// webpmux lists the three chunks, and gives back each block byte for byte; a file without
// metadata stays a plain lossless one.
TEST(EncodeWebp, MetadataChunksWebpmuxReadsBack) {
    test::require_tool("webpmux");
    test::TempDir dir;
    const auto icc = icc::write_named(space::NamedSpace::DisplayP3);
    ASSERT_TRUE(icc);
    const Bytes exif = test::exif_block(), xmp = test::creator_xmp();
    const Bytes px = test::gradient(16, 9, 3);
    const EncodeImage image{U8(px), 16, 9, 3};
    EncodeMetadata m;
    // The metadata takes views, not copies, so the profile and both blocks stay in named locals
    // until the encoder has run.
    m.icc = std::span<const std::uint8_t>(*icc);
    m.exif = std::span<const std::uint8_t>(exif);
    m.xmp = std::span<const std::uint8_t>(xmp);
    m.dpi = 300;
    const auto file = encode_webp_lossless(image, m);
    ASSERT_TRUE(file) << file.error().message();
    const auto path = dir / "meta.webp";
    test::write_file(path, *file);
    const auto info = test::run("webpmux -info " + test::shell_quote(path) + " 2>&1");
    ASSERT_EQ(info.status, 0) << info.output;
    // One search over the whole phrase, so the three features must be listed together and in this
    // order.
    EXPECT_NE(info.output.find("Features present: ICC profile EXIF metadata XMP metadata"), std::string::npos) << info.output;
    // Points at the blocks given to the encoder, so the extracted bytes are compared with the very
    // input.
    struct Block {
        const char* name;
        const Bytes* want;
    };
    for (const Block& b : {Block{"icc", &*icc}, Block{"exif", &exif}, Block{"xmp", &xmp}}) {
        SCOPED_TRACE(b.name);
        const auto out = dir / (std::string(b.name) + ".bin");
        const auto r = test::run("webpmux -get " + std::string(b.name) + " " + test::shell_quote(path) + " -o " + test::shell_quote(out) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(test::read_file(out), *b.want);
    }

    const auto plain = encode_webp_lossless(image, {});
    ASSERT_TRUE(plain);
    const auto plain_path = dir / "plain.webp";
    test::write_file(plain_path, *plain);
    // The RIFF header takes 12 bytes: "RIFF", a size and "WEBP". The next four name the first
    // chunk, which would be "VP8X" in an extended file.
    EXPECT_EQ(std::string(plain->begin() + 12, plain->begin() + 16), "VP8L");
    const auto plain_info = test::run("webpmux -info " + test::shell_quote(plain_path) + " 2>&1");
    EXPECT_EQ(plain_info.output.find("ICC profile"), std::string::npos) << plain_info.output;
}

TEST(EncodeWebp, Refusals) {
    const Bytes px(4 * 4 * 3, 1);
    const std::vector<std::uint16_t> wide(4 * 4 * 3, 1);
    const std::vector<float> floats(4 * 4 * 3, 0.5f);
    struct Case {
        const char* name;
        EncodeImage image;
        const char* message;
    };
    // Apart from its one fault each input is acceptable: five channels at 2 x 2 need 20 bytes of
    // the 48 there are, so the buffer's length can't be what is refused. The short buffer is one
    // byte below 4 * 4 * 3 = 48.
    const Case cases[] = {{"sixteen_bit", {U16(wide), 4, 4, 3}, "WebP needs 8-bit samples"},
                          {"float", {F32(floats), 4, 4, 3}, "WebP needs 8-bit samples"},
                          {"five_channels", {U8(px), 2, 2, 5}, "unsupported channel count 5"},
                          {"zero_width", {U8(px), 0, 4, 3}, "zero dimension"},
                          {"short_buffer", {U8(px).first(47), 4, 4, 3}, "sample buffer too short: 47 < 48"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = encode_webp_lossless(c.image, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
}

// The export's PSD entry hands over to the PSD codec unchanged, result and error alike.
TEST(EncodePsd, IsThePsdCodecsOwn) {
    // 40000 doesn't fit in 8 bits, so the samples need the full 16-bit depth.
    const std::vector<std::uint16_t> px(5 * 3 * 4, 40000);
    const Bytes xmp = test::creator_xmp();
    EncodeMetadata m;
    m.xmp = std::span<const std::uint8_t>(xmp);
    m.dpi = 240;
    const EncodeImage image{U16(px), 5, 3, 4};
    const auto ours = encode_psd(image, m);
    ASSERT_TRUE(ours) << ours.error().message();
    EXPECT_EQ(*ours, *psd::encode(image, m));
    const std::vector<float> floats(3, 0.5f);
    // Float samples are the input both entries refuse; the errors are compared whole, not just by
    // message.
    const auto refused = encode_psd({F32(floats), 1, 1, 3}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), psd::encode({F32(floats), 1, 1, 3}, {}).error());
}

}  // namespace
}  // namespace zorva::codecs::encode
