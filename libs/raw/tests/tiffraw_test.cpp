#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "dng_fixture.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/raw/unpack.h"

using namespace zorva::raw;
using namespace zorva::raw::tiffraw;
using namespace zorva_raw_test;
using zorva::tiff::ImageInfo;

namespace {

ImageInfo strips(std::uint32_t w, std::uint32_t h, unsigned bits, std::vector<std::uint64_t> offsets,
                 std::vector<std::uint64_t> counts, std::uint32_t rows_per_strip) {
    ImageInfo i;
    i.width = w;
    i.height = h;
    i.bits = {static_cast<std::uint16_t>(bits)};
    i.layout = zorva::tiff::Strips{rows_per_strip};
    i.offsets = std::move(offsets);
    i.byte_counts = std::move(counts);
    return i;
}

ImageInfo tiles(std::uint32_t w, std::uint32_t h, std::uint32_t tw, std::uint32_t th, unsigned bits,
                std::vector<std::uint64_t> offsets, std::vector<std::uint64_t> counts) {
    ImageInfo i = strips(w, h, bits, std::move(offsets), std::move(counts), 1);
    i.layout = zorva::tiff::Tiles{tw, th};
    return i;
}

std::vector<std::uint8_t> zlib(const std::vector<std::uint8_t>& in) {
    uLongf n = compressBound(in.size());
    std::vector<std::uint8_t> out(n);
    compress2(out.data(), &n, in.data(), in.size(), 9);
    out.resize(n);
    return out;
}

template <class T> const std::vector<T>& as(const RawData& d) { return std::get<std::vector<T>>(d); }

}  // namespace

TEST(TiffRawLayout, LimitsAndCounts) {
    const std::vector<std::uint8_t> file(1 << 20, 0);
    // 4000 x 3000 passes; 32768 x 32768 (2^30 samples) passes; one more sample does not.
    EXPECT_EQ(check_image(file, strips(4000, 3000, 16, {0}, {1 << 20}, 3000)).value(), 12'000'000u);
    EXPECT_EQ(check_image(file, strips(32768, 32768, 8, {0}, {1 << 20}, 32768)).value(), 1u << 30);
    auto over = strips(32768, 32768, 8, {0}, {1 << 20}, 32768);
    over.samples = 2;
    EXPECT_EQ(check_image(file, over).error(), RawError::limit("image too large"));
    EXPECT_EQ(check_image(file, strips(10, 10, 17, {0}, {10}, 10)).error(),
              RawError::unsupported("17-bit integer samples"));
    auto flt = strips(10, 10, 8, {0}, {400}, 10);
    flt.sample_format = 3;
    EXPECT_EQ(check_image(file, flt).error(), RawError::unsupported("8-bit floating point samples"));
    EXPECT_EQ(check_image(file, strips(10, 10, 8, {}, {}, 10)).error(), RawError::corrupt("no image data chunks"));
    EXPECT_EQ(check_image(file, strips(10, 10, 8, {0, 10}, {10, 10}, 3)).error(),
              RawError::corrupt("2 image data chunks, expected 4"));
    // 4096 x 4096 from 8,191 distinct bytes: too few; the same two tiles at one offset count once.
    EXPECT_EQ(check_image(file, strips(4096, 4096, 8, {0}, {8191}, 4096)).error(),
              RawError::corrupt("8191 bytes of image data cannot hold 16777216 samples"));
    EXPECT_EQ(check_image(file, tiles(4096, 2048, 2048, 2048, 8, {0, 0}, {4095, 4095})).error(),
              RawError::corrupt("4095 bytes of image data cannot hold 8388608 samples"));
    EXPECT_EQ(check_image(file, tiles(16, 16, 8192, 8192, 8, {0}, {1 << 20})).error(),
              RawError::limit("image chunks far larger than the image"));
}

