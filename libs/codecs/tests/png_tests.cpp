/*
 * Tests PNG header reading and decoding on three kinds of input: byte streams assembled here,
 * files that ImageMagick and exiftool write at run time, and sample images installed on the
 * machine. The small builders stack up, put32 and crc32 feeding chunk, and chunk feeding ihdr and
 * png, so a test can break one rule of the format while the rest stays well formed. Decoded pixels
 * are judged against a raw dump that ImageMagick makes of the same file, either in linear light or
 * as 8-bit sRGB. Colour space rules are tested on bare ColourChunks values and again through whole
 * files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "pixel_oracles.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/png_codec.h"

namespace zorva::codecs {
namespace {

using png_codec::ColourChunks;
using space::NamedSpace;
using space::Trc;
using test::Bytes;
using test::Pixels;
using test::TempDir;

// Bitwise CRC-32 in its reflected form, as PNG defines it: the register starts as all ones and is
// inverted at the end. It runs over the type and then the data; the length field is not part of
// it.
std::uint32_t crc32(const std::string& type, const Bytes& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    const auto feed = [&](std::uint8_t b) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    };
    for (char t : type) feed(static_cast<std::uint8_t>(t));
    for (auto b : data) feed(b);
    return ~c;
}

// Big-endian, as PNG stores its integers: 0x01020304 is appended as 1, 2, 3, 4. The shift count
// must be signed, since the loop ends when it goes from 0 to -8.
void put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Length, type, data, CRC. The length counts the data alone, so a chunk takes 12 bytes more than
// its data. The CRC always matches, which means a test that wants a damaged chunk has to cut or
// spoil the bytes afterwards.
Bytes chunk(const std::string& type, const Bytes& data) {
    Bytes b;
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), type.begin(), type.end());
    b.insert(b.end(), data.begin(), data.end());
    put32(b, crc32(type, data));
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Values are written unchecked so that invalid headers can be built too. The two fixed zeros are
// the compression and filter methods. The data is 13 bytes long, which makes the chunk 25.
Bytes ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour_type, std::uint8_t interlace = 0) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    d.insert(d.end(), {depth, colour_type, 0, 0, interlace});
    return chunk("IHDR", d);
}

const Bytes SIGNATURE{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes png(const std::vector<Bytes>& chunks) {
    Bytes b = SIGNATURE;
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

// The chunks of a file with `extra` put right after IHDR.
Bytes with_chunks_after_ihdr(const Bytes& file, const std::vector<Bytes>& extra) {
    // 33 is the 8 signature bytes plus the 25 of the IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC). The file must have IHDR first and be at least that long.
    Bytes out(file.begin(), file.begin() + 33);
    for (const auto& c : extra) out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), file.begin() + 33, file.end());
    return out;
}

const Bytes IEND = chunk("IEND", {});
// These three bytes are not a zlib stream. That is enough for header tests, which expect success
// with them and so require that the header is read without inflating image data.
const Bytes IDAT = chunk("IDAT", {1, 2, 3});

// ---- header

TEST(PngHeader, Errors) {
    const Bytes hdr = ihdr(20, 10, 8, 2);
    Bytes short_ihdr = png({hdr});
    // 28 bytes are the signature, the length and type of IHDR and 12 of its 13 data bytes, so only
    // the interlace byte and the CRC are gone.
    short_ihdr.resize(28);
    Bytes cut_idat = png({hdr, IDAT});
    // Takes the 4 CRC bytes and the last of the 3 data bytes, so the file stops inside the chunk;
    // the case without a cut stops exactly at its end and expects a different message.
    cut_idat.resize(cut_idat.size() - 5);
    struct Case {
        const char* what;
        Bytes bytes;
        Error error;
    };
    const auto m = [](const char* t) { return png_codec::err(t); };
    // Errors are compared as whole values, so the message texts are part of what is tested. The
    // chunks after a bad IHDR are well formed, leaving the named defect as the only one. 40000 x
    // 40000 is 1.6e9 pixels, above 2^30 (about 1.07e9), though each side alone is in range.
    const std::vector<Case> cases = {
        {"not PNG", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, m("bad signature")},
        {"no IHDR", png({IDAT}), m("missing IHDR")},
        {"IHDR cut short", short_ihdr, m("truncated IHDR")},
        {"top bit of the width", png({ihdr(0x80000000u, 1, 8, 2), IDAT, IEND}), m("dimensions out of range")},
        {"zero height", png({ihdr(5, 0, 8, 2), IDAT, IEND}), m("zero dimension")},
        {"over 2^30 pixels", png({ihdr(40000, 40000, 8, 2), IDAT, IEND}), Error::too_large(40000, 40000)},
        {"RGB of 4 bits", png({ihdr(5, 5, 4, 2), IDAT, IEND}), m("invalid IHDR")},
        {"palette of 16 bits", png({ihdr(5, 5, 16, 3), IDAT, IEND}), m("invalid IHDR")},
        {"interlace method 2", png({ihdr(5, 5, 8, 2, 2), IDAT, IEND}), m("invalid IHDR")},
        {"PLTE after the first IDAT", png({ihdr(5, 5, 8, 3), IDAT, chunk("PLTE", {0, 0, 0}), IEND}),
         m("indexed image without a palette")},
        {"no IDAT", png({hdr, IEND}), m("no image data")},
        {"ends right after IDAT", png({hdr, IDAT}), m("truncated image data")},
        {"ends inside IDAT", cut_idat, m("truncated")},
    };
    for (const auto& c : cases) {
        const auto h = png_codec::header(c.bytes);
        // ASSERT rather than EXPECT, because error() is read on the next line and needs a failed
        // result.
        ASSERT_FALSE(h) << c.what;
        EXPECT_EQ(h.error(), c.error) << c.what << ": " << h.error().message();
    }
}

// What the walk over the chunks may ignore: anything after the first run of IDAT chunks, even if
// damaged, and a second eXIf. The image is indexed, so PLTE has to come before IDAT in all of
// these files.
TEST(PngHeader, ChunkWalk) {
    const Bytes hdr = ihdr(20, 10, 8, 3);
    const Bytes plte = chunk("PLTE", {0, 0, 0});
    // A broken chunk after a complete IDAT run does not matter.
    Bytes broken_tail = png({hdr, plte, IDAT, IDAT, chunk("tEXt", text("key and text"))});
    // The last chunk loses its CRC and 6 of its 12 text bytes, and there is no IEND either.
    broken_tail.resize(broken_tail.size() - 10);
    const auto b = png_codec::header(broken_tail);
    ASSERT_TRUE(b) << b.error().message();
    // The extra parentheses keep the commas of the braced value from splitting the macro's
    // arguments.
    EXPECT_EQ(*b, (ImageHeader{20, 10, base::Orientation::Normal, Format::Png}));

    // The first eXIf counts, with or without "Exif\0\0" in front.
    const Bytes turned = test::tiff_stream(true, {{test::shorts(274, {6})}});
    // The explicit length 6 keeps both NUL bytes; without it the string would end after "Exif".
    Bytes prefixed = text(std::string("Exif\0\0", 6));
    prefixed.insert(prefixed.end(), turned.begin(), turned.end());
    const Bytes upside = test::tiff_stream(false, {{test::shorts(274, {3})}});
    for (const Bytes& exif : {turned, prefixed}) {
        // The eXIf after IDAT carries orientation 3 and the one before it 6, so Rotate90 can only
        // come from the first.
        const auto h = png_codec::header(png({hdr, plte, chunk("eXIf", exif), IDAT, chunk("eXIf", upside), IEND}));
        ASSERT_TRUE(h) << h.error().message();
        EXPECT_EQ(h->orientation, base::Orientation::Rotate90);
    }
    // IDAT chunks after the first run are ignored.
    EXPECT_TRUE(png_codec::header(png({hdr, plte, IDAT, chunk("tIME", Bytes(7)), IDAT, IEND})));
}

// ---- fixtures made with ImageMagick

struct PngFixtures {
    TempDir dir;
    std::filesystem::path src;  // 97 x 61 RGB

    // The fixed seed makes ImageMagick draw the same plasma for each run. Failures are reported
    // with EXPECT because gtest's ASSERT macros cannot be used in a constructor, so a test carries
    // on even if convert failed here.
    PngFixtures() {
        test::require_tool("convert");
        src = dir / "src.ppm";
        const auto r = test::run("convert -seed 7 -size 97x61 plasma:fractal -depth 8 " + test::shell_quote(src));
        EXPECT_EQ(r.status, 0) << r.output;
    }
    // Converts src with `args` placed between input and output, and returns the path of the new
    // file. A failed convert is reported but the path is returned all the same.
    std::filesystem::path make(const std::string& name, const std::string& args) const {
        const auto out = dir / name;
        // A trailing "png24:"-like prefix names the output's coder.
        const std::string sep = !args.empty() && args.back() == ':' ? "" : " ";
        // With "png24:" the command ends in png24:'<out>', which the shell joins into one word; a
        // space there would cut the prefix off from its file name. Arguments that end in an option
        // value need the space.
        const std::string cmd = "convert " + test::shell_quote(src) + " " + args + sep + test::shell_quote(out);
        const auto r = test::run(cmd);
        EXPECT_EQ(r.status, 0) << cmd << "\n" << r.output;
        return out;
    }
    // RGBA samples as ImageMagick (through libpng) reads the file.
    Pixels reference(const std::filesystem::path& file, int depth) const {
        const auto out = dir / (file.filename().string() + ".rgba");
        // MSB matters at depth 16, where read_raw takes the high byte first. At depth 8 it changes
        // nothing.
        const auto r = test::run("convert " + test::shell_quote(file) + " -depth " + std::to_string(depth) +
                                 " -endian MSB rgba:" + test::shell_quote(out));
        EXPECT_EQ(r.status, 0) << r.output;
        // The size is that of src, so only files that keep its 97 x 61 pixels can be passed in.
        return test::read_raw(test::read_file(out), 97, 61, 4, depth);
    }
};

// Largest difference between the decoded linear values and the reference samples taken
// through `to_linear`; alpha against the alpha plane.
double max_linear_difference(const Decoded& d, const Pixels& ref, const std::function<double(double)>& to_linear) {
    // `ref` must be RGBA and hold four samples for each pixel of `d`, in the same row order; its
    // size is not checked here.
    const auto px = d.rgb.pixels();
    double worst = 0;
    for (std::size_t k = 0; k < px.size(); ++k) {
        const std::uint16_t* s = ref.samples.data() + 4 * k;
        const double m = static_cast<double>(ref.maxval);
        // Dividing by maxval brings 8-bit and 16-bit references to 0..1 before the curve is
        // applied. Alpha is compared below without the curve, since it is stored linearly.
        worst = std::max({worst, std::fabs(px[k].r - to_linear(s[0] / m)), std::fabs(px[k].g - to_linear(s[1] / m)),
                          std::fabs(px[k].b - to_linear(s[2] / m))});
        // An image decoded without an alpha plane counts as opaque, so the reference must then
        // have full alpha throughout.
        const double a = d.alpha ? d.alpha->pixels()[k] : 1.0;
        worst = std::max(worst, std::fabs(a - s[3] / m));
    }
    return worst;
}

// Covers the colour types, bit depths and interlacing against ImageMagick's reading of the same
// file. The comparison is in linear light, so both the sample values and the curve chosen from
// gAMA must be right.
TEST(PngDecode, SamplesEqualLibpngsOwnDecode) {
    const PngFixtures fx;
    struct Case {
        const char* name;
        std::string args;
        // `depth` is that of the reference dump, while `bits` is what the decoder must report.
        // They differ for grey4: a 4-bit 7 becomes 119 in the 8-bit dump, and 7/15 equals 119/255,
        // so nothing is lost by comparing there.
        int depth;
        bool grey, alpha;
        std::uint8_t bits;
    };
    const std::vector<Case> cases = {
        {"rgb8", "png24:", 8, false, false, 8},
        {"rgb16", "-depth 16 png48:", 16, false, false, 16},
        {"rgba8", "-alpha set -channel A -fx 'i/w' +channel png32:", 8, false, true, 8},
        {"rgba16 interlaced", "-alpha set -channel A -fx 'j/h' +channel -depth 16 -interlace PNG png64:", 16, false, true, 16},
        {"grey4", "-colorspace Gray -define png:bit-depth=4 -define png:color-type=0", 8, true, false, 4},
        {"grey-alpha16", "-colorspace Gray -alpha set -channel A -fx 'i/w' +channel -depth 16 -define png:color-type=4", 16,
         true, true, 16},
        {"palette", "-colors 40 png8:", 8, false, false, 8},
        {"palette with transparency", "-alpha set -channel A -fx 'i<40?0:1' +channel -colors 30 png8:", 8, false, true, 8},
    };
    for (const auto& c : cases) {
        const auto file = fx.make(std::string(c.name) + ".png", c.args);
        const Bytes bytes = test::read_file(file);
        const auto d = decode(bytes, DecodeOptions{});
        ASSERT_TRUE(d) << c.name << ": " << d.error().message();
        EXPECT_EQ(d->grey, c.grey) << c.name;
        EXPECT_EQ(d->has_alpha, c.alpha) << c.name;
        EXPECT_EQ(d->bit_depth, c.bits) << c.name;
        // ImageMagick tags its files with gAMA 45455 and sRGB's cHRM: a 2.2 power curve.
        EXPECT_EQ(d->space.named, NamedSpace::Srgb) << c.name;
        // gAMA stores the encoding exponent times 100000, so decoding uses the inverse: 1 /
        // 0.45455 is about 2.2.
        const auto power = [](double v) { return std::pow(v, 1.0 / 0.45455); };
        // 1e-5 is tight enough to catch an error of one 16-bit step near white, which is about 2.2
        // / 65535 = 3.4e-5 in linear light.
        EXPECT_LT(max_linear_difference(*d, fx.reference(file, c.depth), power), 1e-5) << c.name;
    }
    // Without colour chunks the samples are taken as sRGB; 8-bit output matches within 1.
    const auto bare = fx.make("bare.png", "-define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD png24:");
    const auto d = decode(test::read_file(bare), DecodeOptions{});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->space.origin, space::SpaceOrigin::Assumed);
    EXPECT_LE(test::max_srgb8_difference(*d, fx.reference(bare, 8)), 1);
}

// `p` averaged over k x k boxes (its sides a multiple of k), rounded.
Pixels box_average(const Pixels& p, std::size_t k) {
    // The integer division drops any rows and columns left over, which is why the sides have to be
    // multiples of k. Channels and maxval carry over unchanged.
    Pixels out{p.width / k, p.height / k, p.channels, p.maxval, {}};
    out.samples.resize(out.width * out.height * p.channels);
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x)
            for (std::size_t c = 0; c < p.channels; ++c) {
                std::uint64_t sum = 0;
                for (std::size_t j = 0; j < k; ++j)
                    for (std::size_t i = 0; i < k; ++i)
                        sum += p.samples[((y * k + j) * p.width + x * k + i) * p.channels + c];
                // Adding half the divisor rounds to nearest, with halves going up: for k = 2 a sum
                // of 10 gives (10 + 2) / 4 = 3. Alpha is averaged like any other channel and does
                // not weight the colours.
                out.samples[(y * out.width + x) * p.channels + c] = static_cast<std::uint16_t>((sum + k * k / 2) / (k * k));
            }
    return out;
}

// Asked for a box far smaller than a picture too large to decode whole (here 3840 x 2400, a
// plasma magnified 40 times), a non-interlaced file is averaged over boxes of a whole number
// of pixels as its rows are read (32 x 32): the whole picture's samples averaged so. A picture
// small enough to decode whole is decoded so and then fitted.
TEST(PngDecode, AFarSmallerBoxReducesALargePictureAsItsRowsAreRead) {
    test::require_tool("convert");
    TempDir dir;
    const auto src = dir / "src.ppm";
    ASSERT_EQ(test::run("convert -seed 3 -size 96x60 plasma:fractal -depth 8 " + test::shell_quote(src)).status, 0);
    // The spaces at both ends let this be appended to other options. Without colour chunks the
    // samples are taken as sRGB, so they can be compared with the 8-bit sRGB rendering directly.
    const std::string bare = " -define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD ";
    struct Case {
        const char* name;
        std::string args;
        bool reduced;
    };
    // -scale 4000% turns the 96 x 60 source into 3840 x 2400 by repeating pixels in blocks of 40.
    // Boxes of 32 do not line up with those blocks, so many of them mix neighbouring values and a
    // shifted box would show.
    const Case cases[] = {
        {"rgba8", "-alpha set -channel A -fx 'i/w' +channel -scale 4000%" + bare + "png32:", true},
        {"rgb16", "-scale 4000% -depth 16" + bare + "png48:", true},
        {"small", bare + "png24:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".png");
        const std::string sep = c.args.back() == ':' ? "" : " ";
        ASSERT_EQ(test::run("convert " + test::shell_quote(src) + " " + c.args + sep + test::shell_quote(file)).status, 0);
        DecodeOptions options;
        // Both boxes have the picture's own 8:5 shape, so the result must fill them exactly: 3840
        // / 120 and 2400 / 75 are both 32, and 96 / 24 and 60 / 15 are both 4.
        options.fit_within = c.reduced ? std::pair{120u, 75u} : std::pair{24u, 15u};
        const auto d = decode(test::read_file(file), options);
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->width, options.fit_within->first);
        EXPECT_EQ(d->height, options.fit_within->second);
        // The small picture is only checked for its size; its pixels have no box-averaged
        // reference.
        if (!c.reduced) continue;
        // The source size stays that of the file even though the decoded picture is 120 x 75.
        EXPECT_EQ(d->source_width, 3840u);
        EXPECT_EQ(d->source_height, 2400u);
        const auto rgba = dir / (std::string(c.name) + ".rgba");
        // The 16-bit file is dumped at 8 bits too, and rgba: gives it an opaque alpha channel, so
        // one comparison serves both cases.
        ASSERT_EQ(test::run("convert " + test::shell_quote(file) + " -depth 8 rgba:" + test::shell_quote(rgba)).status, 0);
        EXPECT_LE(test::max_srgb8_difference(*d, box_average(test::read_raw(test::read_file(rgba), 3840, 2400, 4, 8), 32)), 1);
    }
}

// Calls container_hint directly, with no file around the values. The cases set the order of
// precedence: cICP, then sRGB, then gAMA together with cHRM.
TEST(PngDecode, ContainerHint) {
    // Primaries and transfer vary; the other two bytes stay at matrix 0 (RGB) and full range 1.
    const auto cicp = [](std::uint8_t p, std::uint8_t t) { return std::array<std::uint8_t, 4>{p, t, 0, 1}; };
    // cHRM order and scale: white x and y, then red, green and blue, times 100000. So 31270, 32900
    // is the white point 0.3127, 0.3290.
    const std::array<std::uint32_t, 8> p3{31270, 32900, 68000, 32000, 26500, 69000, 15000, 6000};
    // Turning a chromaticity into XYZ divides by y, so a green y of 0 has no usable matrix.
    const std::array<std::uint32_t, 8> flat_green{31270, 32900, 64000, 33000, 30000, 0, 15000, 6000};
    // The primaries lie on the line x = y. Their triangle has no area and the matrix built from
    // them could not be inverted.
    const std::array<std::uint32_t, 8> collinear{31270, 32900, 10000, 10000, 20000, 20000, 30000, 30000};
    struct Case {
        const char* what;
        ColourChunks chunks;
        std::optional<NamedSpace> named;  // checked when a space is expected
        std::optional<Trc> curve;         // none: no space at all
    };
    // The chunk values are listed as cICP, sRGB present, gAMA, cHRM. A missing half is filled in
    // from sRGB: gAMA alone gets its primaries, cHRM alone its curve. Curves are compared for
    // equality, so the expected gamma for 45455 is computed in float, as an inverse, and not
    // written as 2.2.
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"cICP BT.2020 beats sRGB, gAMA and cHRM", {cicp(9, 1), true, 45455, p3}, NamedSpace::Rec2020, Trc::rec709()},
        {"cICP PQ falls through to sRGB", {cicp(9, 16), true, 45455, p3}, NamedSpace::Srgb, Trc::srgb()},
        {"sRGB beats gAMA and cHRM", {std::nullopt, true, 100000, p3}, NamedSpace::Srgb, Trc::srgb()},
        {"gAMA 1.0: linear", {std::nullopt, false, 100000, std::nullopt}, NamedSpace::Srgb, Trc::linear()},
        {"gAMA 45455: power 2.2", {std::nullopt, false, 45455, std::nullopt}, NamedSpace::Srgb,
         Trc::gamma_of(1.0f / (45455.0f / 100000.0f))},
        {"gAMA 0 and no cHRM: nothing", {std::nullopt, false, 0, std::nullopt}, std::nullopt, std::nullopt},
        {"cHRM of P3 alone: sRGB curve", {std::nullopt, false, std::nullopt, p3}, NamedSpace::DisplayP3, Trc::srgb()},
        {"cHRM with a green y of 0 is ignored", {std::nullopt, false, 100000, flat_green}, NamedSpace::Srgb, Trc::linear()},
        {"collinear primaries are ignored", {std::nullopt, false, std::nullopt, collinear}, NamedSpace::Srgb, Trc::srgb()},
    };
    for (const auto& c : cases) {
        const auto s = png_codec::container_hint(c.chunks);
        // Compares presence first, so that after the `continue` both the space and the expected
        // curve are known to exist.
        ASSERT_EQ(s.has_value(), c.curve.has_value()) << c.what;
        if (!s) continue;
        EXPECT_EQ(s->named, c.named) << c.what;
        ASSERT_TRUE(s->trc) << c.what;
        for (const auto& t : *s->trc) EXPECT_EQ(t, *c.curve) << c.what;
    }
    // Unnamed primaries keep their own matrix.
    const std::array<std::uint32_t, 8> odd{31270, 32900, 60000, 30000, 25000, 65000, 16000, 3000};
    const auto s = png_codec::container_hint({std::nullopt, false, std::nullopt, odd});
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->named);
    // The same numbers as `odd` divided by 100000, but with the white point last instead of first.
    const color::RgbSpace own{"x", {0.6, 0.3}, {0.25, 0.65}, {0.16, 0.03}, {0.3127, 0.329}};
    const auto expected = space::rgb_to_xyz_d50(own);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(s->to_xyz_d50.m[i], expected.m[i], 1e-6);
}

// Follows metadata from chunks in a file to the fields of the decoded image, first with chunks
// built here and then with a file tagged by exiftool. read_header has to agree with decode on the
// orientation in both.
TEST(PngDecode, ChunksReachTheDecoder) {
    const PngFixtures fx;
    test::require_tool("exiftool");
    // Stripped of colour, text and time chunks, so that what the decoder reports comes from the
    // chunks added below.
    const Bytes bare = test::read_file(fx.make("bare.png", "-define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD,tEXt,tIME,zTXt png24:"));

    // cICP, which this libpng does not know, is read; an eXIf with "Exif\0\0" in front too.
    const Bytes turned = test::tiff_stream(true, {{test::shorts(274, {5})}});
    Bytes prefixed = text(std::string("Exif\0\0", 6));
    prefixed.insert(prefixed.end(), turned.begin(), turned.end());
    const Bytes packet = text("<x:xmpmeta>plain</x:xmpmeta>");
    // A tEXt chunk is a keyword, a NUL and the text. The keyword has 17 characters, so a length of
    // 18 keeps the NUL.
    Bytes xmp_text = text(std::string("XML:com.adobe.xmp\0", 18));
    xmp_text.insert(xmp_text.end(), packet.begin(), packet.end());
    // cICP 9, 8 means BT.2020 primaries with a linear transfer. The sRGB chunk beside it would
    // give another space and curve, so the checks below also show that cICP wins in a real file.
    const Bytes file = with_chunks_after_ihdr(
        bare, {chunk("cICP", {9, 8, 0, 1}), chunk("sRGB", {0}), chunk("eXIf", prefixed), chunk("tEXt", xmp_text)});
    const auto d = decode(file, DecodeOptions{});
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->space.named, NamedSpace::Rec2020);
    ASSERT_TRUE(d->space.trc);
    EXPECT_EQ((*d->space.trc)[0], Trc::linear());
    EXPECT_EQ(d->orientation, base::Orientation::Transpose);
    // Equal to the TIFF stream alone: the "Exif" prefix and its two NULs must have been removed.
    EXPECT_EQ(d->exif, turned);
    EXPECT_EQ(d->xmp, packet);
    const auto h = read_header(file);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (ImageHeader{97, 61, base::Orientation::Transpose, Format::Png}));

    // exiftool's own files: XMP in a compressed iTXt, an ICC profile, EXIF orientation; the
    // header read agrees with exiftool's image size.
    const auto tagged = fx.dir / "tagged.png";
    test::write_file(tagged, bare);
    // -z makes exiftool compress the XMP and -n lets the orientation be given as a number, where 7
    // is Transverse. The ICC argument is quoted because the shell would take its < as a
    // redirection.
    const auto r = test::exiftool("-q -overwrite_original -z -n -Orientation=7 -XMP-dc:Title=Lagoon "
                                  "'-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc' " + test::shell_quote(tagged));
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes t = test::read_file(tagged);
    const auto td = decode(t, DecodeOptions{});
    ASSERT_TRUE(td) << td.error().message();
    ASSERT_TRUE(td->xmp);
    EXPECT_NE(std::string(td->xmp->begin(), td->xmp->end()).find("Lagoon"), std::string::npos);
    EXPECT_EQ(td->icc, test::read_file("/usr/share/color/icc/colord/ProPhotoRGB.icc"));
    EXPECT_EQ(td->space.named, NamedSpace::ProPhotoRgb);
    EXPECT_EQ(td->orientation, base::Orientation::Transverse);
    const auto size = test::exiftool("-s3 -ImageSize " + test::shell_quote(tagged));
    const auto th = read_header(t);
    ASSERT_TRUE(th);
    // -s3 prints the bare value and a line end, hence the "\n" on the expected side.
    EXPECT_EQ(std::to_string(th->width) + "x" + std::to_string(th->height) + "\n", size.output);
    EXPECT_EQ(th->orientation, base::Orientation::Transverse);
}

TEST(PngDecode, Errors) {
    const PngFixtures fx;
    const Bytes good = test::read_file(fx.make("good.png", "png24:"));
    // The first option is a pixel limit, set here to 5916, one less than the 97 * 61 = 5917 pixels
    // of the file.
    EXPECT_EQ(decode(good, DecodeOptions{97 * 61 - 1, std::nullopt}).error(), Error::too_large(97, 61));
    Bytes cut = good;
    cut.resize(good.size() / 2);
    const auto c = png_codec::decode(cut, DecodeOptions{});
    ASSERT_FALSE(c);
    EXPECT_TRUE(c.error().is<Error::Malformed>());
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(c.error().message().rfind("malformed Png data: ", 0), 0u) << c.error().message();
    // A damaged chunk after the image data does not fail the decode.
    Bytes tail = good;
    tail.resize(tail.size() - 12);  // drop IEND
    // Keyword "k", its NUL and compression method 0 are valid, and chunk() adds a matching CRC.
    // Only the compressed text is bad, so the damage shows up when it is inflated.
    const Bytes bad_text = chunk("zTXt", text(std::string("k\0\0garbage", 10)));
    tail.insert(tail.end(), bad_text.begin(), bad_text.end());
    tail.insert(tail.end(), IEND.begin(), IEND.end());
    EXPECT_TRUE(png_codec::decode(tail, DecodeOptions{}));
    EXPECT_EQ(png_codec::decode(png({ihdr(0, 3, 8, 2), IDAT, IEND}), DecodeOptions{}).error().is<Error::Malformed>(), true);
}

// Checks the space, its origin, the curve and the alpha and grey flags on files from several
// encoders. The test fails, and is not skipped, when the sample images are not installed.
TEST(PngDecode, RealWorldFilesHaveTheirColourSpace) {
    const std::filesystem::path dir = "/usr/share/libjxl-testdata";
    ASSERT_TRUE(std::filesystem::exists(dir)) << "libjxl-testdata is missing: run scripts/install-deps";
    using space::SpaceOrigin;
    // Any leaves the curve unchecked for a file; the other three are told by one sample of the
    // curve.
    enum class Curve { Srgb, Linear, Gamma22, Any };
    struct Case {
        const char* file;
        // Empty means that the primaries must not be matched to a named space, as for the ACEScg
        // file.
        std::optional<NamedSpace> named;
        SpaceOrigin origin;
        Curve curve;
        bool alpha, grey;
    };
    const std::vector<Case> cases = {
        {"external/pngsuite/ccwn2c08.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, false},
        {"external/pngsuite/ccwn3p08.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, false},
        {"external/pngsuite/ct1n0g04.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, true},
        {"external/pngsuite/ctjn0g04.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, true},
        {"external/pngsuite/ctzn0g04.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, true},
        {"external/pngsuite/exif2c08.png", NamedSpace::Srgb, SpaceOrigin::Assumed, Curve::Srgb, false, false},
        {"external/pngsuite/g04n2c08.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Gamma22, false, false},
        {"external/pngsuite/g10n3p04.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Linear, false, false},
        {"jxl/grayscale_patches.png", NamedSpace::Srgb, SpaceOrigin::Declared, Curve::Gamma22, false, true},
        {"external/wide-gamut-tests/P3-sRGB-color-bars.png", NamedSpace::DisplayP3, SpaceOrigin::Icc, Curve::Gamma22, false, false},
        {"external/wide-gamut-tests/P3-sRGB-red.png", NamedSpace::DisplayP3, SpaceOrigin::Icc, Curve::Gamma22, true, false},
        {"external/wide-gamut-tests/R2020-sRGB-green.png", NamedSpace::Rec2020, SpaceOrigin::Icc, Curve::Gamma22, true, false},
        {"external/wide-gamut-tests/R2020-sRGB-color-bars.png", NamedSpace::Rec2020, SpaceOrigin::Icc, Curve::Gamma22, true, false},
        {"external/wesaturate/64px/Nikon-D3-14bit_2020_g1.png", NamedSpace::Rec2020, SpaceOrigin::Icc, Curve::Linear, false, false},
        {"external/wesaturate/64px/vgqcws_vin_709_g1.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Linear, false, false},
        {"external/wesaturate/64px/vgqcws_vin_srgb8.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Any, false, false},
        {"external/wesaturate/64px/q3a0b3_d17ws_srgb8.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Any, false, false},
        {"external/wesaturate/500px/tmshre_riaphotographs_alpha.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Any, true, false},
        {"external/raw.pixls/Nikon-D300-12bit_2020_g1_dt.png", NamedSpace::Rec2020, SpaceOrigin::Icc, Curve::Linear, false, false},
        {"external/raw.pixls/HUAWEI-EVA-L09-16bit_709_g1_dt.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Linear, false, false},
        {"external/raw.pixls/Google-Pixel2XL-16bit_acescg_g1_v4_krita.png", std::nullopt, SpaceOrigin::Icc, Curve::Linear, false, false},
        {"jxl/flower/flower_alpha.png", NamedSpace::Srgb, SpaceOrigin::Icc, Curve::Any, true, false},
        {"jxl/blending/cropped_traffic_light_frame-1.png", NamedSpace::Srgb, SpaceOrigin::Assumed, Curve::Srgb, false, false},
    };
    for (const auto& c : cases) {
        const Bytes bytes = test::read_file(dir / c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const auto d = decode(bytes, DecodeOptions{});
        ASSERT_TRUE(d) << c.file << ": " << d.error().message();
        EXPECT_EQ(d->space.named, c.named) << c.file;
        EXPECT_EQ(d->space.origin, c.origin) << c.file;
        EXPECT_EQ(d->has_alpha, c.alpha) << c.file;
        EXPECT_EQ(d->grey, c.grey) << c.file;
        if (c.curve != Curve::Any) {
            ASSERT_TRUE(d->space.trc) << c.file;
            // The middle of the three curves, green.
            const Trc& t = (*d->space.trc)[1];
            const float half = t.to_linear(0.5f);
            // Linear light for an encoded 0.5: unchanged for a linear curve, ((0.5 + 0.055) /
            // 1.055)^2.4 = 0.21404 for sRGB and 0.5^2.2 = 0.21764 for gamma 2.2.
            const float want = c.curve == Curve::Linear ? 0.5f : c.curve == Curve::Srgb ? 0.21404f : 0.21764f;
            EXPECT_NEAR(half, want, 0.004f) << c.file;
        }
        // The header is read separately from the same bytes, so this catches the two paths
        // disagreeing about the size.
        const auto h = read_header(bytes);
        ASSERT_TRUE(h) << c.file;
        EXPECT_EQ(h->width, d->width);
        EXPECT_EQ(h->height, d->height);
    }
}

}  // namespace
}  // namespace zorva::codecs
