#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../fuzz/giflib_reference.h"
#include "../src/gif_lzw.h"
#include "image_oracle.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/other.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// A GIF with a two-colour global table and one frame descriptor, without image data.
Bytes gif_head(std::uint16_t sw, std::uint16_t sh, std::uint16_t fw, std::uint16_t fh) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    const auto u16 = [&](std::uint16_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
    u16(sw);
    u16(sh);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
    u16(0);
    u16(0);
    u16(fw);
    u16(fh);
    b.insert(b.end(), {0, 2, 2, 0x4C, 0x01, 0, ';'});
    return b;
}

// A 2 x 1 GIF whose image data, from its LZW code size byte on, is `data` (nothing follows).
Bytes gif_data(const Bytes& data) {
    Bytes b = gif_head(2, 1, 2, 1);
    b.resize(b.size() - 6);  // up to the descriptor's flags
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Compares with ImageMagick's decode; colour is compared only where both see opaque pixels.
void expect_like_magick(const test::TempDir& dir, const std::string& file, int tolerance) {
    const auto bytes = test::read_file(file);
    const auto d = decode(bytes, DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    auto ours = test::srgb8_bytes(*d);
    auto theirs = test::magick_rgba8(dir, file + "[0]");
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); i += 4) {
        EXPECT_EQ(ours[i + 3] == 0, theirs[i + 3] == 0) << "pixel " << i / 4;
        if (ours[i + 3] == 0 || theirs[i + 3] == 0) std::fill_n(ours.begin() + i, 4, 0), std::fill_n(theirs.begin() + i, 4, 0);
    }
    const auto e = test::diff(ours, theirs);
    EXPECT_LE(e.max, tolerance) << "mean " << e.mean;
    const auto h = read_header(bytes);
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(h->width, d->width);
    EXPECT_EQ(h->height, d->height);
}

TEST(GifDecode, MatchesImageMagick) {
    test::require_tool("convert");
    test::TempDir dir;
    const std::string src = test::gradient_source(dir, 33, 21, true);
    struct Case {
        const char* what;
        std::string command;  // {src} and {out} are replaced
    };
    const std::vector<Case> cases = {
        {"transparent", "convert {src} {out}"},
        {"interlaced", "convert {src} -alpha off -interlace GIF {out}"},
        {"animated: the first frame", "convert {src} -alpha off \\( {src} -negate \\) -loop 0 {out}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = (dir / "made.gif").string();
        std::string cmd = c.command;
        for (std::size_t p; (p = cmd.find("{src}")) != std::string::npos;) cmd.replace(p, 5, test::shell_quote(src));
        cmd.replace(cmd.find("{out}"), 5, test::shell_quote(out));
        const auto r = test::run(cmd);
        ASSERT_EQ(r.status, 0) << r.output;
        expect_like_magick(dir, out, 1);
    }
    // A frame of 5 x 4 at (3, 2) on a 12 x 9 screen: transparent around it (ImageMagick's
    // decode is the frame alone).
    const auto r = test::run("convert -size 5x4 xc:red -repage 12x9+3+2 " + test::shell_quote(dir / "made.gif"));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto d = decode(test::read_file(dir / "made.gif"), DecodeOptions{});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 12u);
    EXPECT_EQ(d->height, 9u);
    EXPECT_EQ(d->alpha->pixels()[0], 0.0f);
    EXPECT_EQ(d->alpha->pixels()[2 * 12 + 3], 1.0f);
    EXPECT_EQ(d->alpha->pixels()[2 * 12 + 8], 0.0f);
    EXPECT_EQ(d->rgb.pixels()[2 * 12 + 3].r, 1.0f);
}

// An LZW code table that fills to its 4,096 codes, as encoders go on from there (used as it
// stands, cleared, with 2-bit codes, its last code sent at once or again and again later):
// read as ImageMagick reads it (the script checks each file against Pillow).
TEST(GifDecode, FullCodeTables) {
    test::require_tool("convert");
    test::TempDir dir;
    std::string names;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/lzw_full_gif.py",
                                       test::shell_quote(dir.path().string()), names))
        << names;
    std::istringstream list(names);
    int files = 0;
    for (std::string name; list >> name; ++files) {
        SCOPED_TRACE(name);
        expect_like_magick(dir, (dir / name).string(), 0);
    }
    EXPECT_EQ(files, 5);
}