TEST(TiffRawUnpack, BitOrdersAndStripCheck) {
    const std::vector<std::uint8_t> b{0x12, 0x34, 0x56};
    std::vector<std::uint16_t> out(2);
    unpack::unpack_msb(b, 12, out);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0x123, 0x456}));
    unpack::unpack_lsb(b, 12, out);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0x412, 0x563}));
    const std::vector<std::uint8_t> words{0x56, 0x34, 0x12, 0x00};  // 0x00123456 little-endian
    std::vector<std::uint16_t> three(3, 0xFFFF);
    unpack::unpack_words32_msb(words, 12, zorva::tiff::ByteOrder::Little, three);
    EXPECT_EQ(three, (std::vector<std::uint16_t>{0x001, 0x234, 0x560}));
    EXPECT_TRUE(ensure_strip_holds(100, 400).has_value());
    EXPECT_EQ(ensure_strip_holds(100, 401).error(), RawError::corrupt("100 bytes of raw data cannot hold 401 samples"));
}

// Every sample depth, at lengths around the point where the unpacker stops cutting samples from
// whole eight-byte loads, and with the data cut short (missing bytes read as zero).
TEST(TiffRawUnpack, MsbRoundTripsAtEveryDepthAndLength) {
    for (unsigned bits = 1; bits <= 16; ++bits)
        for (std::size_t n : {0u, 1u, 4u, 5u, 8u, 9u, 31u, 64u, 65u, 257u}) {
            const auto values = ramp(n, bits, bits);
            const auto bytes = pack_msb(values, bits, std::max<std::size_t>(n, 1), zorva::tiff::ByteOrder::Big);
            std::vector<std::uint16_t> out(n, 0xABCD);
            unpack::unpack_msb(bytes, bits, out);
            EXPECT_EQ(out, values) << bits << " bits, " << n << " samples";

            // Whole bytes dropped from the end: the samples they held lose those bits.
            const std::size_t keep = bytes.size() / 2;
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
            std::vector<std::uint16_t> expected = values;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t first_bit = i * bits, end_bit = first_bit + bits;
                if (end_bit <= keep * 8) continue;
                const unsigned lost = static_cast<unsigned>(end_bit - std::max(first_bit, keep * 8));
                expected[i] = static_cast<std::uint16_t>(lost >= bits ? 0 : (values[i] >> lost) << lost);
            }
            unpack::unpack_msb(cut, bits, out);
            EXPECT_EQ(out, expected) << bits << " bits, " << n << " samples, " << keep << " bytes";
        }
}

// A mosaic stored as one large strip is read in bands of rows on several workers: the image is
// the same as the samples written, rows padded to whole bytes or not, and a strip cut short
// still gives its rows up to the cut and zeros after it.
TEST(TiffRawChunks, OneLargeUncompressedStripReadsWhole) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        unsigned bits;
        std::uint16_t samples;
        zorva::tiff::ByteOrder order;
    };
    const Case cases[] = {
        {"14-bit mosaic", 1024, 700, 14, 1, zorva::tiff::ByteOrder::Little},
        {"12-bit rows padded to a byte", 1001, 600, 12, 1, zorva::tiff::ByteOrder::Little},
        {"16-bit big-endian RGB", 600, 400, 16, 3, zorva::tiff::ByteOrder::Big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t row = std::size_t{c.width} * c.samples;
        const auto values = ramp(row * c.height, c.bits, c.width);
        const auto bytes = pack_msb(values, c.bits, row, c.order);
        auto info = strips(c.width, c.height, c.bits, {0}, {bytes.size()}, c.height);
        info.samples = c.samples;
        const auto whole = read_image(bytes, info, c.order, Packing::Msb);
        ASSERT_TRUE(whole) << whole.error().message();
        EXPECT_EQ(as<std::uint16_t>(*whole), values);

        const std::size_t row_bytes = bytes.size() / c.height, kept_rows = c.height * 2 / 5;
        info.byte_counts = {row_bytes * kept_rows};
        const auto cut = read_image(bytes, info, c.order, Packing::Msb);
        ASSERT_TRUE(cut) << cut.error().message();
        auto expected = values;
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(row * kept_rows), expected.end(), 0);
        EXPECT_EQ(as<std::uint16_t>(*cut), expected);
    }

    // 32-bit floats the same way.
    const std::uint32_t w = 800, h = 700;
    std::vector<float> values(std::size_t{w} * h);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) * 0.25f - 7.0f;
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    auto info = strips(w, h, 32, {0}, {bytes.size()}, h);
    info.sample_format = 3;
    const auto floats = read_image(bytes, info, zorva::tiff::ByteOrder::Little, Packing::Msb);
    ASSERT_TRUE(floats) << floats.error().message();
    EXPECT_EQ(as<float>(*floats), values);
}

