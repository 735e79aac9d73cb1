/*
 * Tests the TIFF decoder and header reader, first on small files built in memory, then on files
 * made by ImageMagick and tiffcp and on stored samples. tiff() turns a list of tags and raw pixel
 * bytes into a file, image_tags() supplies the usual tags, and each test adds or replaces the ones
 * it is about. Decoded pixels are linear, so expected values pass through srgb_decode() unless the
 * samples are floats. Comparisons with ImageMagick go the other way and turn our result back into
 * 8-bit values. Expected errors are compared in full, text included, so rewording a message breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image_oracle.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/tiff_codec.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// A classic little-endian TIFF: the pixel data right after the header, then one IFD with
// the entries given (sorted here) plus StripOffsets and StripByteCounts for the data.
struct Tag {
    std::uint16_t tag;
    std::uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
    // Held wide for every type; tiff() cuts each value to the width of the type when writing.
    std::vector<std::uint64_t> values;
    // Read for type 2 alone, and written without an added NUL.
    std::string text = {};
};

// Pass with_strips as false when the tags already hold 273 and 279, or when a file without image
// data is wanted; otherwise those tags would appear twice or the file would have a strip.
Bytes tiff(std::vector<Tag> tags, const Bytes& data, bool with_strips = true) {
    if (with_strips) {
        tags.push_back({273, 4, {8}});
        tags.push_back({279, 4, {data.size()}});
    }
    // TIFF wants the entries of an IFD in ascending tag order, so callers may append tags in any
    // order.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
    Bytes out{'I', 'I', 42, 0};
    const auto put = [](Bytes& b, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // An IFD must start at an even offset. Three data bytes end at 11, so one pad byte is added
    // below and the IFD starts at 12.
    const std::uint32_t ifd = static_cast<std::uint32_t>(8 + data.size() + (data.size() & 1));
    put(out, ifd, 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    Bytes extra;
    // Where values too long for their entry begin: after the 2-byte entry count, 12 bytes per
    // entry and the 4-byte next-IFD field. With the IFD at 10 and ten tags that is 10 + 2 + 120 +
    // 4 = 136.
    const std::uint32_t extra_at = ifd + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    put(out, tags.size(), 2);
    for (const auto& t : tags) {
        Bytes value;
        const int size = t.type == 3 ? 2 : t.type == 4 ? 4 : 1;
        if (t.type == 2) value.assign(t.text.begin(), t.text.end());
        for (auto v : t.values) put(value, v, size);
        put(out, t.tag, 2);
        put(out, t.type, 2);
        // The count is in values, not bytes: three SHORTs count 3 although they take 6 bytes.
        put(out, t.type == 2 ? t.text.size() : t.values.size(), 4);
        // Up to four bytes sit in the entry itself, first byte first and padded with zeros, so two
        // SHORTs fit; three go to the extra area and leave their offset here.
        if (value.size() <= 4) {
            value.resize(4, 0);
            out.insert(out.end(), value.begin(), value.end());
        } else {
            put(out, extra_at + extra.size(), 4);
            extra.insert(extra.end(), value.begin(), value.end());
            // Keeps the next value at an even offset, as TIFF requires; extra_at is even already.
            if (extra.size() & 1) extra.push_back(0);
        }
    }
    // A next-IFD offset of 0 ends the chain, so the file has one image.
    put(out, 0, 4);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// The tags of an uncompressed contiguous image.
std::vector<Tag> image_tags(std::uint32_t w, std::uint32_t h, std::uint16_t photometric, std::uint16_t spp,
                            std::uint16_t bits, std::uint16_t format = 1) {
    // Per-sample tags repeat their value spp times, and RowsPerStrip equals the height, so the
    // image is one strip. Compression must stay the fourth entry, because the CCITT test replaces
    // it by index.
    return {{256, 4, {w}},
            {257, 4, {h}},
            {258, 3, std::vector<std::uint64_t>(spp, bits)},
            {259, 3, {1}},
            {262, 3, {photometric}},
            {277, 3, {spp}},
            {278, 4, {h}},
            {339, 3, std::vector<std::uint64_t>(spp, format)}};
}

template <class T>
Bytes le(std::initializer_list<T> values) {
    Bytes b(values.size() * sizeof(T));
    // Copies the values as the host stores them, which matches the "II" byte order of tiff() on a
    // little-endian host.
    std::memcpy(b.data(), std::data(values), b.size());
    return b;
}

float srgb_decode(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

Decoded tiff_decoded(const Bytes& file, DecodeOptions options = {}) {
    auto d = tiff_codec::decode(file, options);
    // Records a failure without stopping the test; the caller then gets an empty Decoded.
    EXPECT_TRUE(d) << d.error().message();
    return d ? std::move(*d) : Decoded{};
}

// The grey values of a decoded grey image, back on a 0..1 encoded scale.
std::vector<float> grey_of(const Decoded& d) {
    std::vector<float> out;
    // Green stands for all three channels. The value is taken as decoded, with no curve applied,
    // so callers must bring their expectations to the linear scale.
    for (const auto& p : d.rgb.pixels()) out.push_back(p.g);
    return out;
}

TEST(TiffDecode, SampleTypes) {
    struct Case {
        const char* what;
        std::uint16_t bits;
        std::uint16_t format;
        Bytes data;
        std::vector<float> encoded;  // expected values before the sRGB curve is removed
        bool floats = false;
    };
    // Integers wider than 16 bits keep their top 16: 65536 >> 16 = 1, and 1 << 48 becomes 1 as
    // well. Signed samples clamp negatives to 0 and double the rest, so 1000 becomes 2000 of 65535
    // and 127 becomes 254 of 255. The 4-bit samples 0, 1 and 15 are scaled by 17 to 0, 17 and 255,
    // whereas 12-bit samples are not stretched: 4095 stays 4095 of 65535.
    const std::vector<Case> cases = {
        {"4-bit", 4, 1, {0x01, 0xF0}, {0, 17 / 255.f, 1}},
        {"signed 16-bit", 16, 2, le<std::int16_t>({-5, 0, 1000}), {0, 0, 2000 / 65535.f}},
        {"unsigned 32-bit", 32, 1, le<std::uint32_t>({65536, 4294967295u, 0}), {1 / 65535.f, 1, 0}},
        {"signed 8-bit", 8, 2, le<std::int8_t>({-1, 127, 3}), {0, 254 / 255.f, 6 / 255.f}},
        {"12-bit keeps 0..4095", 12, 1, {0xFF, 0xF0, 0x01, 0x00}, {4095 / 65535.f, 1 / 65535.f, 0}},
        {"unsigned 64-bit", 64, 1, le<std::uint64_t>({std::uint64_t{1} << 48, ~std::uint64_t{0}, 0}),
         {1 / 65535.f, 1, 0}},
        // Untagged floats count as linear.
        {"half float", 16, 3, le<std::uint16_t>({0x3C00, 0x3800, 0x0001}), {1, 0.5f, std::ldexp(1.0f, -24)}, true},
        {"double", 64, 3, le<double>({0.25, 1.0, 0.0}), {0.25f, 1, 0}, true},
    };
    for (const auto& c : cases) {
        const auto d = tiff_decoded(tiff(image_tags(3, 1, 1, 1, c.bits, c.format), c.data));
        EXPECT_TRUE(d.grey) << c.what;
        EXPECT_FALSE(d.has_alpha) << c.what;
        EXPECT_EQ(d.float_samples, c.floats) << c.what;
        // The reported depth is that of the file, not of the buffer the samples were widened or
        // narrowed to.
        EXPECT_EQ(d.bit_depth, c.bits) << c.what;
        const auto g = grey_of(d);
        ASSERT_EQ(g.size(), 3u) << c.what;
        for (std::size_t i = 0; i < 3; ++i) {
            const float want = c.floats ? c.encoded[i] : srgb_decode(c.encoded[i]);
            EXPECT_NEAR(g[i], want, 1e-6f) << c.what << " " << i;
        }
    }
}

TEST(TiffDecode, Refusals) {
    struct Case {
        const char* what;
        Bytes file;
        Error error;
    };
    const auto unsupported = [](const char* t) { return Error::unsupported(Format::Tiff, t); };
    auto planar_rgb = image_tags(8, 1, 2, 3, 1);
    // PlanarConfiguration 2 stores each colour in a plane of its own.
    planar_rgb.push_back({284, 3, {2}});
    auto ycbcr = image_tags(1, 1, 6, 3, 8);
    auto short_map = image_tags(2, 1, 3, 1, 2);
    // Two-bit indices need 3 x 4 = 12 entries, so 11 is one short.
    short_map.push_back({320, 3, std::vector<std::uint64_t>(11)});
    // A 64 x 64 grey image whose one strip the file ends inside: refused, not read as far as it goes.
    auto cut_tags = image_tags(64, 64, 1, 1, 8);
    cut_tags.push_back({273, 4, {8}});
    cut_tags.push_back({279, 4, {64 * 64}});
    // The strip claims 4096 bytes from offset 8. The 100 data bytes are followed by an IFD of 2 +
    // 10 * 12 + 4 = 126 bytes, so 226 bytes remain up to the end of the file, the number in the
    // expected message. Adding a tag here changes it.
    const Bytes cut_strip = tiff(cut_tags, Bytes(100, 7), false);
    const std::vector<Case> cases = {
        {"3-bit", tiff(image_tags(8, 1, 1, 1, 3), Bytes(3)), unsupported("TIFF samples of 3, 5, 6 or 7 bits")},
        {"6-bit", tiff(image_tags(4, 1, 1, 1, 6), Bytes(3)), unsupported("TIFF samples of 3, 5, 6 or 7 bits")},
        {"planar 1-bit RGB", tiff(planar_rgb, Bytes(3)), unsupported("planar TIFF with samples narrower than a byte")},
        {"uncompressed YCbCr", tiff(ycbcr, Bytes(3)), unsupported("uncompressed YCbCr TIFF")},
        {"Lab", tiff(image_tags(1, 1, 8, 3, 8), Bytes(3)), unsupported("CIE L*a*b* TIFF")},
        {"palette without a map", tiff(image_tags(2, 1, 3, 1, 8), Bytes(2)), tiff_codec::err("palette image without ColorMap")},
        // libtiff drops a colour map of the wrong size and then misses it.
        {"ColorMap of 3 x 4 - 1 values", tiff(short_map, Bytes(1)),
         tiff_codec::err("MissingRequired: TIFF directory is missing required \"Colormap\" field")},
        {"zero width", tiff(image_tags(0, 1, 1, 1, 8), Bytes(1)), tiff_codec::err("zero dimension")},
        {"strip running past the end of the file", cut_strip,
         tiff_codec::err("TIFFFillStrip: Read error on strip 0; got 226 bytes, expected 4096")},
    };
    for (const auto& c : cases) {
        const auto d = tiff_codec::decode(c.file, DecodeOptions{});
        ASSERT_FALSE(d) << c.what;
        // libtiff itself refuses some of these files on opening; its text is then the detail.
        if (d.error() != c.error) {
            // A differing error fails the test either way: one that is not Malformed ends it here,
            // while a Malformed one with another text is recorded below and the loop goes on.
            ASSERT_TRUE(d.error().is<Error::Malformed>()) << c.what << ": " << d.error().message();
            ADD_FAILURE() << c.what << ": " << d.error().message();
        }
    }
}

TEST(TiffDecode, PaletteAndAlpha) {
    // A 2-bit palette: index 2 takes the third entry of each colour.
    auto tags = image_tags(2, 1, 3, 1, 2);
    // A ColorMap holds all reds, then all greens, then all blues: with four entries each, red is
    // at 0 to 3, green at 4 to 7 and blue at 8 to 11.
    std::vector<std::uint64_t> map(12, 0);
    map[2] = 65535;      // red of entry 2
    map[4 + 1] = 65535;  // green of entry 1
    tags.push_back({320, 3, map});
    // Pixels are packed from the high bits down: 10 is index 2, the red entry, and 01 is index 1,
    // the green one. The last four bits are padding.
    auto d = tiff_decoded(tiff(tags, {0b10010000}));
    EXPECT_FALSE(d.grey);
    EXPECT_EQ(d.rgb.pixels()[0].r, 1.0f);
    EXPECT_EQ(d.rgb.pixels()[0].g, 0.0f);
    EXPECT_EQ(d.rgb.pixels()[1].g, 1.0f);

    // RGB with two extra samples: the first is alpha, premultiplied when ExtraSamples says 1.
    for (std::uint64_t kind : {0, 1, 2}) {
        auto t = image_tags(1, 1, 2, 5, 8);
        // One ExtraSamples value for each sample beyond the three colours. Whatever the first one
        // says, 0, 1 or 2, that sample is returned as alpha.
        t.push_back({338, 3, {kind, 0}});
        d = tiff_decoded(tiff(t, {100, 50, 0, 128, 9}));
        ASSERT_TRUE(d.has_alpha) << kind;
        EXPECT_NEAR(d.alpha->pixels()[0], 128 / 255.0f, 1e-6f);
        const float r = srgb_decode(100 / 255.0f);
        // Premultiplied colour is divided by alpha after the sRGB curve is removed: 100 / 255
        // decodes to about 0.1274, and 0.1274 / 0.502 gives about 0.254. Dividing before the curve
        // would give another value.
        EXPECT_NEAR(d.rgb.pixels()[0].r, kind == 1 ? r / (128 / 255.0f) : r, 1e-5f) << kind;
    }
}

TEST(TiffDecode, MetadataTags) {
    auto tags = image_tags(1, 1, 1, 1, 8);
    // The two trailing zero bytes are padding that the decoder must drop from the packet.
    tags.push_back({700, 7, {'<', 'x', '/', '>', 0, 0}});
    tags.push_back({274, 3, {6}});
    auto d = tiff_decoded(tiff(tags, {7}));
    EXPECT_EQ(d.xmp, (Bytes{'<', 'x', '/', '>'}));
    EXPECT_EQ(d.orientation, base::Orientation::Rotate90);
    // XMP stored as 16-bit values above 255 is no XMP.
    tags = image_tags(1, 1, 1, 1, 8);
    tags.push_back({700, 3, {'<', 300, '>'}});
    d = tiff_decoded(tiff(tags, {7}));
    EXPECT_FALSE(d.xmp);
}

TEST(TiffDecode, SizeLimits) {
    const Bytes file = tiff(image_tags(4, 3, 1, 1, 8), Bytes(12));
    // The limit is inclusive: 4 x 3 = 12 pixels pass a limit of 12 and fail one of 11.
    EXPECT_TRUE(tiff_codec::decode(file, DecodeOptions{12, std::nullopt}));
    EXPECT_EQ(tiff_codec::decode(file, DecodeOptions{11, std::nullopt}).error(), Error::too_large(4, 3));

    // Five 64-bit samples a pixel are 40 bytes, more than the 32 bytes a pixel the decoded
    // buffer may take.
    auto deep = image_tags(2, 2, 5, 5, 64, 3);
    // The pixel limit of 4 is met, so the refusal comes from the byte limit derived from it: 4 *
    // 32 = 128 bytes allowed against 4 * 40 = 160 needed.
    const auto d = tiff_codec::decode(tiff(deep, Bytes(160)), DecodeOptions{4, std::nullopt});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "malformed Tiff data: the decoded image would exceed the limit of 128 bytes");

    // A tag declaring 8,388,609 LONG values (just over 32 MiB) is refused before libtiff reads it.
    auto big_tag = image_tags(1, 1, 1, 1, 8);
    Bytes f = tiff(big_tag, {1});
    // The highest tag number sorts last, and two LONGs are too long for the entry, so their 8
    // bytes end the file. The offset computed below relies on both, and on no other tag needing
    // the extra area.
    big_tag.push_back({65000, 4, {0, 0}});
    f = tiff(big_tag, {1});
    // The last entry of the IFD is the private tag; its count sits 8 bytes before the end of
    // the IFD table's next-IFD field.
    const std::size_t count_at = f.size() - 8 - 4 - 8;
    const std::uint32_t count = (32u << 20) / 4 + 1;
    // Counting back from the end there are 8 bytes of values, 4 of the next-IFD field, and 8 for
    // this entry's count and offset. Overwriting the count leaves the file tiny, so the refusal
    // must come from the declared size.
    std::memcpy(f.data() + count_at, &count, 4);
    const auto e = tiff_codec::decode(f, DecodeOptions{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "malformed Tiff data: tag 65000 holds more than the 33554432 bytes a tag value may have");
}

TEST(TiffHeader, Checks) {
    struct Case {
        const char* what;
        std::vector<Tag> extra;
        Bytes data;
        bool strips;
        std::optional<Error> error;
        base::Orientation orientation = base::Orientation::Normal;
    };
    // Orientations outside 1 to 8 are read as Normal instead of being refused. The last row brings
    // its own strip tags, hence strips is false there.
    const std::vector<Case> cases = {
        {"plain", {}, {1}, true, std::nullopt},
        {"orientation 0", {{274, 3, {0}}}, {1}, true, std::nullopt, base::Orientation::Normal},
        {"orientation 9", {{274, 3, {9}}}, {1}, true, std::nullopt, base::Orientation::Normal},
        {"orientation 8", {{274, 3, {8}}}, {1}, true, std::nullopt, base::Orientation::Rotate270},
        {"no strips", {}, {1}, false, tiff_codec::err("no image data")},
        {"strip past the end", {{273, 4, {5000}}, {279, 4, {1}}}, {1}, false,
         tiff_codec::err("truncated: image data past the end of the file")},
    };
    for (const auto& c : cases) {
        auto tags = image_tags(1, 1, 1, 1, 8);
        tags.insert(tags.end(), c.extra.begin(), c.extra.end());
        // tiff() sorts the tags, so the extra ones can simply be appended.
        const auto h = tiff_codec::header(tiff(tags, c.data, c.strips));
        if (c.error) {
            ASSERT_FALSE(h) << c.what;
            EXPECT_EQ(h.error(), *c.error) << c.what << ": " << h.error().message();
        } else {
            ASSERT_TRUE(h) << c.what << ": " << h.error().message();
            EXPECT_EQ(*h, (ImageHeader{1, 1, c.orientation, Format::Tiff})) << c.what;
        }
    }
    // CCITT Group 3 (compression 3): refused by the header even if libtiff could decode it.
    auto g3 = image_tags(8, 1, 0, 1, 1);
    // Index 3 is the Compression entry of image_tags().
    g3[3] = {259, 3, {3}};
    const auto h = tiff_codec::header(tiff(g3, {0}));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), Error::unsupported(Format::Tiff, "compression method"));
}

TEST(TiffSamples, UnpackInterleaveSelect) {
    // Two-bit samples 1, 2, 3 and 0 are scaled by 255 / 3 = 85.
    EXPECT_EQ(tiff_codec::unpack(Bytes{0b01101100}, 4, 1, 1, 2).value(), (Bytes{85, 170, 255, 0}));
    // Each row starts on a new byte: three bits of the first byte are used and the other five
    // skipped.
    EXPECT_EQ(tiff_codec::unpack(Bytes{0b10100000, 0b01000000}, 3, 2, 1, 1).value(), (Bytes{255, 0, 255, 0, 255, 0}));
    // With the last argument false the values stay unscaled, as palette indices need.
    EXPECT_EQ(tiff_codec::unpack(Bytes{0x1F}, 2, 1, 1, 4, false).value(), (Bytes{1, 15}));
    // Two rows of two 4-bit samples need one byte each, and one is given.
    EXPECT_EQ(tiff_codec::unpack(Bytes{0}, 2, 2, 1, 4).error(), tiff_codec::err("sample buffer too short"));
    EXPECT_EQ(tiff_codec::unpack(Bytes{0}, 2, 1, 1, 3).error(),
              Error::unsupported(Format::Tiff, "TIFF samples of 3, 5, 6 or 7 bits"));
    // Two pixels in three planes, {1, 2}, {3, 4} and {5, 6}, become pixel by pixel 1, 3, 5 and 2,
    // 4, 6; the surplus 7 is dropped.
    EXPECT_EQ(tiff_codec::interleave(std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7}, 2, 3),
              (std::vector<std::uint16_t>{1, 3, 5, 2, 4, 6}));
    // Too little data for two pixels of three channels comes back unchanged, and select_channels()
    // does the same below.
    EXPECT_EQ(tiff_codec::interleave(std::vector<float>{1, 2}, 2, 3), (std::vector<float>{1, 2}));
    EXPECT_EQ(tiff_codec::select_channels(Bytes{1, 2, 3, 4, 5, 6}, 2, 3, 2), (Bytes{1, 2, 4, 5}));
    EXPECT_EQ(tiff_codec::select_channels(Bytes{1, 2}, 2, 3, 2), (Bytes{1, 2}));
}

// A file made by ImageMagick from the test pattern, decoded by us and by ImageMagick.
// Float samples without a profile count as linear with us, as encoded values with ImageMagick:
// then our linear values are compared with its encoded ones.
void check_against_magick(const test::TempDir& dir, const std::string& made, int tolerance, bool alpha, bool floats) {
    const auto file = test::read_file(made);
    const auto d = decode(file, DecodeOptions{});
    // In a helper this leaves the helper alone; the caller's loop goes on with its next row.
    ASSERT_TRUE(d) << d.error().message();
    const auto theirs = test::magick_rgba8(dir, made);
    Bytes ours = test::srgb8_bytes(*d);
    if (floats) {
        for (std::size_t i = 0; i < d->rgb.pixels().size(); ++i) {
            const auto& p = d->rgb.pixels()[i];
            for (int k = 0; k < 3; ++k) {
                const float v = std::clamp(k == 0 ? p.r : k == 1 ? p.g : p.b, 0.0f, 1.0f);
                // Replaces the three colour bytes of each RGBA pixel and leaves the alpha byte
                // from srgb8_bytes(). Values are clamped first because floats may lie outside 0 to
                // 1.
                ours[4 * i + k] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
            }
        }
    }
    const auto e = test::diff(ours, theirs, !alpha);
    EXPECT_LE(e.max, tolerance) << "mean " << e.mean;
    const auto h = read_header(file);
    ASSERT_TRUE(h) << h.error().message();
    EXPECT_EQ(h->width, d->width);
}

TEST(TiffDecode, MatchesImageMagickOnItsOwnFiles) {
    test::require_tool("convert");
    test::TempDir dir;
    // 45 x 31 is no multiple of 16, so tiles at the right and bottom edges are partly filled, and
    // rows of 4-bit or 1-bit samples end inside a byte.
    const std::string src = test::gradient_source(dir, 45, 31, true);
    struct Case {
        const char* what;
        std::string options;
        int tolerance = 1;
        bool alpha = false;
        bool floats = false;
    };
    const std::vector<Case> cases = {
        {"8-bit RGBA", "-depth 8", 1, true},
        {"8-bit RGB, LZW", "-alpha off -depth 8 -compress lzw"},
        {"LZW with predictor", "-alpha off -depth 8 -compress lzw -define tiff:predictor=2"},
        {"deflate", "-alpha off -depth 16 -compress zip"},
        {"PackBits", "-alpha off -depth 8 -compress rle"},
        {"16-bit RGB", "-alpha off -depth 16"},
        {"planar 8-bit", "-alpha off -depth 8 -interlace plane"},
        {"planar 16-bit RGBA", "-depth 16 -interlace plane", 1, true},
        {"32-bit float", "-alpha off -depth 32 -define quantum:format=floating-point", 1, false, true},
        {"16-bit float", "-alpha off -depth 16 -define quantum:format=floating-point", 1, false, true},
        {"CMYK", "-alpha off -colorspace CMYK -depth 8", 2},
        {"palette", "-alpha off -type Palette"},
        {"grey", "-alpha off -colorspace Gray -depth 8"},
        {"4-bit grey", "-alpha off -colorspace Gray -depth 4"},
        {"bilevel", "-alpha off -type Bilevel"},
        {"tiled", "-alpha off -depth 8 -define tiff:tile-geometry=16x16"},
        {"tiled 4-bit grey", "-alpha off -colorspace Gray -depth 4 -define tiff:tile-geometry=16x16"},
        {"JPEG", "-alpha off -compress jpeg -quality 95", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = dir / "made.tif";
        // The options are left unquoted because they hold several arguments; the paths are quoted.
        const auto r = test::run("convert " + test::shell_quote(src) + " " + c.options + " " + test::shell_quote(made));
        ASSERT_EQ(r.status, 0) << r.output;
        check_against_magick(dir, made.string(), c.tolerance, c.alpha, c.floats);
    }
}

TEST(TiffDecode, MatchesFilesRewrittenByTiffcp) {
    test::require_tool("convert");
    test::require_tool("tiffcp");
    test::TempDir dir;
    const std::string src = test::gradient_source(dir, 45, 31, false);
    const auto base = dir / "base.tif";
    ASSERT_EQ(test::run("convert " + test::shell_quote(src) + " -alpha off -depth 8 " + test::shell_quote(base)).status, 0);
    struct Case {
        const char* what;
        std::string options;
        int tolerance = 1;
    };
    // Strips of 5 rows leave a last strip of one row, as 31 = 6 * 5 + 1. The JPEG row loses detail
    // when rewritten, hence its wider tolerance.
    const std::vector<Case> cases = {
        {"LZW, horizontal predictor", "-c lzw:2"},
        {"deflate", "-c zip"},
        {"separate planes", "-p separate"},
        {"tiles of 16", "-t -w 16 -l 16"},
        {"planar tiles", "-p separate -t -w 16 -l 32 -c lzw"},
        {"strips of 5 rows", "-r 5 -c packbits"},
        {"JPEG YCbCr", "-c jpeg:r:90 -r 16", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = dir / "copy.tif";
        const auto r = test::run("tiffcp " + c.options + " " + test::shell_quote(base) + " " + test::shell_quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        const auto d = decode(test::read_file(out), DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        // The reference is the base file, not the copy, so a change of layout or lossless
        // compression must leave the pixels as they were.
        const auto e = test::diff(test::srgb8_bytes(*d), test::magick_rgba8(dir, base.string()));
        EXPECT_LE(e.max, c.tolerance) << "mean " << e.mean;
    }
}

TEST(TiffDecode, RealFiles) {
    test::require_tool("convert");
    test::TempDir dir;
    const std::string root = std::string(ZORVA_SOURCE_DIR) + "/tests/data/oiio-images/libtiffpic/";
    struct Case {
        const char* file;
        int tolerance;
        std::string refusal = {};
    };
    // A row with a refusal text must fail with exactly that message, and its tolerance is not
    // used.
    const std::vector<Case> cases = {
        {"quad-lzw.tif", 1},
        {"quad-tile.tif", 1},
        {"quad-jpeg.tif", 3},
        {"ycbcr-cat.tif", 0, "Tiff decoding is not supported: uncompressed YCbCr TIFF"},
        {"dscf0013.tif", 0, "Tiff decoding is not supported: uncompressed YCbCr TIFF"},
        {"off_l16.tif", 0, "malformed Tiff data: unsupported photometric interpretation 32844"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = test::read_file(root + c.file);
        // Stops here when the sample yields no bytes, so that this does not show up as a decoding
        // error.
        ASSERT_FALSE(file.empty());
        const auto d = decode(file, DecodeOptions{});
        if (!c.refusal.empty()) {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error().message(), c.refusal);
            continue;
        }
        ASSERT_TRUE(d) << d.error().message();
        const auto e = test::diff(test::srgb8_bytes(*d), test::magick_rgba8(dir, root + c.file), true);
        // This adds a condition for the JPEG row, where single values may be off by 3; with a
        // tolerance of 1 the maximum already keeps the mean within 1.
        EXPECT_LE(e.mean, 1.0) << "max " << e.max;
        EXPECT_LE(e.max, c.tolerance) << "mean " << e.mean;
    }
}

}  // namespace
}  // namespace zorva::codecs