// Image blocks drawn with no delay between them are one frame: four tiles with 256 colours
// each, a block with a transparent hole over another, a block disposed of before the next;
// but blocks over the whole screen without any control extension are frames of their own.
TEST(GifDecode, AFrameIsAllItsBlocksUpToTheFirstDelay) {
    test::require_tool("convert");
    test::TempDir dir;
    std::string listing;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/gif_tiled_frame.py",
                                       test::shell_quote(dir.path().string()), listing))
        << listing;
    std::istringstream lines(listing);
    std::string name;
    int frame = 0, files = 0;
    while (lines >> name >> frame) {
        SCOPED_TRACE(name);
        ++files;
        const auto file = (dir / (name + ".gif")).string();
        const auto d = decode(test::read_file(file), DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        const auto ours = test::srgb8_bytes(*d);
        // ImageMagick's frames as composed by -coalesce, one per block; Pillow's where it agrees.
        const auto composed = dir / (name + "-%d.rgba");
        const auto r = test::run("convert " + test::shell_quote(file) + " -coalesce -depth 8 rgba:" + test::shell_quote(composed));
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<Bytes> oracles{test::read_file(dir / (name + "-" + std::to_string(frame) + ".rgba"))};
        if (std::filesystem::exists(dir / (name + ".rgba"))) oracles.push_back(test::read_file(dir / (name + ".rgba")));
        for (const auto& theirs : oracles) {
            ASSERT_EQ(ours.size(), theirs.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < ours.size(); i += 4) {
                const bool clear = ours[i + 3] == 0 && theirs[i + 3] == 0;
                if (!clear && !std::equal(ours.begin() + i, ours.begin() + i + 4, theirs.begin() + i)) ++differing;
            }
            EXPECT_EQ(differing, 0u);
        }
    }
    EXPECT_EQ(files, 4);
}

// One picture coded at several LZW minimum code sizes, above 8 too (which giflib refuses):
// the same pixels as Pillow's.
TEST(GifDecode, EveryMinimumCodeSize) {
    test::TempDir dir;
    std::string names;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/gif_code_sizes.py",
                                       test::shell_quote(dir.path().string()) + " 2 8 9 11", names))
        << names;
    std::istringstream list(names);
    int files = 0;
    for (std::string name; list >> name; ++files) {
        SCOPED_TRACE(name);
        const auto d = decode(test::read_file(dir / (name + ".gif")), DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(test::srgb8_bytes(*d), test::read_file(dir / (name + ".rgba")));
    }
    EXPECT_EQ(files, 4);
}

// 3-bit codes, first bits first: clear, 1, 1, end is 4C 0A; clear, 1, end is 4C 01.
TEST(GifDecode, ImageData) {
    struct Case {
        const char* what;
        Bytes data;
        const char* error;  // none: both pixels white
    };
    const std::vector<Case> cases = {
        {"whole", {2, 2, 0x4C, 0x0A, 0, ';'}, nullptr},
        {"whole, the file cut before the terminator", {2, 2, 0x4C, 0x0A}, nullptr},
        {"codes after the picture", {2, 3, 0x4C, 0x0A, 0xFF, 0, ';'}, nullptr},
        {"code size 12", {12, 2, 0x4C, 0x0A, 0, ';'}, "LZW minimum code size 12 is out of range"},
        {"an end code before the picture is whole", {2, 2, 0x4C, 0x01, 0, ';'}, "the image data ends before the picture is whole"},
        {"no sub-blocks", {2, 0, ';'}, "the image data ends before the picture is whole"},
        {"the file cut inside the data", {2, 2, 0x4C}, "the file ends inside the image data"},
        {"a code not yet made", {2, 1, 0x3C, 0, ';'}, "LZW code 7 is not in the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = decode(gif_data(c.data), DecodeOptions{});
        if (c.error) {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error().message(), std::string("malformed Gif data: ") + c.error);
            continue;
        }
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(test::srgb8_bytes(*d), (Bytes{255, 255, 255, 255, 255, 255, 255, 255}));
    }
}

// A 4 x 2 GIF over a table of 256 greys whose image data is `codes`, 9 bits each (minimum code
// size 8: few enough codes that they never widen).
Bytes gif_of_codes(const std::vector<unsigned>& codes) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) b.insert(b.end(), 3, static_cast<std::uint8_t>(i));
    b.insert(b.end(), {',', 0, 0, 0, 0, 4, 0, 2, 0, 0, 8});
    Bytes data;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned c : codes) {
        acc |= c << bits;
        for (bits += 9; bits >= 8; bits -= 8, acc >>= 8) data.push_back(static_cast<std::uint8_t>(acc));
    }
    if (bits > 0) data.push_back(static_cast<std::uint8_t>(acc));
    b.push_back(static_cast<std::uint8_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), {0, ';'});
    return b;
}

// Damaged LZW data reads as giflib reads it (ImageMagick reads such files too): a code not in
// the table yet stands for the previous string; a string that cannot be traced fails.
TEST(GifDecode, DamagedCodesReadAsGiflibReadsThem) {
    constexpr unsigned CLEAR = 256, END = 257;
    struct Case {
        const char* what;
        std::vector<unsigned> codes;
        bool read;  // giflib reads the whole block
    };
    const std::vector<Case> cases = {
        {"a code beyond the table", {CLEAR, 1, 2, 400, 3, 4, 5, 6, END}, true},
        {"that code again: its string cannot be traced", {CLEAR, 1, 2, 400, 400, 5, 6, END}, false},
        {"the code it made", {CLEAR, 1, 2, 400, 259, 3, 4, END}, true},
        {"the code being made after it: its string cannot be traced", {CLEAR, 1, 2, 400, 260, 3, 4, END}, false},
        {"a code beyond the table after a clear", {CLEAR, 7, CLEAR, 1, 300, 2, 3, 4, 5, 6, END}, true},
        {"a code beyond the table first", {CLEAR, 300, 1, 2, 3, 4, 5, 6, 7, 8, END}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = gif_of_codes(c.codes);
        std::vector<GifPixelType> theirs;
        std::size_t at = 0;
        ASSERT_EQ(other::giflib_first_block(file, theirs, at), c.read);
        std::vector<std::uint16_t> ours(8);
        const auto decoded = other::decode_lzw(file, at, ours);
        EXPECT_EQ(!decoded.error, c.read) << decoded.error.value_or("");
        if (!c.read) continue;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));
        const auto d = decode(file, DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        const auto pixels = test::srgb8_bytes(*d);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(pixels[4 * i], theirs[i]) << "pixel " << i;
    }
}