TEST(TiffRawChunks, UncompressedShortDataAndPlanes) {
    // 1,000 12-bit samples need 1,500 bytes; 23 is below 1/64 of that, 24 is just enough.
    std::vector<std::uint8_t> file(24, 0xFF);
    EXPECT_EQ(read_image(file, strips(1000, 1, 12, {0}, {23}, 1), {}, Packing::Msb).error(),
              RawError::corrupt("an uncompressed chunk of 1000 samples has only 23 bytes"));
    const auto ok = read_image(file, strips(1000, 1, 12, {0}, {24}, 1), {}, Packing::Msb);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(as<std::uint16_t>(*ok)[15], 0xFFF);
    EXPECT_EQ(as<std::uint16_t>(*ok)[16], 0);

    // A strip whose byte count runs past the file: the file was cut short, and the rows it
    // lost are not passed off as black ones.
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(read_image(bytes, strips(3, 4, 8, {0}, {100}, 4), {}, Packing::Msb).error(),
              RawError::corrupt("the file ends inside its image data: chunk 0 runs to byte 100 of a 6-byte file"));
    // Without a byte count the strip reaches to the end of the file, and is read as far as it goes.
    const auto inferred = read_image(bytes, strips(3, 4, 8, {0}, {}, 4), {}, Packing::Msb);
    ASSERT_TRUE(inferred) << inferred.error().message();
    EXPECT_EQ(as<std::uint16_t>(*inferred), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));

    // Planar RGB, one strip per plane, interleaved on placement.
    std::vector<std::uint8_t> planar{1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 250, 255};
    auto info = strips(2, 2, 8, {0, 4, 8}, {4, 4, 4}, 2);
    info.samples = 3;
    info.planar = 2;
    const auto rgb = read_image(planar, info, {}, Packing::Msb);
    ASSERT_TRUE(rgb) << rgb.error().message();
    EXPECT_EQ(as<std::uint16_t>(*rgb),
              (std::vector<std::uint16_t>{1, 10, 100, 2, 20, 200, 3, 30, 250, 4, 40, 255}));
}

