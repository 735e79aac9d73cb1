/*
 * Encodes small synthetic pictures with `encode_baseline` and checks the bytes by walking the
 * header segments, by decoding them with djpeg, and by comparing whole files with each other. The
 * later tests turn to `decode_rgba8_into`, held against `decode_primary` on one of our own files
 * and against grey and CMYK files made with ImageMagick. Pixels come from one deterministic
 * generator, so a difference between two results comes from the parameter a test varies. Tests
 * that run an outside program ask for it with `require_tool` first and keep their files in a
 * `TempDir`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pixel_oracles.h"
#include "tools.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_encode.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// A smooth gradient with some texture, three or four channels per pixel.
Bytes gradient(std::uint32_t w, std::uint32_t h, std::uint8_t channels, std::uint8_t fourth = 255) {
    // Widening `w` first keeps the whole product in `size_t` rather than 32 bits.
    Bytes px(std::size_t{w} * h * channels);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * channels;
            // Since x < w the quotient stays below 255: at w = 67 the last column gives 66 * 255 /
            // 67 = 251.
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            // The sine keeps this between 68 and 188, so the cast never wraps.
            p[2] = static_cast<std::uint8_t>(128 + 60 * std::sin(0.2 * x + 0.1 * y));
            // The first three bytes do not depend on `channels` or `fourth`; the dropped-channel
            // test needs that to compare RGBA with RGB input.
            if (channels == 4) p[3] = fourth;
        }
    }
    return px;
}

// The bytes of the first segment with marker `code` after its length, or empty.
Bytes segment_payload(const Bytes& jpeg, std::uint8_t code) {
    // Starts past the two-byte start-of-image marker, which has no length field; the bound keeps
    // marker and length readable.
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF) return {};
        const std::uint8_t marker = jpeg[i + 1];
        // The big-endian length counts its own two bytes but not the marker, so a payload runs
        // from i + 4 to i + 2 + length.
        const std::size_t length = (std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
        if (marker == code) return Bytes(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
        // Entropy-coded data follows the scan header and cannot be walked by lengths.
        if (marker == 0xDA) return {};
        i += 2 + length;
    }
    return {};
}

TEST(JpegEncode, BaselineJfifWithChromaSubsampledTwoByTwo) {
    const Bytes px = gradient(67, 45, 3);
    const auto jpeg = jpeg::encode_baseline({px, 67, 45, 3}, 90);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    const Bytes app0 = segment_payload(*jpeg, 0xE0);
    ASSERT_GE(app0.size(), 5u);
    // The explicit length 5 keeps the terminating zero, which is part of the identifier, in the
    // expected string.
    EXPECT_EQ(std::string(app0.begin(), app0.begin() + 5), std::string("JFIF\0", 5));
    const Bytes sof = segment_payload(*jpeg, 0xC0);  // baseline DCT frame
    // Six fixed bytes, then three for each component: id, sampling factors, quantisation table.
    ASSERT_EQ(sof.size(), 6u + 3 * 3);
    EXPECT_EQ(sof[0], 8);  // precision
    // The frame header stores height before width.
    EXPECT_EQ((sof[1] << 8) | sof[2], 45);
    EXPECT_EQ((sof[3] << 8) | sof[4], 67);
    // The high nibble is the horizontal factor, the low one the vertical: luma 2x2 against chroma
    // 1x1 halves chroma both ways.
    EXPECT_EQ(sof[6 + 1], 0x22);
    EXPECT_EQ(sof[9 + 1], 0x11);
    EXPECT_EQ(sof[12 + 1], 0x11);
}

TEST(JpegEncode, DecodesCloseToTheSource) {
    test::TempDir dir;
    test::require_tool("djpeg");
    const Bytes px = gradient(96, 64, 3);
    const auto jpeg = jpeg::encode_baseline({px, 96, 64, 3}, 90);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    test::write_file(dir / "a.jpg", *jpeg);
    const auto ref = test::run_and_read_pnm("djpeg -pnm " + test::shell_quote(dir / "a.jpg") + " > " + test::shell_quote(dir / "a.ppm"),
                                          dir / "a.ppm");
    ASSERT_EQ(ref.width, 96u);
    ASSERT_EQ(ref.height, 64u);
    double sum = 0;
    for (std::size_t i = 0; i < px.size(); ++i) sum += std::abs(static_cast<double>(ref.samples[i]) - px[i]);
    // A mean over all samples, so a few larger errors from subsampled chroma do not fail it.
    EXPECT_LT(sum / static_cast<double>(px.size()), 2.0);

    const auto ours = jpeg::decode_primary(*jpeg, 3);
    ASSERT_TRUE(ours);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(ours->buf).size(), px.size());
}

// Blending by alpha would make the files for 255 and 0 differ; equality with the three-channel
// file also shows that no trace of the fourth channel is written.
TEST(JpegEncode, FourthChannelIsDroppedNotBlended) {
    const Bytes opaque = gradient(40, 30, 4, 255);
    const Bytes clear = gradient(40, 30, 4, 0);
    const Bytes rgb = gradient(40, 30, 3);
    const auto a = jpeg::encode_baseline({opaque, 40, 30, 4}, 90);
    const auto b = jpeg::encode_baseline({clear, 40, 30, 4}, 90);
    const auto c = jpeg::encode_baseline({rgb, 40, 30, 3}, 90);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
}

TEST(JpegEncode, QualityChangesTheSize) {
    const Bytes px = gradient(128, 128, 3);
    const auto low = jpeg::encode_baseline({px, 128, 128, 3}, 20);
    const auto high = jpeg::encode_baseline({px, 128, 128, 3}, 95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
}

TEST(JpegEncode, Refusals) {
    const Bytes px = gradient(8, 8, 3);
    struct Case {
        const char* name;
        jpeg::Rgb8View image;
        int quality;
        const char* message;
    };
    // The buffer holds 8 * 8 * 3 = 192 bytes. The too-wide case would need far more, so its
    // message also pins that the side limit is reported ahead of the buffer length.
    const Case cases[] = {
        {"zero_width", {px, 0, 8, 3}, 90, "encode error: zero dimension"},
        {"zero_height", {px, 8, 0, 3}, 90, "encode error: zero dimension"},
        {"too_wide", {px, 65501, 1, 3}, 90, "encode error: a JPEG side is at most 65500 pixels"},
        {"two_channels", {px, 8, 8, 2}, 90, "encode error: unsupported channel count 2"},
        {"quality_zero", {px, 8, 8, 3}, 0, "encode error: quality 0 is outside 1 to 100"},
        {"quality_above", {px, 8, 8, 3}, 101, "encode error: quality 101 is outside 1 to 100"},
        {"short_buffer", {px, 8, 9, 3}, 90, "encode error: sample buffer too short: 192 < 216"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = jpeg::encode_baseline(c.image, c.quality);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

}  // namespace
}  // namespace zorva::codecs

namespace zorva::codecs {
namespace {

TEST(JpegRgba8, SameSamplesAsTheRgbDecodeWithOpaqueAlpha) {
    const test::Bytes px = gradient(50, 31, 3);
    const auto jpeg = jpeg::encode_baseline({px, 50, 31, 3}, 85);
    ASSERT_TRUE(jpeg);
    const auto rgb = jpeg::decode_primary(*jpeg, 3);
    ASSERT_TRUE(rgb);
    const auto& rgb_bytes = std::get<std::vector<std::uint8_t>>(rgb->buf);
    // Prefilled with 7 so that a byte the decoder leaves unwritten, alpha above all, shows up as a
    // mismatch.
    std::vector<std::uint8_t> rgba(50 * 31 * 4, 7);
    ASSERT_TRUE(jpeg::decode_rgba8_into(*jpeg, 50, 31, rgba));
    for (std::size_t i = 0; i < 50 * 31; ++i) {
        ASSERT_EQ(rgba[4 * i], rgb_bytes[3 * i]);
        ASSERT_EQ(rgba[4 * i + 1], rgb_bytes[3 * i + 1]);
        ASSERT_EQ(rgba[4 * i + 2], rgb_bytes[3 * i + 2]);
        ASSERT_EQ(rgba[4 * i + 3], 255);
    }
}

TEST(JpegRgba8, GreyFilesAndRefusals) {
    test::TempDir dir;
    test::require_tool("convert");
    const auto grey_path = dir / "grey.jpg";
    ASSERT_EQ(test::run("convert -size 24x16 gradient:black-white -colorspace Gray " + test::shell_quote(grey_path)).status, 0);
    const auto grey = test::read_file(grey_path);
    std::vector<std::uint8_t> out(24 * 16 * 4);
    ASSERT_TRUE(jpeg::decode_rgba8_into(grey, 24, 16, out));
    // Pixel 200 is column 8 of row 8 (8 * 24 + 8); grey must be copied into all three colours.
    EXPECT_EQ(out[4 * 200], out[4 * 200 + 1]);
    EXPECT_EQ(out[4 * 200], out[4 * 200 + 2]);
    EXPECT_EQ(out[4 * 200 + 3], 255);

    const auto cmyk_path = dir / "cmyk.jpg";
    ASSERT_EQ(test::run("convert -size 24x16 xc:red -colorspace CMYK " + test::shell_quote(cmyk_path)).status, 0);
    // Size and buffer both fit here, leaving the four-component colour as the reason to refuse.
    EXPECT_FALSE(jpeg::decode_rgba8_into(test::read_file(cmyk_path), 24, 16, out));
    // `out` is more than large enough for 24x15, so only the mismatch with the file's height can
    // cause this refusal.
    EXPECT_FALSE(jpeg::decode_rgba8_into(grey, 24, 15, out));  // not the file's size
    // One row short: 1440 bytes where 24x16 RGBA needs 1536.
    std::vector<std::uint8_t> small(24 * 15 * 4);
    EXPECT_FALSE(jpeg::decode_rgba8_into(grey, 24, 16, small));
}

}  // namespace
}  // namespace zorva::codecs
