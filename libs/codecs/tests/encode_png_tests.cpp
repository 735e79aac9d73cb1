/*
 * Checks PNG writing by splitting the encoded files into chunks and by handing them to pngcheck,
 * exiftool and an independent pixel reader. The chunk helpers at the top do the parsing: chunks
 * cuts a file up, find and order query the result, and expect_pngcheck_clean vets the structure
 * with help from a local CRC. The tests for encode_png cover exact pixels, metadata, density,
 * profiles and refusals. The rest deal with HDR: pq_nits and pq_code are first compared with a
 * numpy reference, and then serve as the expected values for the files of encode_png_pq.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/pq.h"

namespace zorva::codecs::encode {
namespace {

using test::Bytes;

struct Chunk {
    std::string type;
    Bytes data;
};

std::uint32_t be32(const std::uint8_t* p) {
    // Widening before the shift matters: a promoted int would overflow for a top byte of 0x80 or
    // more. The bytes 00 00 2E 23 give 11811.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::vector<Chunk> chunks(const Bytes& f) {
    std::vector<Chunk> out;
    // Chunks begin after the eight-byte signature. The 12 bytes beyond the data are length, type
    // and CRC, so an empty IEND still advances by 12. The CRC is not kept.
    for (std::size_t i = 8; i + 12 <= f.size();) {
        const std::uint32_t len = be32(&f[i]);
        out.push_back({std::string(f.begin() + i + 4, f.begin() + i + 8), Bytes(f.begin() + i + 8, f.begin() + i + 8 + len)});
        i += 12 + len;
    }
    return out;
}

// Returns the first match or null. The pointer refers into the vector passed in, so it is good for
// as long as that vector is.
const Chunk* find(const std::vector<Chunk>& cs, const std::string& type) {
    for (const Chunk& c : cs) {
        if (c.type == type) return &c;
    }
    return nullptr;
}

// The chunk types in file order, IDAT once.
std::string order(const std::vector<Chunk>& cs) {
    std::string s;
    for (const Chunk& c : cs) {
        // An encoder may split the image data at will, so a run of IDAT chunks counts as one. An
        // IDAT that came back after another chunk type would still be listed again.
        if (c.type == "IDAT" && s.ends_with("IDAT ")) continue;
        s += c.type + " ";
    }
    return s;
}

// The PNG CRC covers the chunk type and data but not the length. It starts from all ones, takes
// bits lowest first and is inverted at the end.
std::uint32_t crc32(const std::string& type, const Bytes& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    const auto feed = [&](std::uint8_t b) {
        c ^= b;
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied for set bits without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    };
    for (const char ch : type) feed(static_cast<std::uint8_t>(ch));
    for (const std::uint8_t b : data) feed(b);
    return ~c;
}

// pngcheck finds no CRC, order or structure error. pngcheck 3.0.3 stops at the first chunk
// it does not know, so cICP and cLLI have their CRCs checked here and are left out of the copy
// it reads.
void expect_pngcheck_clean(const std::filesystem::path& file) {
    const Bytes f = test::read_file(file);
    // The copy starts with the signature, without which it would not be a PNG.
    Bytes known(f.begin(), f.begin() + 8);
    for (std::size_t i = 8; i + 12 <= f.size();) {
        const std::uint32_t len = be32(&f[i]);
        const std::string type(f.begin() + i + 4, f.begin() + i + 8);
        if (type == "cICP" || type == "cLLI") {
            // The stored CRC lies directly after the data, at i + 8 + len.
            EXPECT_EQ(be32(&f[i + 8 + len]), crc32(type, Bytes(f.begin() + i + 8, f.begin() + i + 8 + len))) << type;
        } else {
            // The whole chunk goes over, with its length and stored CRC, so pngcheck judges the
            // bytes the encoder wrote.
            known.insert(known.end(), f.begin() + i, f.begin() + i + 12 + len);
        }
        i += 12 + len;
    }
    // The copy lands next to the file under a fixed name, and a later call in the same directory
    // overwrites it.
    const auto copy = file.parent_path() / "known_chunks.png";
    test::write_file(copy, known);
    const auto r = test::run("pngcheck -v " + test::shell_quote(copy));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.output;
}

TEST(EncodePng, PixelsReadBackExactlyInEveryLayout) {
    test::require_tool("pngcheck");
    test::TempDir dir;
    const std::uint32_t w = 37, h = 11;
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
        for (const int depth : {8, 16}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(depth) + " bits");
            const Bytes px8 = test::gradient(w, h, channels);
            std::vector<std::uint16_t> px16(px8.size());
            // Both bytes of every sample differ, so a byte-order fault shows.
            for (std::size_t i = 0; i < px16.size(); ++i) px16[i] = static_cast<std::uint16_t>(px8[i] * 257 + i % 251);
            const EncodeImage image = depth == 8 ? EncodeImage{U8(px8), w, h, channels} : EncodeImage{U16(px16), w, h, channels};
            const auto file = encode_png(image, {});
            ASSERT_TRUE(file) << file.error().message();
            const auto cs = chunks(*file);
            ASSERT_FALSE(cs.empty());
            ASSERT_EQ(cs[0].type, "IHDR");
            // Indexed by channel count: 1 is grey (0), 2 grey with alpha (4), 3 RGB (2) and 4 RGBA
            // (6). Entry 0 is a filler, as the loop starts at 1.
            static constexpr int COLOUR_TYPE[] = {0, 0, 4, 2, 6};
            // IHDR holds width and height in bytes 0 to 7, then the bit depth at 8, the colour
            // type at 9 and the interlace method at 12.
            EXPECT_EQ(cs[0].data[8], depth);
            EXPECT_EQ(cs[0].data[9], COLOUR_TYPE[channels]);
            EXPECT_EQ(cs[0].data[12], 0) << "interlaced";
            EXPECT_EQ(order(cs), "IHDR IDAT IEND ");
            test::write_file(dir / "a.png", *file);
            expect_pngcheck_clean(dir / "a.png");
            const auto back = test::read_back(dir, {dir / "a.png"}).at(0);
            EXPECT_EQ(back.layout, std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(channels));
            // An 8-bit file reads back on the 0 to 255 scale, so its samples are widened and not
            // rescaled.
            const std::vector<std::uint16_t> want = depth == 8 ? std::vector<std::uint16_t>(px8.begin(), px8.end()) : px16;
            EXPECT_TRUE(back.u16() == want) << "pixels differ";
        }
    }
}

TEST(EncodePng, MetadataChunksAndWhatExiftoolReadsFromThem) {
    test::require_tool("exiftool");
    test::require_tool("pngcheck");
    test::TempDir dir;
    const auto icc = icc::write_named(space::NamedSpace::DisplayP3);
    ASSERT_TRUE(icc);
    const Bytes exif = test::exif_block(), xmp = test::creator_xmp(), px = test::gradient(20, 10, 3);
    const auto file = encode_png({U8(px), 20, 10, 3}, {.icc = *icc, .exif = exif, .xmp = xmp, .dpi = 300});
    ASSERT_TRUE(file) << file.error().message();
    const auto cs = chunks(*file);
    // XMP: one uncompressed iTXt, empty language tag and translated keyword.
    const Chunk* itxt = find(cs, "iTXt");
    ASSERT_NE(itxt, nullptr);
    Bytes want = test::text_bytes("XML:com.adobe.xmp");
    // The five zeros are the NUL ending the keyword, the compression flag and method, and the NULs
    // that end the empty language tag and translated keyword.
    want.insert(want.end(), {0, 0, 0, 0, 0});
    want.insert(want.end(), xmp.begin(), xmp.end());
    EXPECT_EQ(itxt->data, want);
    ASSERT_NE(find(cs, "eXIf"), nullptr);
    // The block is stored as it is, without the six-byte Exif header that a JPEG segment puts in
    // front.
    EXPECT_EQ(find(cs, "eXIf")->data, exif);
    ASSERT_NE(find(cs, "pHYs"), nullptr);
    EXPECT_EQ(find(cs, "pHYs")->data, (Bytes{0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}));  // 11811 per metre
    ASSERT_NE(find(cs, "iCCP"), nullptr);
    EXPECT_EQ(order(cs).substr(0, 5), "IHDR ");
    // Nothing but IEND may follow the pixels, so a reader meets all the metadata before the image
    // data.
    EXPECT_TRUE(order(cs).ends_with("IDAT IEND "));

    const auto path = dir / "meta.png";
    test::write_file(path, *file);
    expect_pngcheck_clean(path);
    auto r = test::exiftool("-validate -warning -a " + test::shell_quote(path));
    EXPECT_NE(r.output.find("Validate                        : OK"), std::string::npos) << r.output;
    r = test::exiftool("-n -s -s -s -ProfileDescription -Make -Creator -PixelsPerUnitX -PixelUnits " + test::shell_quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Display P3\nZorvacam\nAda Zorva\n11811\n1\n");
    // The profile is compressed inside iCCP, so exiftool unpacks it and the result is compared
    // byte for byte.
    r = test::run("exiftool -b -ICC_Profile " + test::shell_quote(path) + " > " + test::shell_quote(dir / "icc.bin"));
    EXPECT_EQ(test::read_file(dir / "icc.bin"), *icc);
}

TEST(EncodePng, Density) {
    const Bytes px = test::gradient(4, 4, 1);
    struct Case {
        const char* name;
        std::optional<std::uint16_t> dpi;
        std::optional<std::uint32_t> per_metre;
    };
    // PNG stores density per metre, dpi / 0.0254 rounded to nearest: 300 is 11811.02 and goes
    // down, 72 is 2834.65 and goes up. A dpi of 0 is treated like an absent one, with no pHYs
    // chunk.
    const Case cases[] = {{"dpi_300", 300, 11811}, {"dpi_72", 72, 2835}, {"dpi_0", 0, std::nullopt}, {"absent", std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = encode_png({U8(px), 4, 4, 1}, {.dpi = c.dpi});
        ASSERT_TRUE(file);
        const auto cs = chunks(*file);
        const Chunk* phys = find(cs, "pHYs");
        if (!c.per_metre) {
            EXPECT_EQ(phys, nullptr);
            continue;
        }
        ASSERT_NE(phys, nullptr);
        EXPECT_EQ(be32(&phys->data[0]), *c.per_metre);
        EXPECT_EQ(be32(&phys->data[4]), *c.per_metre);
        // Unit 1 is the metre; 0 would make the two numbers a mere aspect ratio.
        EXPECT_EQ(phys->data[8], 1);
    }
}

// libpng checks a profile before it embeds it: every profile we write must pass, and one it
// refuses is a failure, never a file silently without its profile.
TEST(EncodePng, EveryProfileWeWriteIsEmbedded) {
    const Bytes px = test::gradient(8, 8, 3);
    for (const auto s : space::ALL_NAMED) {
        SCOPED_TRACE(static_cast<int>(s));
        const auto icc = icc::write_named(s);
        ASSERT_TRUE(icc);
        const auto file = encode_png({U8(px), 8, 8, 3}, {.icc = *icc});
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_NE(find(chunks(*file), "iCCP"), nullptr);
    }
    // An RGB profile on a grey picture is refused by libpng, with its reason.
    const auto icc = icc::write_named(space::NamedSpace::Srgb);
    // The buffer holds 192 samples and this picture needs 64, so the refusal comes from the
    // profile and not from the sample count.
    const auto grey = encode_png({U8(px), 8, 8, 1}, {.icc = *icc});
    ASSERT_FALSE(grey);
    EXPECT_TRUE(grey.error().message().starts_with("encode error: ")) << grey.error().message();
    // The prefix "encode error: " is 14 characters long, so anything beyond that is libpng's
    // reason.
    EXPECT_GT(grey.error().message().size(), 14u);
}

TEST(EncodePng, Refusals) {
    const Bytes px(16 * 16 * 4, 7);
    const std::vector<float> linear(16 * 16 * 3, 0.5f);
    struct Case {
        const char* name;
        std::expected<std::vector<std::uint8_t>, Error> result;
        const char* message;
    };
    // The encoders run while this table is built; the loop only looks at the results. Five
    // channels would need 1280 bytes of the 1024 present, yet the channel count is what gets
    // reported. In the overflow case width times height still fits 64 bits, but times three it
    // does not, and the call must refuse all the same.
    const Case cases[] = {
        {"float_samples", encode_png({F32(linear), 16, 16, 3}, {}), "PNG needs 8- or 16-bit samples"},
        {"five_channels", encode_png({U8(px), 16, 16, 5}, {}), "unsupported channel count 5"},
        {"zero_width", encode_png({U8(px), 0, 16, 3}, {}), "zero dimension"},
        {"short_buffer", encode_png({U8(px).first(100), 16, 16, 3}, {}), "sample buffer too short: 100 < 768"},
        {"pq_short", encode_png_pq(16, 16, std::span(linear).first(767), {}), "HDR PNG: sample buffer too short"},
        {"pq_zero_width", encode_png_pq(0, 16, linear, {}), "HDR PNG: sample buffer too short"},
        {"pq_zero_height", encode_png_pq(16, 0, linear, {}), "HDR PNG: sample buffer too short"},
        {"pq_count_overflows", encode_png_pq(0xFFFFFFFFu, 0xFFFFFFFFu, linear, {}), "HDR PNG: sample buffer too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result);
        EXPECT_EQ(c.result.error().message(), std::string("encode error: ") + c.message);
    }
}

// Against numpy's BT.2100 PQ in float64, within one code, over random and awkward inputs.
TEST(EncodePng, PqCodesAgreeWithBt2100) {
    test::TempDir dir;
    // 49.26 and 49.27 straddle the PQ peak: 1.0 stands for 203 nits, so they are 9999.78 and
    // 10001.81 against a limit of 10000. The others probe signed zero, denormals and non-finite
    // values.
    std::vector<float> x = {-1.0f, -0.0f, 0.0f, 1e-6f, 1.0f, 49.26f, 49.27f, 1e6f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    std::mt19937 rng(3);
    // Exponents spread the values evenly over the orders of magnitude, from about 1e-7 to 148, so
    // the dark end gets as much attention as the bright one. The linear draw below adds negatives
    // and more values around the peak.
    for (int i = 0; i < 20000; ++i) x.push_back(std::exp(std::uniform_real_distribution<float>(-16.0f, 5.0f)(rng)));
    for (int i = 0; i < 2000; ++i) x.push_back(std::uniform_real_distribution<float>(-2.0f, 60.0f)(rng));
    Bytes raw(x.size() * 4);
    std::memcpy(raw.data(), x.data(), raw.size());
    test::write_file(dir / "in.f32", raw);
    std::string out;
    ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/pq_ref.py",
                                       test::shell_quote(dir / "in.f32") + " " + test::shell_quote(dir / "out.u16"), out))
        << out;
    const Bytes ref = test::read_file(dir / "out.u16");
    ASSERT_EQ(ref.size(), x.size() * 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The reference codes are 16-bit, low byte first.
        const int want = ref[2 * i] | (ref[2 * i + 1] << 8);
        const int got = pq_code(pq_nits(x[i]));
        ASSERT_LE(std::abs(got - want), 1) << "x = " << x[i];
    }
    // The fixed points the format's users rely on.
    EXPECT_NEAR(pq_code(pq_nits(1.0f)), 38055, 1);
    // Past the peak the code saturates at the top value, and below zero it is held at 0, so both
    // are compared without tolerance.
    EXPECT_EQ(pq_code(pq_nits(49.27f)), 65535);
    EXPECT_EQ(pq_code(pq_nits(-3.0f)), 0);
}

TEST(EncodePng, PqFileSignalsRec2020PqWithItsLightLevels) {
    test::require_tool("pngcheck");
    test::TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> rgb;  // two pixels
        // Whole nits, as the test multiplies them by 10000 to get the units of cLLI.
        std::uint32_t max_cll, max_fall;
    };
    // The peak level follows the largest component and the average level the luminance, both
    // rounded up and at least 1 even for black. In the last case only green 2.0 counts: 2 x 203 =
    // 406, and 406 x 0.6780 / 2 = 137.6, hence 138.
    const Case cases[] = {
        {"black", {0, 0, 0, 0, 0, 0}, 1, 1},
        {"reference_white", {1, 1, 1, 1, 1, 1}, 203, 203},
        {"beyond_the_peak", {49.26f, 0, 0, 0, 0, 0}, 10000, 1314},  // 49.26 x 203 x 0.2627 / 2, up
        {"off_scale_counts_as_black", {-1, nan, inf, -inf, 2, 0}, 406, 138},
    };
    const auto icc = icc::write_named(space::NamedSpace::Rec2020);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = encode_png_pq(2, 1, c.rgb, {.icc = *icc, .dpi = 300});
        ASSERT_TRUE(file) << file.error().message();
        const auto cs = chunks(*file);
        EXPECT_EQ(cs[0].data[8], 16);
        EXPECT_EQ(cs[0].data[9], 2);
        EXPECT_EQ(find(cs, "iCCP"), nullptr);
        // The profile passed in is left out, since cICP states the colour space, while the dpi
        // still produces pHYs.
        EXPECT_EQ(order(cs), "IHDR pHYs cICP cLLI IDAT IEND ");
        // Rec. 2020 primaries (9), the PQ transfer function (16), no matrix because the samples
        // are RGB (0), and full range (1).
        EXPECT_EQ(find(cs, "cICP")->data, (Bytes{9, 16, 0, 1}));
        const Chunk* clli = find(cs, "cLLI");
        EXPECT_EQ(be32(&clli->data[0]), c.max_cll * 10000);
        EXPECT_EQ(be32(&clli->data[4]), c.max_fall * 10000);
        test::write_file(dir / "pq.png", *file);
        expect_pngcheck_clean(dir / "pq.png");
        const auto back = test::read_back(dir, {dir / "pq.png"}).at(0).u16();
        ASSERT_EQ(back.size(), 6u);
        // The non-finite inputs are included: the file must hold whatever pq_code gives for them.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(back[i], pq_code(pq_nits(c.rgb[i]))) << i;
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