TEST(TiffRawChunks, PredictorsAndSampleEncodings) {
    // Predictor 2 on 8-bit data wraps modulo 256: 200 then +100 gives 44.
    {
        const auto z = zlib({200, 100, 0});
        auto info = strips(3, 1, 8, {0}, {z.size()}, 1);
        info.compression = 8;
        info.predictor = 2;
        EXPECT_EQ(as<std::uint16_t>(read_image(z, info, {}, Packing::Msb).value()),
                  (std::vector<std::uint16_t>{200, 44, 44}));
    }
    // A 24-bit float with exponent 0 and mantissa 1 is 2^-78; 1.0 is exponent 63.
    {
        std::vector<std::uint8_t> fp{0x00, 0x00, 0x01, 0x3F, 0x00, 0x00};
        auto info = strips(2, 1, 24, {0}, {6}, 1);
        info.sample_format = 3;
        const auto f = as<float>(read_image(fp, info, zorva::tiff::ByteOrder::Big, Packing::Msb).value());
        EXPECT_EQ(f[0], std::ldexp(1.0f, -78));
        EXPECT_EQ(f[1], 1.0f);
    }
    // Half floats: subnormal, one, infinity; predictor 3 gives the same values as none.
    {
        const std::vector<std::uint16_t> halves{0x0001, 0x3C00, 0x7C00, 0xC000};
        std::vector<std::uint8_t> le;
        for (auto h : halves) le.push_back(h & 0xFF), le.push_back(h >> 8);
        auto info = strips(4, 1, 16, {0}, {8}, 1);
        info.sample_format = 3;
        const auto plain = as<float>(read_image(le, info, {}, Packing::Msb).value());
        EXPECT_EQ(plain[0], std::ldexp(1.0f, -24));
        EXPECT_EQ(plain[1], 1.0f);
        EXPECT_TRUE(std::isinf(plain[2]));
        EXPECT_EQ(plain[3], -2.0f);
        // Byte planes (most significant first), then byte differencing with distance 1.
        std::vector<std::uint8_t> shuffled;
        for (auto h : halves) shuffled.push_back(h >> 8);
        for (auto h : halves) shuffled.push_back(h & 0xFF);
        for (std::size_t i = shuffled.size() - 1; i > 0; --i) shuffled[i] = static_cast<std::uint8_t>(shuffled[i] - shuffled[i - 1]);
        const auto z = zlib(shuffled);
        info.compression = 8;
        info.predictor = 3;
        info.offsets = {0};
        info.byte_counts = {z.size()};
        EXPECT_EQ(as<float>(read_image(z, info, {}, Packing::Msb).value()), plain);
    }
    // Predictor refusals.
    {
        const auto z = zlib({1, 2, 3, 4});
        auto info = strips(4, 1, 8, {0}, {z.size()}, 1);
        info.compression = 8;
        info.predictor = 3;
        EXPECT_EQ(read_image(z, info, {}, Packing::Msb).error(),
                  RawError::unsupported("floating-point predictor on integer data"));
        info.predictor = 7;
        EXPECT_EQ(read_image(z, info, {}, Packing::Msb).error(), RawError::unsupported("predictor 7"));
        info.predictor = 2;
        info.sample_format = 3;
        info.bits = {32};
        EXPECT_EQ(read_image(z, info, {}, Packing::Msb).error(), RawError::unsupported("integer predictor on float data"));
    }
    // Deflate output larger than the chunk is refused.
    {
        const auto z = zlib(std::vector<std::uint8_t>(5, 7));
        auto info = strips(4, 1, 8, {0}, {z.size()}, 1);
        info.compression = 8;
        const auto r = read_image(z, info, {}, Packing::Msb);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message().starts_with("corrupt raw data: deflate: ")) << r.error().message();
    }
}

TEST(TiffRawChunks, LosslessJpegEdgeTilesAndFirstFailureInOrder) {
    // A 6 x 5 image in 4 x 4 tiles: the bottom tiles encode only the visible row.
    const std::vector<std::uint16_t> full = ramp(16, 12, 3);
    const auto t0 = zorva::ljpeg::encode(full, 4, 4, 1, 12, 1, 0);
    const std::vector<std::uint16_t> one_row(full.begin(), full.begin() + 4);
    const auto t2 = zorva::ljpeg::encode(one_row, 4, 1, 1, 12, 1, 0);
    std::vector<std::uint8_t> file = t0;
    file.insert(file.end(), t2.begin(), t2.end());
    const std::uint64_t a = t0.size(), b = t2.size();
    auto info = tiles(6, 5, 4, 4, 12, {0, 0, a, a}, {a, a, b, b});
    info.compression = 7;
    const auto r = read_image(file, info, {}, Packing::Msb);
    ASSERT_TRUE(r) << r.error().message();
    const auto& s = as<std::uint16_t>(*r);
    EXPECT_EQ(s[0], full[0]);
    EXPECT_EQ(s[6 * 3 + 5], full[3 * 4 + 1]);  // tile 1, row 3, column 1
    EXPECT_EQ(s[6 * 4 + 2], full[2]);          // tile 2, its one row

    // Tiles 1 and 3 damaged: tile 1's error is reported.
    auto broken = info;
    std::vector<std::uint8_t> junk = file;
    junk.insert(junk.end(), {0xFF, 0xD8, 0xFF, 0xC3, 0x00});
    broken.offsets = {0, a + b, 0, a + b + 2};
    broken.byte_counts = {a, 5, a, 3};
    const auto bad = read_image(junk, broken, {}, Packing::Msb);
    ASSERT_FALSE(bad);
    const auto first = zorva::ljpeg::decode(std::span(junk).subspan(a + b, 5), 1 << 20);
    ASSERT_FALSE(first);
    EXPECT_EQ(bad.error(), RawError::from(first.error()));
}

