/*
 * Checks reading and writing of PSD files, from single records up to whole files. Small files are
 * assembled in memory field by field, so a test can break one value and look for the exact error.
 * The reader is tested on headers, channel meaning, row packing and resource records; the writer
 * on its bytes, its limits and its metadata. Files then pass between this codec and ImageMagick or
 * exiftool in both directions. The last test decodes sample files made by other programs and
 * compares them with reference images.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_oracle.h"
#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/psd.h"

namespace zorva::codecs {
namespace {

using test::Bytes;

// Appends the low `size` bytes of v, high byte first: be(b, 0x0102, 4) adds 0, 0, 1, 2. Higher
// bytes are dropped silently.
void be(Bytes& b, std::uint64_t v, int size) {
    for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PSD file assembled field by field; `data` follows the compression field as given.
struct PsdFile {
    // The defaults describe a version 1 RGB file with 8 bits per sample and 2 x 1 pixels, stored
    // raw. Such a file needs 2 * 1 * 3 = 6 data bytes, which each test supplies itself.
    std::uint16_t version = 1;
    std::uint16_t channels = 3;
    std::uint32_t width = 2;
    std::uint32_t height = 1;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    Bytes colour_data;
    Bytes resources;
    Bytes layers;
    std::uint16_t compression = 0;
    Bytes data;

    // Writes the sections in file order, with the length fields taken from the actual contents.
    // The header values are not checked against the data, which is what lets tests build
    // contradictory files.
    Bytes bytes() const {
        Bytes b{'8', 'B', 'P', 'S'};
        be(b, version, 2);
        // Six reserved bytes sit between the version and the channel count.
        b.insert(b.end(), 6, 0);
        be(b, channels, 2);
        // Height comes before width in the file.
        be(b, height, 4);
        be(b, width, 4);
        be(b, depth, 2);
        be(b, mode, 2);
        be(b, colour_data.size(), 4);
        b.insert(b.end(), colour_data.begin(), colour_data.end());
        be(b, resources.size(), 4);
        b.insert(b.end(), resources.begin(), resources.end());
        // The length of the layer section is the field that version 2 widens to 8 bytes; the other
        // two lengths keep 4.
        be(b, layers.size(), version == 2 ? 8 : 4);
        b.insert(b.end(), layers.begin(), layers.end());
        be(b, compression, 2);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// A layer section whose layer count is `count` (with the version's length field).
Bytes layer_section(int version, std::int16_t count) {
    // The inner length is 2, just enough for the count. A count of -1 is stored as 0xFF, 0xFF.
    Bytes b;
    be(b, 2, version == 2 ? 8 : 4);
    be(b, static_cast<std::uint16_t>(count), 2);
    return b;
}

// Raw planes: plane p holds the values `planes[p]`.
Bytes planar(const std::vector<Bytes>& planes) {
    Bytes b;
    for (const auto& p : planes) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Decodes a file that is expected to be valid. On failure it records the error and returns an
// empty result, so the calling test goes on and its own checks may fail as well.
Decoded decoded(const Bytes& file) {
    auto d = psd::decode(file, DecodeOptions{});
    EXPECT_TRUE(d) << d.error().message();
    return d ? std::move(*d) : Decoded{};
}

// Each case changes a valid file in one respect and must yield the complete error, kind included
// and not just the text. Damaged data is reported as malformed, while sound files of a kind the
// reader doesn't handle are reported as unsupported.
TEST(PsdRead, RefusalsWithTheirTexts) {
    struct Case {
        const char* what;
        PsdFile file;
        std::size_t cut = 0;  // bytes taken off the end
        Error error;
    };
    const auto malformed = [](const char* t) { return psd::err(t); };
    const auto unsupported = [](const char* t) { return Error::unsupported(Format::Psd, t); };
    std::vector<Case> cases;
    // The valid starting point: six data bytes for 2 x 1 RGB.
    const PsdFile ok{.data = Bytes(6, 1)};
    // Returns a changed copy, so `ok` stays valid for the next case.
    auto with = [&](auto change) {
        PsdFile f = ok;
        change(f);
        return f;
    };
    cases.push_back({"zero width", with([](PsdFile& f) { f.width = 0; }), 0, malformed("zero dimension")});
    // 65536 * 16385 is one row more than 2^30 pixels. No matching data is supplied; the size has
    // to be refused from the header.
    cases.push_back({"over max pixels", with([](PsdFile& f) { f.width = 1u << 16, f.height = (1u << 14) + 1; }), 0,
                     Error::too_large(1u << 16, (1u << 14) + 1)});
    cases.push_back({"57 channels", with([](PsdFile& f) { f.channels = 57; }), 0, malformed("bad channel count")});
    cases.push_back({"no channels", with([](PsdFile& f) { f.channels = 0; }), 0, malformed("bad channel count")});
    cases.push_back({"depth 1", with([](PsdFile& f) { f.depth = 1; }), 0, unsupported("1-bit bitmap PSD")});
    cases.push_back({"depth 4", with([](PsdFile& f) { f.depth = 4; }), 0, malformed("bad depth")});
    cases.push_back({"depth 64", with([](PsdFile& f) { f.depth = 64; }), 0, malformed("bad depth")});
    cases.push_back({"Lab", with([](PsdFile& f) { f.mode = 9; }), 0, unsupported("Lab PSD")});
    cases.push_back({"mode 5", with([](PsdFile& f) { f.mode = 5; }), 0, malformed("unknown colour mode")});
    cases.push_back({"RGB of 2 channels", with([](PsdFile& f) { f.channels = 2; }), 0, malformed("too few channels")});
    cases.push_back({"ZIP", with([](PsdFile& f) { f.compression = 2; }), 0,
                     unsupported("ZIP-compressed merged image data")});
    // The file is valid until its last byte is cut off, leaving 5 of 6 samples.
    cases.push_back({"short raw data", ok, 1, malformed("truncated")});
    // A palette has three planes of 256 bytes, 768 in total; this one is a byte short.
    cases.push_back({"indexed, 767 palette bytes",
                     with([](PsdFile& f) { f.mode = 2, f.channels = 1, f.colour_data = Bytes(767), f.data = Bytes(2); }),
                     0, malformed("bad indexed palette")});
    // Here the palette is complete, but an index into 256 entries can't be 16 bits wide.
    cases.push_back({"indexed, 16-bit",
                     with([](PsdFile& f) { f.mode = 2, f.channels = 1, f.depth = 16, f.colour_data = Bytes(768), f.data = Bytes(4); }),
                     0, malformed("bad indexed palette")});
    // One RLE row of a 10-byte row with a count of 1: below the minimum of 2.
    cases.push_back({"RLE row too short", with([](PsdFile& f) {
                         f.mode = 1, f.channels = 1, f.width = 10, f.compression = 1, f.data = {0, 1, 0xF7};
                     }),
                     0, malformed("RLE row too short for its width")});
    // The table declares 3 bytes for the row, while only the 2 bytes of a valid run follow.
    cases.push_back({"RLE rows past the end", with([](PsdFile& f) {
                         f.mode = 1, f.channels = 1, f.width = 10, f.compression = 1, f.data = {0, 3, 0xF7, 7};
                     }),
                     0, malformed("truncated")});
    // Control byte 0xF6 is 246 and asks for 257 - 246 = 11 copies, one more than the row holds.
    cases.push_back({"RLE row writing 11 bytes into 10", with([](PsdFile& f) {
                         f.mode = 1, f.channels = 1, f.width = 10, f.compression = 1, f.data = {0, 2, 0xF6, 7};
                     }),
                     0, malformed("RLE row overruns its width")});
    for (const auto& c : cases) {
        Bytes b = c.file.bytes();
        b.resize(b.size() - c.cut);
        const auto d = psd::decode(b, DecodeOptions{});
        ASSERT_FALSE(d) << c.what;
        EXPECT_EQ(d.error(), c.error) << c.what << ": " << d.error().message();
    }
    // One input ends inside the signature and the other inside the version field.
    for (const Bytes& b : {Bytes{'8', 'B', 'P'}, Bytes{'8', 'B', 'P', 'S', 0}}) {
        EXPECT_EQ(psd::decode(b, DecodeOptions{}).error(), psd::err("truncated"));
    }
    // These inputs are six bytes long, yet the wrong signature and version are named instead of a
    // truncated file: both fields are judged before the rest of the header is required.
    EXPECT_EQ(psd::decode(Bytes{'8', 'B', 'P', 'T', 0, 1}, DecodeOptions{}).error(), psd::err("bad signature"));
    EXPECT_EQ(psd::decode(Bytes{'8', 'B', 'P', 'S', 0, 3}, DecodeOptions{}).error(), psd::err("bad version"));
}

TEST(PsdRead, RleTableIsCheckedBeforeAnythingIsAllocated) {
    // 60,000 x 16,000 RGB rows declared with counts of 2 bytes and no data behind them: the
    // table alone tells that the rows cannot all be there.
    PsdFile f{.channels = 3, .width = 60000, .height = 16000, .compression = 1};
    // One 2-byte count for each row of each channel, 48,000 in total. The 960 million pixels stay
    // below the limit of the earlier test, so the refusal has to come from the counts.
    for (int r = 0; r < 3 * 16000; ++r) be(f.data, 2, 2);
    EXPECT_EQ(psd::decode(f.bytes(), DecodeOptions{}).error(), psd::err("RLE row too short for its width"));
    // With the minimum counts the table is well formed, but the rows are missing.
    f.data.clear();
    // A run covers at most 128 bytes and takes two, so 60,000 bytes need at least 469 runs, or 938
    // bytes.
    for (int r = 0; r < 3 * 16000; ++r) be(f.data, 2 * ((60000 + 127) / 128), 2);
    EXPECT_EQ(psd::decode(f.bytes(), DecodeOptions{}).error(), psd::err("truncated"));
}

// A fourth channel in an RGB file may be transparency or just an extra channel. It is taken as
// alpha only when the layer count is negative.
TEST(PsdRead, MergedAlphaFollowsTheLayerCountSign) {
    struct Case {
        const char* what;
        int version;
        Bytes layers;
        bool alpha;
    };
    // The third case ends after one byte of the 2-byte count. That byte is 0xFF and would look
    // negative, but half a count must not turn on alpha.
    const std::vector<Case> cases = {
        {"v2, negative count", 2, layer_section(2, -1), true},
        {"v2, count 0", 2, layer_section(2, 0), false},
        {"v2, section of 9 bytes", 2, Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0xFF}, false},
        {"v1, negative count", 1, layer_section(1, -3), true},
    };
    for (const auto& c : cases) {
        PsdFile f{.version = static_cast<std::uint16_t>(c.version), .channels = 4, .layers = c.layers};
        // Four planes of two samples each: pixel 0 is red with alpha 128, pixel 1 is green and
        // opaque.
        f.data = planar({{255, 0}, {0, 255}, {0, 0}, {128, 255}});
        const auto d = decoded(f.bytes());
        EXPECT_EQ(d.has_alpha, c.alpha) << c.what;
        if (c.alpha) {
            EXPECT_NEAR(d.alpha->pixels()[0], 128.0f / 255.0f, 1e-6f) << c.what;
            EXPECT_NEAR(d.alpha->pixels()[1], 1.0f, 1e-6f) << c.what;
        }
        EXPECT_NEAR(d.rgb.pixels()[0].r, 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(d.rgb.pixels()[1].g, 1.0f, 1e-6f) << c.what;
    }
}

// A grey file has one colour channel, so alpha is the second plane and not the fourth; the third
// plane, with its 7s, is ignored.
TEST(PsdRead, GreyTakesTheFirstChannelAndTheSecondAsAlpha) {
    PsdFile f{.channels = 3, .mode = 1, .layers = layer_section(1, -1)};
    f.data = planar({{255, 0}, {51, 102}, {7, 7}});
    const auto d = decoded(f.bytes());
    EXPECT_TRUE(d.grey);
    ASSERT_TRUE(d.has_alpha);
    // Alpha comes from the second plane: 51 / 255 = 0.2.
    EXPECT_NEAR(d.alpha->pixels()[0], 0.2f, 1e-6f);
    EXPECT_NEAR(d.rgb.pixels()[0].g, 1.0f, 1e-6f);
    EXPECT_NEAR(d.rgb.pixels()[1].g, 0.0f, 1e-6f);
    // The same planes with a positive layer count: the second one is no longer alpha.
    f.layers = layer_section(1, 1);
    EXPECT_FALSE(decoded(f.bytes()).has_alpha);
}

// The file stores CMYK inverted: 255 means no ink and gives white, 0 means full ink and gives
// black. Reading the samples as plain ink amounts would swap the two.
TEST(PsdRead, CmykIsInverted) {
    for (const auto& [byte, white] : {std::pair{std::uint8_t{255}, true}, std::pair{std::uint8_t{0}, false}}) {
        // Two pixels of four channels, each sample with the same value.
        PsdFile f{.channels = 4, .mode = 4, .data = Bytes(8, byte)};
        const auto d = decoded(f.bytes());
        EXPECT_TRUE(d.cmyk);
        EXPECT_NEAR(d.rgb.pixels()[0].g, white ? 1.0f : 0.0f, 1e-5f) << int(byte);
    }
}

TEST(PsdRead, IndexedAndDeepSamples) {
    PsdFile f{.channels = 1, .mode = 2};
    f.colour_data = Bytes(768);
    // The palette is stored by plane: 256 reds, then 256 greens, then 256 blues. The green of
    // entry 4 is therefore at byte 260, not at 3 * 4 + 1.
    f.colour_data[3] = 255;        // red of entry 3
    f.colour_data[256 + 4] = 255;  // green of entry 4
    f.data = {3, 4};
    auto d = decoded(f.bytes());
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_NEAR(d.rgb.pixels()[0].r, 1.0f, 1e-6f);
    EXPECT_NEAR(d.rgb.pixels()[1].g, 1.0f, 1e-6f);
    EXPECT_NEAR(d.rgb.pixels()[1].r, 0.0f, 1e-6f);

    // 32-bit floats, big-endian, with RLE in a version-2 file (4-byte counts).
    PsdFile g{.version = 2, .channels = 1, .width = 1, .depth = 32, .mode = 1, .compression = 1};
    // The packed row is 5 bytes long: one control byte and the four bytes of the float.
    be(g.data, 5, 4);
    g.data.insert(g.data.end(), {3, 0x3F, 0x80, 0, 0});  // literal of 4 bytes: 1.0f
    d = decoded(g.bytes());
    EXPECT_TRUE(d.float_samples);
    EXPECT_NEAR(d.rgb.pixels()[0].g, 1.0f, 1e-6f);
}

TEST(PsdResources, ParsingAndTheExifPrefix) {
    Bytes sec;
    // The EXIF record carries a 6-byte prefix, "Exif" and two zeros, which the parser must strip.
    // For XMP it must drop the zeros at the end.
    psd::resource_section(sec, 1058, Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0});
    psd::resource_section(sec, 1060, Bytes{'<', 'x', '/', '>', 0, 0});
    psd::resource_section(sec, 1039, Bytes{1, 2, 3});
    auto r = psd::resources(sec);
    EXPECT_EQ(r.exif, (Bytes{'I', 'I', 42, 0}));
    EXPECT_EQ(r.xmp, (Bytes{'<', 'x', '/', '>'}));
    EXPECT_EQ(r.icc, (Bytes{1, 2, 3}));
    // Exactly the prefix: an empty EXIF block. A damaged record ends parsing, keeping what came before.
    sec.clear();
    psd::resource_section(sec, 1058, Bytes{'E', 'x', 'i', 'f', 0, 0});
    // Apart from its signature, 8BIX, this is a complete ICC record: 4, 15 is id 1039 and the data
    // is 1, 2, 3. That no profile is found shows that parsing stopped here.
    sec.insert(sec.end(), {'8', 'B', 'I', 'X', 4, 15, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0});
    r = psd::resources(sec);
    // The block is present but empty, which differs from having no EXIF record at all.
    EXPECT_EQ(r.exif, Bytes{});
    EXPECT_FALSE(r.icc);
    // A record whose data runs past the section is dropped; the last of two records counts.
    sec.clear();
    psd::resource_section(sec, 1039, Bytes{1});
    psd::resource_section(sec, 1039, Bytes{2});
    r = psd::resources(sec);
    EXPECT_EQ(r.icc, Bytes{2});
    // Cuts into the second record, so its declared data no longer fits. The profile of the first
    // record must then still stand, though the second would have replaced it.
    sec.resize(sec.size() - 2);
    EXPECT_EQ(psd::resources(sec).icc, Bytes{1});
    // Other programs' records ("PHUT", "MeSa") are stepped over by their size, not read.
    sec.clear();
    psd::resource_section(sec, 1039, Bytes{9, 9});
    // Overwrites only the signature, at the very start of the record. The id still says ICC
    // profile and the size stays right, so a reader that skipped the signature check would pick up
    // the 9s.
    std::copy_n("PHUT", 4, sec.begin());
    // Remembers where the second record begins, so that its signature can be overwritten once it
    // has been appended.
    const std::size_t at = sec.size();
    psd::resource_section(sec, 1058, Bytes{'M', 'M', 0, 42});
    std::copy_n("MeSa", 4, sec.begin() + static_cast<std::ptrdiff_t>(at));
    psd::resource_section(sec, 1039, Bytes{1, 2, 3});
    // The ICC record after the two foreign ones must be found, which requires stepping over each
    // by exactly its size.
    r = psd::resources(sec);
    EXPECT_EQ(r.icc, (Bytes{1, 2, 3}));
    EXPECT_FALSE(r.exif);
}

// Unpacks single rows. A control byte n below 128 copies the next n + 1 bytes, one above 128
// repeats the next byte 257 - n times, and 128 does nothing.
TEST(PsdUnpack, Rows) {
    struct Case {
        const char* what;
        Bytes packed;
        std::size_t width;
        std::optional<Bytes> row;  // none: overrun
    };
    // In the second case 1 copies 5 and 6, 0x80 is skipped and 0xFF repeats 7 twice, which fills
    // the row of 4. Data that ends early is accepted and leaves zeros, but a write past the row is
    // an error. The literal that asks for 5 bytes passes because only 2 are there to copy.
    const std::vector<Case> cases = {
        {"a run of 10 fills the row", {0xF7, 9}, 10, Bytes(10, 9)},
        {"literal, no-op, run", {1, 5, 6, 0x80, 0xFF, 7}, 4, Bytes{5, 6, 7, 7}},
        {"packed data ends early", {0xFE}, 3, Bytes{0, 0, 0}},
        {"literal cut by the end of data", {4, 1, 2}, 4, Bytes{1, 2, 0, 0}},
        {"a run of 11 into 10", {0xF6, 9}, 10, std::nullopt},
        {"a literal past the end", {2, 1, 2, 3}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        // The row must have its final width beforehand; its size is how the unpacker knows where
        // the row ends. It starts as zeros, which the short cases expect to find in the unfilled
        // part.
        Bytes row(c.width);
        const auto r = psd::unpackbits(c.packed, row);
        if (!c.row) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), psd::err("RLE row overruns its width")) << c.what;
        } else {
            ASSERT_TRUE(r) << c.what;
            EXPECT_EQ(row, *c.row) << c.what;
        }
    }
}

// Borrows `s`, which must outlive the result.
encode::EncodeImage grey8(std::uint32_t w, std::uint32_t h, const Bytes& s) {
    return encode::EncodeImage{encode::U8(s), w, h, 1};
}

// The packed first row of a written one-row 8-bit grey image without metadata.
Bytes packed_row(const Bytes& row) {
    // Without metadata the sections before the pixels have a fixed length, which is what makes the
    // constant offset below valid. A single row and channel means that there is just one row
    // count.
    const auto file = psd::encode(grey8(static_cast<std::uint32_t>(row.size()), 1, row), {});
    EXPECT_TRUE(file);
    // Header 26, colour data 4, resources 4, layers 4, compression 2, one row count 2.
    return Bytes(file->begin() + 42, file->end());
}

TEST(PsdWrite, PackBits) {
    // A run holds at most 128 bytes, so 200 are split: 0x81 repeats 257 - 129 = 128 times and 0xB9
    // repeats 257 - 185 = 72 times.
    EXPECT_EQ(packed_row(Bytes(200, 7)), (Bytes{0x81, 7, 0xB9, 7}));
    // The literal stops before the first 4, so that both 4s go into the run.
    EXPECT_EQ(packed_row(Bytes{1, 2, 3, 4, 4}), (Bytes{0x02, 1, 2, 3, 0xFF, 4}));
    Bytes distinct(130);
    for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<std::uint8_t>(i);
    const Bytes p = packed_row(distinct);
    // Each literal needs its own control byte: 1 + 128 + 1 + 2 = 132. The second control byte is
    // therefore at 129.
    ASSERT_EQ(p.size(), 132u);  // literals of 128 and 2
    EXPECT_EQ(p[0], 127);
    EXPECT_EQ(p[129], 1);
}

// Alpha is dropped on writing, not blended in: a pixel with alpha 0 keeps its colour and reads
// back as opaque.
TEST(PsdWrite, RgbaIsWrittenAsRgbAndReadsBack) {
    const Bytes s{10, 20, 30, 40, 250, 128, 0, 255, 1, 1, 1, 0, 9, 9, 9, 9};
    const auto file = psd::encode(encode::EncodeImage{encode::U8(s), 2, 2, 4}, {});
    ASSERT_TRUE(file);
    // The channel count and the mode are 2-byte fields at 12 and 24, and these are their low
    // bytes. The compression field follows the header and three empty sections: 26 + 4 + 4 + 4 =
    // 38.
    EXPECT_EQ((*file)[13], 3);  // channels
    EXPECT_EQ((*file)[25], 3);  // mode
    EXPECT_EQ((*file)[38], 0);
    EXPECT_EQ((*file)[39], 1);  // compression
    const auto d = decoded(*file);
    EXPECT_FALSE(d.has_alpha);
    const auto rgba = test::srgb8_bytes(d);
    const Bytes want{10, 20, 30, 255, 250, 128, 0, 255, 1, 1, 1, 255, 9, 9, 9, 255};
    // One step of difference is allowed for the way through linear values and back to 8 bits.
    EXPECT_LE(test::diff(rgba, want).max, 1);

    // 16-bit: raw, big-endian, channel after channel.
    const std::vector<std::uint16_t> deep_samples{0x1234, 0xABCD};
    const auto deep = psd::encode(encode::EncodeImage{encode::U16(deep_samples), 1, 1, 2}, {});
    ASSERT_TRUE(deep);
    EXPECT_EQ(Bytes(deep->end() - 4, deep->end()), (Bytes{0, 0, 0x12, 0x34}));
}

TEST(PsdWrite, Refusals) {
    struct Case {
        const char* what;
        encode::EncodeImage image;
        std::string text;
    };
    // The images only refer to these buffers, so they are declared ahead of the cases and live
    // until the end of the test.
    const Bytes line(30001), one(1), three(3), five(5);
    const std::vector<float> linear(3);
    const std::vector<Case> cases = {
        {"30,001 wide", grey8(30001, 1, line),
         "encode error: 30001 \u00D7 1 is larger than a PSD can hold (30000 px a side): use TIFF"},
        {"30,001 high", grey8(1, 30001, line),
         "encode error: 1 \u00D7 30001 is larger than a PSD can hold (30000 px a side): use TIFF"},
        {"float", encode::EncodeImage{encode::F32(linear), 1, 1, 3},
         "encode error: 32-bit float PSD is not supported: use TIFF"},
        {"5 channels", encode::EncodeImage{encode::U8(five), 1, 1, 5}, "encode error: unsupported channel count 5"},
        {"zero height", grey8(1, 0, one), "encode error: zero dimension"},
        {"short buffer", grey8(2, 2, three), "encode error: sample buffer too short: 3 < 4"},
    };
    for (const auto& c : cases) {
        const auto r = psd::encode(c.image, {});
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message(), c.text) << c.what;
    }
    // 30,000 itself is still allowed on either side. The buffer is one byte longer than needed
    // here, and a surplus is accepted where a shortage is not.
    EXPECT_TRUE(psd::encode(grey8(30000, 1, line), {}));
    EXPECT_TRUE(psd::encode(grey8(1, 30000, line), {}));
}

// A profile is given along with the density, so that the order of the two records shows.
TEST(PsdWrite, DensityComesFirst) {
    const Bytes icc{1, 2, 3}, pixel{0};
    encode::EncodeMetadata m;
    m.dpi = 300;
    m.icc = icc;
    const auto file = psd::encode(grey8(1, 1, pixel), m);
    ASSERT_TRUE(file);
    // Resources start after the header (26) and the colour data length (4) and their own length (4).
    const Bytes first(file->begin() + 34, file->begin() + 34 + 16);
    // Id 0x03ED is 1005, the resolution record, with 16 bytes of data. The density is a 16.16
    // fixed-point number: 300 is 0x012C followed by two zero bytes of fraction.
    EXPECT_EQ(first, (Bytes{'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16, 0x01, 0x2C, 0x00, 0x00}));
}

// An EXIF block naming a camera maker, with orientation 6.
Bytes exif_block() {
    return test::tiff_stream(true, {{test::ascii(271, "Zorvacam"), test::shorts(274, {6})}});
}

// Writes one file with all four kinds of metadata and has two other programs read it, so that a
// mistake shared by our writer and reader can't go unnoticed. Only then is it read back with our
// own decoder.
TEST(PsdWrite, OpensInImageMagickAndExiftoolWithItsMetadata) {
    test::require_tool("convert");
    test::require_tool("exiftool");
    test::TempDir dir;
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq>"
        "<rdf:li>Ada Zorva</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
    const Bytes profile = *icc::write_named(space::NamedSpace::DisplayP3), exif = exif_block(), packet(xmp.begin(), xmp.end());
    encode::EncodeMetadata m;
    m.dpi = 240;
    m.icc = profile;
    m.exif = exif;
    m.xmp = packet;
    Bytes s(5 * 3 * 3);
    // The products wrap at 256: the last one, 44 * 17 = 748, is stored as 236. All 45 samples
    // differ, so swapped channels or rows would show.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 17);
    const auto file = psd::encode(encode::EncodeImage{encode::U8(s), 5, 3, 3}, m);
    ASSERT_TRUE(file);
    const auto path = dir / "out.psd";
    test::write_file(path, *file);

    auto r = test::run("identify -format '%w %h %x %y %U' " + test::shell_quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "5 3 240 240 PixelsPerInch");
    const Bytes theirs = test::magick_rgba8(dir, path.string());
    Bytes want;
    // ImageMagick returns RGBA, so the source gets an opaque alpha for the comparison.
    for (std::size_t i = 0; i < 15; ++i) want.insert(want.end(), {s[3 * i], s[3 * i + 1], s[3 * i + 2], 255});
    // Exact equality is possible because both sides deal in the stored 8-bit samples.
    EXPECT_EQ(theirs, want);

    // The # after Orientation asks for the number instead of a description.
    r = test::exiftool("-s -s -s -XResolution -ProfileDescription -Make -Orientation# -Creator " +
                       test::shell_quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "240\nDisplay P3\nZorvacam\n6\nAda Zorva\n");

    // And we read our own metadata back.
    const auto d = decoded(*file);
    // Each block must come back byte for byte, without the prefix or padding that the file format
    // adds around it.
    EXPECT_EQ(d.icc, profile);
    EXPECT_EQ(d.exif, exif);
    EXPECT_EQ(d.xmp, packet);
    EXPECT_EQ(d.orientation, base::Orientation::Rotate90);
    // The header reports the stored size, 5 x 3, next to the orientation; width and height are not
    // swapped for the quarter turn.
    EXPECT_EQ(psd::header(*file), (ImageHeader{5, 3, base::Orientation::Rotate90, Format::Psd}));
}

TEST(PsdRead, MatchesImageMagickOnItsOwnFiles) {
    test::require_tool("convert");
    test::TempDir dir;
    // Width and height are odd and differ from each other, which would reveal rows read with the
    // wrong length or swapped dimensions.
    const std::string src = test::gradient_source(dir, 37, 23, true);
    struct Case {
        const char* what;
        std::string options;
        int tolerance;
        bool alpha;
    };
    // The CMYK cases get a tolerance of 2 steps and the others 1, as their colours go through a
    // further conversion on both sides.
    const std::vector<Case> cases = {
        {"8-bit RGBA", "-depth 8", 1, true},
        {"8-bit RGB", "-alpha off -depth 8", 1, false},
        {"16-bit RGB", "-alpha off -depth 16", 1, false},
        {"32-bit float RGB", "-alpha off -depth 32 -define quantum:format=floating-point", 1, false},
        {"8-bit grey", "-alpha off -colorspace Gray -depth 8", 1, false},
        {"8-bit CMYK", "-alpha off -colorspace CMYK -depth 8", 2, false},
        {"16-bit CMYK", "-alpha off -colorspace CMYK -depth 16", 2, false},
        {"uncompressed", "-alpha off -depth 8 -compress none", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so it has to be read before the next one starts.
        const auto path = dir / "made.psd";
        const auto r = test::run("convert " + test::shell_quote(src) + " " + c.options + " " + test::shell_quote(path));
        ASSERT_EQ(r.status, 0) << r.output;
        const auto file = test::read_file(path);
        // Goes through the general decode(), so recognising the file as a PSD is tested too.
        const auto d = decode(file, DecodeOptions{});
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->width, 37u);
        EXPECT_EQ(d->height, 23u);
        const auto ours = test::srgb8_bytes(*d);
        // ImageMagick writes the merged colour of a transparent image as it is, but reading
        // it back takes a white matte out of it; the source is the reference then.
        const auto theirs = test::magick_rgba8(dir, c.alpha ? src : path.string() + "[0]");
        const auto e = test::diff(ours, theirs, !c.alpha);
        EXPECT_LE(e.max, c.tolerance) << "mean " << e.mean;
        // read_header() must agree with the full decode on the size, and it must name the format.
        const auto h = read_header(file);
        ASSERT_TRUE(h) << h.error().message();
        EXPECT_EQ(*h, (ImageHeader{37, 23, base::Orientation::Normal, Format::Psd}));
    }
}

}  // namespace
}  // namespace zorva::codecs

namespace zorva::codecs {
namespace {

using test::shared;

// A file with a refusal text must fail with exactly that text, and the others must decode.
// Differences are judged by their mean, which tolerates a few stray pixels.
TEST(PsdRead, RealFiles) {
    test::require_tool("convert");
    test::TempDir dir;
    // The reference is ImageMagick's decode of the merged image, converted by the file's own
    // profile into sRGB with the relative intent we use; where ImageMagick cannot read a file only the size is checked.
    struct Case {
        std::string file;
        std::string refusal;
        bool reference = true;
        double mean = 1.0;
        std::string png;  // the reference instead of ImageMagick's decode of the file
    };
    // Most entries rely on the defaults: no refusal, a reference image and a mean difference of at
    // most 1. The CMYK test card is allowed 2, and one indexed file is compared with a PNG of the
    // same picture.
    const std::vector<Case> cases = {
        {"oiio-images/psd/psd_rgb_8.psd"},
        {"oiio-images/psd/psd_rgb_16.psd"},
        {"oiio-images/psd/psd_rgb_32.psd"},
        {"oiio-images/psd/psd_rgba_8.psd"},
        {"oiio-images/psd/psd_123.psd"},
        {"oiio-images/psd/psd_indexed_trans.psd", "", false},
        {"oiio-images/psd/psd_bitmap.psd", "Psd decoding is not supported: 1-bit bitmap PSD"},
        {"kimageformats/psd__16bit-rle.psd"},
        {"kimageformats/psd__32bit-rgb.psd"},
        {"kimageformats/psd__8bit-grayscale.psd"},
        {"kimageformats/psd__cmyk8_testcard.psd", "", true, 2.0},
        {"kimageformats/psd__indexed.psd", "", true, 1.0, "kimageformats/psd__indexed.png"},
        {"kimageformats/psd__metadata.psd"},
        {"kimageformats/psd__laba_8bit.psd", "Psd decoding is not supported: Lab PSD"},
        {"kimageformats/psd__bitmap.psd", "Psd decoding is not supported: 1-bit bitmap PSD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = test::read_file(shared(c.file));
        ASSERT_FALSE(bytes.empty());
        const auto d = decode(bytes, DecodeOptions{});
        // A file that must be refused has no pixels to compare, so the rest of the loop is
        // skipped.
        if (!c.refusal.empty()) {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error().message(), c.refusal);
            continue;
        }
        ASSERT_TRUE(d) << d.error().message();
        // Compares the quick header read with the full decode, even for files that have no
        // reference.
        EXPECT_EQ(psd::header(bytes).value().width, d->width);
        if (!c.reference) continue;
        const auto out = dir / "ref.rgba";
        // The [0] picks the first image of the PSD, the merged one, and leaves out the layers. A
        // PNG reference has just one image and needs no index.
        const auto r = test::run("convert " + test::shell_quote(c.png.empty() ? shared(c.file) + "[0]" : shared(c.png)) +
                                 " -intent Relative -profile /usr/share/color/icc/colord/sRGB.icc -depth 8 rgba:" +
                                 test::shell_quote(out));
        ASSERT_EQ(r.status, 0) << r.output;
        auto theirs = test::read_file(out);
        auto ours = test::srgb8_bytes(*d);
        // The loop below uses one index for both buffers, so a difference in size has to end the
        // test here.
        ASSERT_EQ(ours.size(), theirs.size());
        // Photoshop mattes the merged colour of transparent pixels with white and ImageMagick
        // takes the matte out again: only opaque pixels are compared.
        for (std::size_t i = 0; i < theirs.size(); i += 4) {
            // Clears the pixel in both buffers, so it adds no difference. The reference alone
            // decides which pixels count as opaque.
            if (theirs[i + 3] != 255) std::fill_n(theirs.begin() + i, 4, 0), std::fill_n(ours.begin() + i, 4, 0);
        }
        const auto e = test::diff(ours, theirs, true);
        EXPECT_LE(e.mean, c.mean) << "max " << e.max;
    }
}

}  // namespace
}  // namespace zorva::codecs