TEST(GifDecode, IccExtension) {
    test::require_tool("convert");
    test::TempDir dir;
    const std::string src = test::gradient_source(dir, 8, 8, false);
    const auto out = dir / "icc.gif";
    const std::string profile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    const auto r = test::run("convert " + test::shell_quote(src) + " -profile " + profile + " " + test::shell_quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto d = decode(test::read_file(out), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->icc, test::read_file(profile));
}

TEST(GifDecode, Limits) {
    EXPECT_EQ(decode(gif_head(0, 10, 1, 1), DecodeOptions{}).error().message(), "malformed Gif data: zero dimension");
    EXPECT_EQ(decode(gif_head(4, 3, 1, 1), DecodeOptions{11, std::nullopt}).error(), Error::too_large(4, 3));
    // A first frame of 4,000 x 4,000 RGBA pixels takes 64,000,000 bytes.
    EXPECT_EQ(decode(gif_head(10, 10, 4000, 4000), DecodeOptions{}).error().message(),
              "malformed Gif data: memory limit of 50000000 bytes exceeded");
    const auto d = decode(gif_head(2, 1, 1, 1), DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(other::decode(gif_head(2, 1, 1, 1), Format::Png, DecodeOptions{}).error().message(),
              "Png decoding is not supported: not handled by this decoder");
}

TEST(BmpDecode, MatchesImageMagick) {
    test::require_tool("convert");
    test::TempDir dir;
    const std::string src = test::gradient_source(dir, 37, 19, true);
    struct Case {
        const char* what;
        std::string options;
        bool alpha = false;
        bool grey = false;
    };
    const std::vector<Case> cases = {
        {"24-bit", "-alpha off -type TrueColor bmp3:"},
        {"32-bit with alpha", "-type TrueColorAlpha bmp:", true},
        {"8-bit palette", "-alpha off -type Palette bmp3:"},
        {"8-bit grey palette", "-alpha off -colorspace Gray -type Palette bmp3:", false, true},
        {"RLE8", "-alpha off -type Palette -compress RLE bmp3:"},
        {"4-bit", "-alpha off -colors 12 -type Palette bmp3:"},
        {"1-bit", "-alpha off -monochrome bmp3:", false, true},
        {"16-bit 565", "-alpha off -define bmp:subtype=RGB565 bmp:"},
        {"OS/2 core header", "-alpha off -type TrueColor bmp2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = (dir / "made.bmp").string();
        const auto r = test::run("convert " + test::shell_quote(src) + " " + c.options + test::shell_quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        expect_like_magick(dir, out, 1);
        const auto d = decode(test::read_file(out), DecodeOptions{});
        ASSERT_TRUE(d);
        EXPECT_EQ(d->has_alpha, c.alpha);
        EXPECT_EQ(d->grey, c.grey);
    }
}

TEST(BmpDecode, TopDownAndDamage) {
    test::require_tool("convert");
    test::TempDir dir;
    const std::string src = test::gradient_source(dir, 7, 5, false);
    const auto out = dir / "made.bmp";
    ASSERT_EQ(test::run("convert " + test::shell_quote(src) + " -type TrueColor bmp3:" + test::shell_quote(out)).status, 0);
    const Bytes up = test::read_file(out);
    // The same rows stored top first, the height negated.
    Bytes down = up;
    const std::size_t at = up[10] | up[11] << 8, stride = (7 * 3 + 3) / 4 * 4;
    for (std::size_t y = 0; y < 5; ++y) std::copy_n(up.begin() + at + (4 - y) * stride, stride, down.begin() + at + y * stride);
    const std::int32_t h = -5;
    std::memcpy(down.data() + 22, &h, 4);
    const auto a = decode(up, DecodeOptions{}), b = decode(down, DecodeOptions{});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(test::srgb8_bytes(*a), test::srgb8_bytes(*b));

    Bytes cut(up.begin(), up.end() - 20);
    EXPECT_EQ(decode(cut, DecodeOptions{}).error().message(), "malformed Bmp data: truncated pixel data");
    Bytes zero = up;
    std::fill_n(zero.begin() + 18, 4, 0);
    EXPECT_EQ(decode(zero, DecodeOptions{}).error().message(), "malformed Bmp data: zero dimension");
    Bytes huge = up;
    const std::int32_t side = 40000;
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    EXPECT_EQ(decode(huge, DecodeOptions{}).error(), Error::too_large(40000, 40000));
}

}  // namespace
}  // namespace zorva::codecs