// Mend: the decoded size is checked against the caller's allowance before anything is
// allocated, so a tiny file cannot ask for gigabytes.
TEST(TiffRawMends, DecodedSizeIsBoundedByTheAllowance) {
    // 2^30 8-bit samples of zeros deflate into about a megabyte (as runs: the same size as the
    // default strategy's search, in a third of the time).
    const std::vector<std::uint8_t> row(32768, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE);
    std::vector<std::uint8_t> out(4 << 20);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (int y = 0; y < 32768; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        deflate(&z, y + 1 == 32768 ? Z_FINISH : Z_NO_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    auto info = strips(32768, 32768, 8, {0}, {out.size()}, 32768);
    info.compression = 8;
    ASSERT_TRUE(check_image(out, info).has_value());  // the layout limits alone let it through
    const auto r = read_image(out, info, {}, Packing::Msb);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RawError::limit("the decoded image needs 2147483648 bytes, more than the 1073741824 allowed"));
    const auto small = read_image(out, info, {}, Packing::Msb, 1 << 20);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().reason(), RawError::Kind::Limit);
    // Within the allowance the same kind of file decodes.
    auto little = strips(64, 64, 8, {0}, {out.size()}, 64);
    little.compression = 8;
    std::vector<std::uint8_t> tiny = zlib(std::vector<std::uint8_t>(64 * 64, 9));
    little.byte_counts = {tiny.size()};
    EXPECT_EQ(as<std::uint16_t>(read_image(tiny, little, {}, Packing::Msb, 64 * 64 * 2).value())[4095], 9);
    EXPECT_EQ(read_image(tiny, little, {}, Packing::Msb, 64 * 64 * 2 - 1).error().reason(), RawError::Kind::Limit);
}

// Mend: a chunk whose decoder gives the other sample kind is an error, not a zero area.
TEST(TiffRawMends, ChunkOfTheOtherSampleKindIsAnError) {
    const auto stream = zorva::ljpeg::encode(ramp(16, 16), 4, 4, 1, 16, 1, 0);
    auto info = strips(4, 4, 16, {0}, {stream.size()}, 4);
    info.compression = 7;
    info.sample_format = 3;
    const auto r = read_image(stream, info, {}, Packing::Msb);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              RawError::corrupt("TIFF compression 7 gives integer samples in a floating-point image"));
    info.compression = 34892;
    EXPECT_EQ(read_image(stream, info, {}, Packing::Msb).error().reason(), RawError::Kind::Corrupt);
}

TEST(TiffRawChunks, CheckOnlyLooksAtTheFirstChunkHeader) {
    const auto stream = zorva::ljpeg::encode(ramp(16, 12), 4, 4, 1, 12, 1, 0);
    auto info = strips(4, 4, 12, {0}, {stream.size()}, 4);
    info.compression = 7;
    const auto r = read_image_in(true, stream, info, {}, Packing::Msb);
    ASSERT_TRUE(r);
    EXPECT_TRUE(as<std::uint16_t>(*r).empty());
    std::vector<std::uint8_t> bad(stream.size(), 0);
    EXPECT_FALSE(read_image_in(true, bad, info, {}, Packing::Msb));
    info.compression = 99;  // other compressions are not examined
    EXPECT_TRUE(read_image_in(true, bad, info, {}, Packing::Msb));
    EXPECT_EQ(read_image(bad, info, {}, Packing::Msb).error(), RawError::unsupported("TIFF compression 99"));
}
