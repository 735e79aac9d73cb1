/*
 * Checks what callers of the codec library see when an image is refused: the error texts, the
 * format names, and the answers of decode and read_header. The inputs are tiny byte streams built
 * in place, so no image files are needed. Refused input is given to both entry points, which must
 * agree on the error.
 */
#include <gtest/gtest.h>

#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// The texts are compared in full, so any change of wording shows up here.
TEST(Error, DisplayTexts) {
    struct Case {
        Error error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Error::unrecognised(), "unrecognised image format"},
        {Error::unsupported(Format::Avif, "no AV1 decoder"), "Avif decoding is not supported: no AV1 decoder"},
        {Error::unsupported(Format::RawTiffLike, RAW_REASON),
         "RawTiffLike decoding is not supported: camera raw: decode with zorva-raw"},
        {Error::malformed(Format::Png, "decoder panicked"), "malformed Png data: decoder panicked"},
        {Error::too_large(40000, 40000), "image too large: 40000\u00D740000"},
        {Error::encode("zero dimension"), "encode error: zero dimension"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
    // The separator is the multiplication sign (U+00D7 is C3 97 in UTF-8), not the letter x.
    EXPECT_EQ(Error::too_large(1, 2).message(), "image too large: 1\xC3\x97" "2");
}

TEST(FormatNames, AreTheVariantNames) {
    const std::vector<std::string> names{"Jpeg", "Png", "Tiff", "WebP", "Avif", "Heif",
                                         "Jxl",  "Gif", "Bmp",  "Psd",  "RawTiffLike", "RawOther"};
    // The cast relies on the enum starting at 0 and keeping this order, so a format inserted in
    // the middle shifts all names after it.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sniff::name(static_cast<Format>(i)), names[i]);
}

// Builds the smallest stream recognised as CR2: a little-endian TIFF with the CR mark and version
// 2 at byte 8, directly after the header. Tag 259 is Compression, and its single SHORT is stored
// inside the directory entry, so the directory offset is the one offset that the insertion shifts.
Bytes cr2() {
    Bytes b = test::tiff_stream(true, {{test::shorts(259, {6})}});
    b.insert(b.begin() + 8, {'C', 'R', 2, 0, 0, 0, 0, 0});
    b[4] = 16;  // IFD0 moved by the inserted bytes
    return b;
}

// One ftyp box of 24 bytes, which is the 0x18 in its length field. The length is passed to the
// string because the data has zero bytes in it, and the literal is split after \x18 because the f
// of ftyp is a hex digit.
Bytes avif() {
    const std::string s("\0\0\0\x18" "ftypavif\0\0\0\0mif1avif", 24);
    return Bytes(s.begin(), s.end());
}

// FF D8 FF is how a JPEG begins, but three bytes are too few to be recognised, so the answer is
// the same as for empty input.
TEST(Decode, RefusalsAndTheirTexts) {
    const DecodeOptions opts;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "unrecognised image format"},
        {"three bytes", {0xFF, 0xD8, 0xFF}, "unrecognised image format"},
        {"CR2", cr2(), "RawTiffLike decoding is not supported: camera raw: decode with zorva-raw"},
        {"RAF", Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '},
         "RawOther decoding is not supported: camera raw: decode with zorva-raw"},
        {"AVIF", avif(), std::string("Avif decoding is not supported: ") + AVIF_REASON},
    };
    for (const auto& c : cases) {
        const auto d = decode(c.bytes, opts);
        ASSERT_FALSE(d) << c.what;
        EXPECT_EQ(d.error().message(), c.text) << c.what;
        // The header read must refuse with the same text, so a caller that asks for the header
        // first learns no less than one that decodes.
        const auto h = read_header(c.bytes);
        ASSERT_FALSE(h) << c.what;
        EXPECT_EQ(h.error().message(), c.text) << c.what;
    }
}

TEST(Decode, HeaderOfAGifIsItsOwnSize) {
    // A 100 x 70 screen with one 1 x 1 frame: the header read decodes into a 64 x 64 box but
    // reports the declared size.
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 100, 0, 70, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                    ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    const auto h = read_header(gif);
    ASSERT_TRUE(h) << h.error().message();
    // Neither the 1 x 1 frame nor the image reduced to the 64 x 64 box may show through here.
    EXPECT_EQ(*h, (ImageHeader{100, 70, base::Orientation::Normal, Format::Gif}));
}

TEST(Decode, RawProbeSeamReachesTheEntry) {
    // A rendered TIFF that the raw library's probe claims is refused as raw.
    const Bytes tiff = test::tiff_stream(true, {{test::shorts(259, {1}), test::shorts(262, {2})}});
    // The last argument is the probe, and this one claims whatever it is given. The refusal can
    // therefore be traced to the probe's answer having been used.
    const auto d = decode(tiff, DecodeOptions{}, [](sniff::Bytes) { return true; });
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), Error::unsupported(Format::RawTiffLike, RAW_REASON));
    const auto h = read_header(tiff, [](sniff::Bytes) { return true; });
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), Error::unsupported(Format::RawTiffLike, RAW_REASON));
}

}  // namespace
}  // namespace zorva::codecs
