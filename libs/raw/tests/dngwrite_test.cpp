// The DNG writer: every storage kind read back by our own reader, the tags it writes, the
// tile padding and half-precision coding checked in the stored bytes, its errors, and the
// rendered DNG of a processed picture.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <zlib.h>

#include "dngwrite_fixture.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/meta/xmp_write.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/tiff/tiff.h"

using namespace zorva::raw;
using namespace zorva::raw::dngwrite;
using namespace zorva_raw_test;
using zorva::color::Mat3;
using zorva::tiff::Tiff;

namespace {

// Values for DngWriteOptions::kind. The tests rely on their order: `kind <= kReduced` picks out
// the two lossy kinds.
constexpr std::uint32_t kLossy = 0, kReduced = 1, kPlain = 2, kLossless = 3, kDeflate = 4;

// Starts from cfa_image, so make, model, colour tags and black 512 stay. The mosaic is dropped and
// three unequal white levels are set, so a reader or writer that mixed up the samples' order would
// show.
RawImage rgb_image(std::size_t w, std::size_t h) {
    RawImage img = cfa_image(w, h);
    img.cfa.reset();
    img.samples_per_pixel = 3;
    img.data = ramp(w * h * 3, 16, 9);
    img.white = {65535, 60000, 50000};
    return img;
}

// Floats k / 2048: exact in half precision too.
RawImage float_image(std::size_t w, std::size_t h, std::size_t spp) {
    // One white level serves three samples too: expect_levels repeats the first value for samples
    // that have none of their own.
    RawImage img = spp == 1 ? cfa_image(w, h) : rgb_image(w, h);
    img.data = half_exact(w * h * spp);
    img.black = BlackLevel::uniform(0);
    img.white = {1.0f};
    return img;
}

// Which of `size` and `tile` counts depends on the kind. Lossless JPEG and deflate take their tile
// side from `size`, the lossy kinds from `tile`. For deflated floats `tile` picks the precision
// instead: 32 gives 32-bit samples, 1 or 33 gives 16-bit ones.
DngWriteOptions options(std::uint32_t kind, ByteOrder order = ByteOrder::Little) {
    DngWriteOptions o;
    o.kind = kind;
    o.size = 32;
    o.tile = 32;
    o.byte_order = order;
    return o;
}

// A failed write is reported with its message and gives an empty vector. EXPECT is used because
// gtest's ASSERT macros return without a value, so they compile only in void functions; the
// calling test therefore runs on after a failure.
std::vector<std::uint8_t> written(const RawImage& img, const DngWriteOptions& o) {
    auto r = write_dng(img, o);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? std::move(*r) : std::vector<std::uint8_t>{};
}

// Like `written`, reports a failure without stopping the test, and then hands back a default
// image, so that the comparisons after it fail as well.
RawImage read_back(const std::vector<std::uint8_t>& bytes) {
    auto r = dng::decode_as(bytes, false, RawFormat::Dng);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? std::move(*r) : RawImage{};
}

// Parses the container alone, so tests can look at tags as they are stored, before the DNG reader
// interprets them. `bytes` is taken by reference.
Tiff parsed(const std::vector<std::uint8_t>& bytes) {
    auto t = Tiff::parse(bytes);
    EXPECT_TRUE(t.has_value());
    return t ? std::move(*t) : Tiff{};
}

// Two absent matrices count as equal. The ASSERT leaves this helper but not the test that called
// it.
void expect_matrix(const std::optional<Mat3>& got, const std::optional<Mat3>& want) {
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    // As stored: each element a decimal SRATIONAL.
    const auto stored = srat_mat(*want);
    // The wanted value goes through the writer's own srat_mat, so rounding to a fraction does not
    // count as an error. The numerator becomes a double before the division; an integer division
    // would cut every element below one to 0.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(got->m[i], static_cast<double>(stored[i].first) / stored[i].second) << i;
}

// Compares everything the round trip must keep except black and white levels. Those come back
// expanded to one value per sample, so expect_levels handles them.
void expect_same_image(const RawImage& got, const RawImage& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.samples_per_pixel, want.samples_per_pixel);
    // `data` is a variant, so this also fails when the values agree but the sample type has
    // changed, such as floats coming back as integers.
    EXPECT_TRUE(got.data == want.data);
    EXPECT_EQ(got.cfa, want.cfa);
    EXPECT_EQ(got.active_area, want.active_area);
    EXPECT_EQ(got.default_crop, want.default_crop);
    EXPECT_EQ(got.orientation, want.orientation);
    expect_matrix(got.color.color_matrix1, want.color.color_matrix1);
    expect_matrix(got.color.color_matrix2, want.color.color_matrix2);
    EXPECT_EQ(got.color.calibration_illuminant1, want.color.calibration_illuminant1);
    EXPECT_EQ(got.color.calibration_illuminant2, want.color.calibration_illuminant2);
    // Compared without tolerance: the fixture's neutral 0.5, 1, 0.625 has an exact binary form, so
    // a stored fraction such as 5/8 divides back to the same double.
    EXPECT_EQ(got.color.as_shot_neutral, want.color.as_shot_neutral);
    EXPECT_EQ(got.metadata.make, want.metadata.make);
    EXPECT_EQ(got.metadata.model, want.metadata.model);
}

// Levels as the reader gives them back: one black value per sample, one white per sample.
void expect_levels(const RawImage& got, const RawImage& want) {
    // Takes just the first black value of `want`, so it fits images whose black level is uniform.
    const std::size_t spp = want.samples_per_pixel;
    EXPECT_EQ(got.black.values, std::vector<float>(spp, want.black.values.front()));
    std::vector<float> whites(spp);
    // A sample without a white level of its own takes the first: {1.0, 0.5} for three samples
    // becomes {1.0, 0.5, 1.0}. `want.white` must hold at least one value, which is why a caller
    // with an empty list fills it in first.
    for (std::size_t j = 0; j < spp; ++j) whites[j] = j < want.white.size() ? want.white[j] : want.white.front();
    EXPECT_EQ(got.white, whites);
}

// `size` must be the exact inflated size. With a smaller buffer uncompress returns an error, and a
// stream that yields fewer bytes is caught by the check of `n`, which uncompress sets to the count
// it wrote.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> in, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    uLongf n = size;
    EXPECT_EQ(uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size())), Z_OK);
    EXPECT_EQ(n, size);
    return out;
}

// Tile `index`'s stored bytes.
std::span<const std::uint8_t> tile_bytes(const std::vector<std::uint8_t>& file, const Tiff& t, std::size_t index) {
    // Offsets and byte counts are parallel lists with one entry per tile. `at` and `value` throw
    // on a missing tile or tag, which gtest reports as a failure of the test.
    const auto offsets = t.ifds.at(0).u64s(324).value();
    const auto counts = t.ifds.at(0).u64s(325).value();
    // The span points into `file` and owns nothing, so the vector has to outlive it. That is why
    // the tests keep the written bytes in a named variable.
    return std::span(file).subspan(offsets.at(index), counts.at(index));
}

}  // namespace

// Each case goes from image to bytes and back through written and read_back, and must return the
// same samples, geometry, colour tags and levels, in both byte orders.
TEST(DngWrite, EveryLosslessKindReadsBackExactly) {
    struct Case {
        const char* name;
        RawImage image;
        std::uint32_t kind;
        ByteOrder order;
    };
    RawImage area = cfa_image(64, 48);
    area.active_area = {1, 1, 62, 46};  // odd origin: the stored pattern starts on green
    // The crop is relative to the active area: 2 + 56 fits its width of 62 and 3 + 40 its height
    // of 46. The four numbers differ, so swapped axes or a mixed-up origin and size cannot pass.
    area.default_crop = {2, 3, 56, 40};
    area.orientation = zorva::base::Orientation::Rotate90;
    // An image without white levels. The writer then stores 65535 whatever the bit depth, which
    // the loop below allows for.
    RawImage twelve = cfa_image(40, 30, 12);
    twelve.white = {};
    // With tiles of side 32 these sizes leave partly filled edge tiles: 48 rows need two tiles
    // down, the lower one half padding, and 33 columns need a second tile for a single column. The
    // padding must not reach the image read back. Floats asked for as lossless JPEG are stored as
    // an uncompressed strip.
    const Case cases[] = {
        {"cfa uncompressed", area, kPlain, ByteOrder::Little},
        {"cfa uncompressed big-endian", area, kPlain, ByteOrder::Big},
        {"cfa lossless JPEG", area, kLossless, ByteOrder::Little},
        {"cfa lossless JPEG big-endian", area, kLossless, ByteOrder::Big},
        {"cfa deflate", area, kDeflate, ByteOrder::Little},
        {"cfa deflate big-endian", area, kDeflate, ByteOrder::Big},
        {"12-bit lossless JPEG", twelve, kLossless, ByteOrder::Little},
        {"rgb uncompressed", rgb_image(33, 17), kPlain, ByteOrder::Little},
        {"rgb lossless JPEG", rgb_image(33, 17), kLossless, ByteOrder::Little},
        {"rgb deflate", rgb_image(33, 17), kDeflate, ByteOrder::Big},
        {"float cfa strip", float_image(40, 20, 1), kPlain, ByteOrder::Little},
        {"float cfa strip (lossless asked)", float_image(40, 20, 1), kLossless, ByteOrder::Big},
        {"float cfa deflate 32", float_image(40, 20, 1), kDeflate, ByteOrder::Little},
        {"float rgb deflate 32", float_image(40, 20, 3), kDeflate, ByteOrder::Big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage got = read_back(written(c.image, options(c.kind, c.order)));
        expect_same_image(got, c.image);
        RawImage want_levels = c.image;
        if (want_levels.white.empty()) want_levels.white = {65535};
        expect_levels(got, want_levels);
    }
}

// Values k / 2048 with k below 2048 need at most 11 significant bits, which is what half precision
// holds, so the round trip can be compared for equality though half the bits are dropped.
TEST(DngWrite, HalfFloatTilesHoldTheRoundedValues) {
    for (const std::size_t spp : {std::size_t{1}, std::size_t{3}}) {
        RawImage img = float_image(45, 21, spp);
        DngWriteOptions o = options(kDeflate);
        // Selects 16-bit floats; the tile side still comes from `size`, 32 here.
        o.tile = 1;
        const auto bytes = written(img, o);
        const Tiff t = parsed(bytes);
        // One bit count per sample: {16} for the mosaic, {16, 16, 16} for RGB.
        EXPECT_EQ(t.ifds[0].u64s(258), std::vector<std::uint64_t>(spp, 16));
        EXPECT_EQ(t.ifds[0].u16(317), 3);
        const RawImage got = read_back(bytes);
        EXPECT_EQ(std::get<std::vector<float>>(got.data), std::get<std::vector<float>>(img.data));  // all exact in half
    }
}

TEST(DngWrite, HalfPrecisionCodesInTheStoredTile) {
    // One row of values; the tile is inflated and the predictor undone by hand.
    const float tiny = std::ldexp(1.0f, -25);
    // Each value with its expected code; ties go to the even code. 65504 is the largest finite
    // half and the next step would be 65536, so 65519 rounds down while 65520, the midpoint,
    // becomes infinity. `tiny` is half the smallest subnormal and ties to 0, but 1.5 times it
    // rounds up to 1. Around 1.0 the step is 2^-10: 1 + 2^-11 ties down to 0x3C00, and 1 + 3 *
    // 2^-11 ties up to 0x3C02. A NaN keeps its sign.
    const std::vector<std::pair<float, std::uint16_t>> cases = {
        {1.0f, 0x3C00},     {70000.0f, 0x7C00}, {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {-std::numeric_limits<float>::quiet_NaN(), 0xFE00}, {-70000.0f, 0xFC00}, {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {-0.0f, 0x8000}, {tiny, 0x0000},
        {1.5f * tiny, 0x0001}, {std::ldexp(1.0f, -14), 0x0400}, {1.0f + std::ldexp(1.0f, -11), 0x3C00},
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02}, {std::numeric_limits<float>::infinity(), 0x7C00},
        {0.1f, 0x2E66},
    };
    RawImage img;
    // One column per case. There are 16 cases and the tile side is 16, so the row fills exactly
    // one tile width; a 17th case would fall into a second tile that the code below does not read.
    img.width = cases.size();
    img.height = 1;
    std::vector<float> v;
    for (const auto& c : cases) v.push_back(c.first);
    img.data = v;
    img.white = {1.0f};
    img.active_area = img.default_crop = {0, 0, img.width, 1};
    DngWriteOptions o = options(kDeflate);
    o.size = 16;
    o.tile = 1;
    const auto bytes = written(img, o);
    const Tiff t = parsed(bytes);
    const std::size_t n = 16;  // samples per tile row
    // 16 samples of 2 bytes in 16 rows make 512 bytes. The image has one row, so the other 15 are
    // padding.
    const auto raw = inflate(tile_bytes(bytes, t, 0), n * 2 * 16);
    // Differences restart on each row, so the first row can be decoded by itself.
    std::vector<std::uint8_t> row(raw.begin(), raw.begin() + n * 2);
    // Undoes the byte differences from left to right, since each byte needs its already restored
    // neighbour. The sum wraps modulo 256, hence the cast. The chain runs through all 32 bytes,
    // including from the last high byte to the first low byte.
    for (std::size_t j = 1; j < row.size(); ++j) row[j] = static_cast<std::uint8_t>(row[j] + row[j - 1]);
    // The predictor stores a row as all high bytes followed by all low bytes, even in a
    // little-endian file. 1.0 is 0x3C00, so its 0x3C is at row[0] and its 0x00 at row[16].
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(row[i] << 8 | row[n + i], cases[i].second) << "value " << cases[i].first;
}

TEST(DngWrite, EdgeTilesRepeatTheLastColumnAndRow) {
    // 300 x 200 with T = 256: two tiles across, one down; the right one repeats column 299.
    RawImage img = cfa_image(300, 200);
    DngWriteOptions o = options(kDeflate);
    o.size = 256;
    const auto bytes = written(img, o);
    const Tiff t = parsed(bytes);
    EXPECT_EQ(t.ifds[0].u32(322), 256u);
    EXPECT_EQ(t.ifds[0].u32(323), 256u);
    // An ASSERT, because tile 1 is read next and would not exist if the image had been cut
    // differently.
    ASSERT_EQ(t.ifds[0].u64s(324)->size(), 2u);
    const auto raw = inflate(tile_bytes(bytes, t, 1), 256 * 256 * 2);
    const auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    // Integer samples are stored as differences from their left neighbour. The sum starts again at
    // 0 on each row and wraps at 16 bits, so a falling value is stored as a large difference and
    // still decodes.
    for (std::size_t r = 0; r < 256; ++r) {
        std::uint16_t acc = 0;
        for (std::size_t c = 0; c < 256; ++c) {
            acc = static_cast<std::uint16_t>(acc + (raw[(r * 256 + c) * 2] | raw[(r * 256 + c) * 2 + 1] << 8));
            // Tile column c is image column 256 + c, so c = 43 is the last real column, 299, and
            // 44 to 255 repeat it. Rows 200 to 255 repeat row 199 in the same way.
            const std::size_t y = std::min<std::size_t>(r, 199), x = std::min<std::size_t>(256 + c, 299);
            // ASSERT stops at the first wrong sample instead of reporting up to 65536 of them.
            ASSERT_EQ(acc, s[y * 300 + x]) << r << ", " << c;
        }
    }
    // A 1 x 1 image in one 256 x 256 lossless JPEG tile of its single pixel.
    RawImage one = cfa_image(1, 1);
    one.data = std::vector<std::uint16_t>{1234};
    DngWriteOptions l = options(kLossless);
    l.size = 256;
    const auto one_bytes = written(one, l);
    const Tiff one_t = parsed(one_bytes);
    ASSERT_EQ(one_t.ifds[0].u64s(324)->size(), 1u);
    const auto tile = zorva::ljpeg::decode(tile_bytes(one_bytes, one_t, 0), 1 << 20);
    ASSERT_TRUE(tile);
    // The JPEG frame codes two neighbouring samples as two components, so 256 columns become 128
    // wide with 2 components.
    EXPECT_EQ(tile->width, 128u);
    EXPECT_EQ(tile->height, 256u);
    EXPECT_EQ(tile->components, 2u);
    // The value 1234 would fit in 11 bits; the precision follows the image's declared 14 bits, not
    // the smallest depth that holds the data.
    EXPECT_EQ(tile->precision, 14u);
    EXPECT_EQ(tile->samples, std::vector<std::uint16_t>(256 * 256, 1234));
}

// Checks the tags that tell a reader how to unpack the samples. An empty optional in a case means
// that the tag must be absent, since the lookup gives an empty optional for a missing tag.
TEST(DngWrite, SampleLayoutTags) {
    struct Case {
        const char* name;
        RawImage image;
        std::uint32_t kind;
        std::uint32_t tile;
        std::uint16_t compression, bits;
        std::optional<std::uint16_t> predictor, sample_format;
        std::uint8_t backward;  // DNGBackwardVersion minor
    };
    RawImage wide = cfa_image(16, 16, 12);
    // The image declares 12 bits, but 40000 is above 4095. The lossless kind must then declare 16
    // bits, or the sample would not fit its precision.
    std::get<std::vector<std::uint16_t>>(wide.data)[5] = 40000;  // 16 bits needed
    // The minor version a reader needs is 4 for lossy, deflate and any float storage, even an
    // uncompressed float strip; uncompressed and lossless JPEG integers need 3.
    const Case cases[] = {
        {"lossy", cfa_image(48, 32), kLossy, 32, 34892, 8, {}, {}, 4},
        {"reduced", cfa_image(48, 32), kReduced, 32, 34892, 8, {}, {}, 4},
        {"uncompressed", cfa_image(48, 32), kPlain, 32, 1, 16, {}, {}, 3},
        {"lossless 14-bit", cfa_image(48, 32), kLossless, 32, 7, 14, {}, {}, 3},
        {"lossless, a sample above 12 bits", wide, kLossless, 32, 7, 16, {}, {}, 3},
        {"deflate", cfa_image(48, 32), kDeflate, 32, 8, 16, 2, {}, 4},
        {"float strip", float_image(8, 8, 1), kPlain, 32, 1, 32, {}, 3, 4},
        {"float strip (lossless asked)", float_image(8, 8, 1), kLossless, 32, 1, 32, {}, 3, 4},
        {"float deflate 32", float_image(8, 8, 1), kDeflate, 32, 8, 32, 3, 3, 4},
        {"float deflate 16", float_image(8, 8, 1), kDeflate, 33, 8, 16, 3, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngWriteOptions o = options(c.kind);
        o.tile = c.tile;
        const Tiff t = parsed(written(c.image, o));
        const auto& ifd = t.ifds.at(0);
        const bool lossy = c.kind <= kReduced;
        // The lossy kinds store a developed three-channel picture even when the source is a mosaic
        // with one sample per pixel.
        const std::size_t spp = lossy ? 3 : c.image.samples_per_pixel;
        EXPECT_EQ(ifd.u16(259), c.compression);
        EXPECT_EQ(ifd.u64s(258), std::vector<std::uint64_t>(spp, c.bits));
        EXPECT_EQ(ifd.u16(317), c.predictor);
        EXPECT_EQ(ifd.u16(339), c.sample_format);
        EXPECT_EQ(ifd.u16(262), lossy ? 34892 : 32803);
        // The mosaic pattern and the linearisation table exclude each other here: a developed
        // picture has no pattern, and the table is written for the 8-bit lossy codes.
        EXPECT_EQ(ifd.contains(33422), !lossy);
        EXPECT_EQ(ifd.contains(50712), lossy);
        EXPECT_EQ(ifd.u64s(50706), (std::vector<std::uint64_t>{1, 4, 0, 0}));
        EXPECT_EQ(ifd.u64s(50707), (std::vector<std::uint64_t>{1, c.backward, 0, 0}));
        EXPECT_EQ(ifd.string(305), "Kelvara Zorva DNG 2");
        EXPECT_EQ(ifd.u16(284), 1);
        EXPECT_EQ(ifd.u32(254), 0u);
        // No packet was passed in, yet the tag is there, because the writer makes one from the
        // metadata.
        EXPECT_TRUE(ifd.contains(700));
    }
}

TEST(DngWrite, StripsHoldAbout64KiB) {
    // A row is 6000 * 2 = 12000 bytes and 65536 / 12000 gives 5 whole rows, 60000 bytes. The 12
    // rows split into 5, 5 and 2, so the last strip holds 24000.
    RawImage img = cfa_image(6000, 12);
    const Tiff t = parsed(written(img, options(kPlain)));
    EXPECT_EQ(t.ifds[0].u32(278), 5u);
    EXPECT_EQ(t.ifds[0].u64s(279), (std::vector<std::uint64_t>{60000, 60000, 24000}));
    // A row longer than 64 KiB still gets a strip of its own.
    const Tiff one_row = parsed(written(cfa_image(40000, 2), options(kPlain)));
    // A row of 80000 bytes makes that division 0, and the writer must raise it to one row per
    // strip.
    EXPECT_EQ(one_row.ifds[0].u32(278), 1u);
    // Floats: one strip of all rows.
    const Tiff floats = parsed(written(float_image(300, 90, 1), options(kPlain)));
    EXPECT_EQ(floats.ifds[0].u32(278), 90u);
    // 108000 bytes in one strip: the 64 KiB target does not apply to floats.
    EXPECT_EQ(floats.ifds[0].u64s(279), std::vector<std::uint64_t>{300 * 90 * 4});
}

TEST(DngWrite, TileSides) {
    struct Case {
        std::uint32_t kind, size, tile;
        bool floats;
        std::optional<std::uint32_t> side;
    };
    // Lossless JPEG rounds `size` down to an even side of at least 2, since its samples are coded
    // in pairs: 257 gives 256. Deflate rounds down to a multiple of 16, at least 16: 100 gives 96.
    // The lossy kinds ignore `size` and round `tile` the same way, between 16 and 4096: 4095 gives
    // 4080. An empty side means strips.
    const Case cases[] = {
        {kLossless, 0, 0, false, 2},       {kLossless, 1, 0, false, 2},     {kLossless, 3, 0, false, 2},
        {kLossless, 257, 0, false, 256},   {kLossless, 65535, 0, false, 65534},
        {kLossless, 300, 0, true, std::nullopt},
        {kDeflate, 0, 0, false, 16},       {kDeflate, 16, 0, false, 16},    {kDeflate, 17, 0, false, 16},
        {kDeflate, 100, 0, false, 96},     {kDeflate, 100, 1, true, 96},
        {kLossy, 9999, 0, false, 16},      {kReduced, 0, 5000, false, 4096}, {kLossy, 0, 4095, false, 4080},
        {kLossy, 0, 250, false, 240},
        {kPlain, 256, 256, false, std::nullopt},
    };
    for (const auto& c : cases) {
        DngWriteOptions o;
        o.kind = c.kind;
        o.size = c.size;
        o.tile = c.tile;
        const auto got = tile_side(o, c.floats);
        // The result has two layers: the outer one says whether the options are valid, the inner
        // one whether there are tiles at all. An empty inner value is a valid answer.
        ASSERT_TRUE(got) << c.kind << " " << c.size;
        EXPECT_EQ(*got, c.side) << c.kind << " " << c.size << " " << c.tile;
    }
}

TEST(DngWrite, RefusedWrites) {
    // Success comes back as the text "written", so a write that should have been refused shows up
    // as a plain mismatch of strings.
    const auto message = [](const RawImage& img, std::uint32_t kind, std::uint32_t size) {
        DngWriteOptions o = options(kind);
        o.size = size;
        const auto r = write_dng(img, o);
        return r ? std::string("written") : r.error().message();
    };
    RawImage no_width = cfa_image(8, 8);
    no_width.width = 0;
    RawImage short_data = cfa_image(8, 8);
    std::get<std::vector<std::uint16_t>>(short_data.data).pop_back();
    const RawImage good = cfa_image(8, 8);
    // The image still holds 64 samples for a width of 0, so its length is wrong too. The message
    // shows that dimensions are checked before the length.
    EXPECT_EQ(message(no_width, kLossless, 256), "corrupt raw data: bad dimensions");
    EXPECT_EQ(message(short_data, kPlain, 256), "corrupt raw data: data length mismatch");
    // One above 65535, the largest size that the TileSides test accepts for this kind.
    EXPECT_EQ(message(good, kLossless, 65536), "limit exceeded: tile too large");
    // Kind 5 would keep only the low 8 bits of every sample: refused, whatever the samples.
    const std::string kind5 = message(good, 5, 256);
    EXPECT_NE(kind5.find("unsupported raw variant: DNG storage kind 5"), std::string::npos) << kind5;
    // The same image kind with float samples must give the identical message, so the refusal
    // depends on the kind and not on the sample type.
    EXPECT_EQ(message(float_image(8, 8, 1), 5, 256), kind5);
    EXPECT_EQ(message(good, 6, 256), "unsupported raw variant: unknown DNG storage kind 6");
}

TEST(DngWrite, LevelAndAreaTags) {
    RawImage img = rgb_image(20, 10);
    img.black = BlackLevel::uniform(512);
    img.white = {};
    img.active_area = {2, 1, 16, 8};
    img.default_crop = {1, 2, 12, 5};
    // One offset per column of the active area, which is 16 wide here, not per column of the 20
    // wide frame.
    img.black.delta_h = std::vector<float>(16, 0.5f);
    const Tiff t = parsed(written(img, options(kPlain)));
    const auto& ifd = t.ifds[0];
    EXPECT_EQ(*ifd.value(50714), Value(Value::Rational{{{512, 1}, {512, 1}, {512, 1}}}));
    EXPECT_EQ(*ifd.value(50717), Value(Value::Long{{65535, 65535, 65535}}));
    EXPECT_EQ(ifd.u64s(50713), (std::vector<std::uint64_t>{1, 1}));
    // Stored as top, left, bottom, right, whereas Rect is x, y, width, height: {2, 1, 16, 8}
    // becomes 1, 2, 1 + 8, 2 + 16. The crop below keeps x before y, in two tags for origin and
    // size.
    EXPECT_EQ(ifd.u64s(50829), (std::vector<std::uint64_t>{1, 2, 9, 18}));
    EXPECT_EQ(ifd.u64s(50719), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(ifd.u64s(50720), (std::vector<std::uint64_t>{12, 5}));
    EXPECT_EQ(ifd.f64s(50715), std::vector<double>(16, 0.5));
    EXPECT_FALSE(ifd.contains(50716));
    // White levels rounded half away from zero and saturated; floats as RATIONAL.
    RawImage odd = rgb_image(4, 4);
    // 1000.5 becomes 1001, where rounding to even would give 1000. 5e9 is above the 32-bit range
    // and stops at 4294967295. The third sample has no level and takes the first.
    odd.white = {1000.5f, 5e9f};
    const Tiff o = parsed(written(odd, options(kPlain)));
    EXPECT_EQ(*o.ifds[0].value(50717), Value(Value::Long{{1001, 4294967295u, 1001}}));
    // Floats: whole white levels as LONG (the tag's own type), others as RATIONAL.
    RawImage floats = float_image(4, 4, 3);
    const Tiff f = parsed(written(floats, options(kPlain)));
    EXPECT_EQ(*f.ifds[0].value(50717), Value(Value::Long{{1, 1, 1}}));
    // A single level that is not whole turns the entire tag into RATIONAL, including the levels of
    // 1, because a tag has one type for its values.
    floats.white = {1.0f, 0.5f};
    const Tiff half = parsed(written(floats, options(kPlain)));
    EXPECT_EQ(*half.ifds[0].value(50717), Value(Value::Rational{{{1, 1}, zorva::tiff::rational(0.5), {1, 1}}}));
    EXPECT_EQ(read_back(written(floats, options(kDeflate))).white, (std::vector<float>{1.0f, 0.5f, 1.0f}));
}

TEST(DngWrite, CfaPatternIsStoredForTheActiveArea) {
    RawImage img = cfa_image(10, 10);
    img.active_area = {1, 1, 8, 8};
    const Tiff t = parsed(written(img, options(kPlain)));
    // RGGB seen from (1, 1) starts on blue: B G over G R, or 2, 1, 1, 0 with red 0, green 1 and
    // blue 2.
    EXPECT_EQ(t.ifds[0].u64s(33422), (std::vector<std::uint64_t>{2, 1, 1, 0}));
    EXPECT_EQ(t.ifds[0].u64s(33421), (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(t.ifds[0].u64s(50710), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(t.ifds[0].u16(50711), 1);
    // A 6 x 6 pattern moved by a 3 x 2 origin.
    RawImage x = cfa_image(24, 24);
    x.cfa = Cfa::xtrans();
    x.active_area = {3, 2, 18, 18};
    const Tiff xt = parsed(written(x, options(kPlain)));
    const auto stored = xt.ifds[0].u64s(33422).value();
    // Row and column of the stored pattern are moved by the origin's y = 2 and x = 3 and wrap at
    // 6. The origin's unequal coordinates would expose swapped axes, which the (1, 1) case above
    // cannot.
    for (std::size_t r = 0; r < 6; ++r)
        for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(stored[r * 6 + c], x.cfa->pattern[(c + 3) % 6 + 6 * ((r + 2) % 6)]);
    // The reader undoes the shift, so RawImage::cfa again describes the pattern from the corner of
    // the full frame.
    EXPECT_EQ(read_back(written(x, options(kLossless))).cfa, x.cfa);
}

TEST(DngWrite, WhiteBalanceTags) {
    struct Case {
        const char* name;
        std::optional<std::array<double, 3>> neutral;
        std::optional<zorva::color::Xy> xy;
        std::optional<std::array<float, 3>> multipliers;
        bool has_neutral, has_xy;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At most one of the two tags is written: a neutral comes first, then an xy white, then a
    // neutral derived from the multipliers. Those must all be positive numbers; a single zero,
    // negative or NaN one leaves out the tag, as its reciprocal would be meaningless.
    const Case cases[] = {
        {"from multipliers", {}, {}, std::array<float, 3>{2, 1, 1.5f}, true, false},
        {"zero multiplier", {}, {}, std::array<float, 3>{2, 0, 1.5f}, false, false},
        {"negative multiplier", {}, {}, std::array<float, 3>{2, 1, -1}, false, false},
        {"NaN multiplier", {}, {}, std::array<float, 3>{nan, 1, 1}, false, false},
        {"as-shot xy wins over multipliers", {}, zorva::color::Xy{0.3457, 0.3585}, std::array<float, 3>{2, 1, 1.5f},
         false, true},
        {"neutral wins over xy", std::array<double, 3>{0.5, 1, 0.8}, zorva::color::Xy{0.31, 0.32}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img = cfa_image(8, 8);
        // Assigned even when empty, to remove the neutral that cfa_image sets and that would
        // otherwise win over the case's values.
        img.color.as_shot_neutral = c.neutral;
        img.color.as_shot_xy = c.xy;
        img.wb_multipliers = c.multipliers;
        const Tiff t = parsed(written(img, options(kPlain)));
        EXPECT_EQ(t.ifds[0].contains(50728), c.has_neutral);
        EXPECT_EQ(t.ifds[0].contains(50729), c.has_xy);
    }
    RawImage img = cfa_image(8, 8);
    img.color.as_shot_neutral.reset();
    img.wb_multipliers = std::array<float, 3>{2, 1, 1.5f};
    const Tiff t = parsed(written(img, options(kPlain)));
    using zorva::tiff::rational;
    // A neutral is what the camera records for grey, so it is the reciprocal of the gains: 2, 1,
    // 1.5 become 0.5, 1, 0.667.
    EXPECT_EQ(*t.ifds[0].value(50728), Value(Value::Rational{{rational(0.5), rational(1.0), rational(1.0 / 1.5)}}));
}

TEST(DngWrite, UniqueCameraModel) {
    struct Case {
        std::optional<std::string> make, model;
        const char* want;
    };
    // The model stands alone if it begins with the make, ignoring case, and the make ends there as
    // a whole word; otherwise the make is put in front. Letters, digits and the underscore
    // continue a word, also beyond ASCII, so "CanonEOS" and "SONY_A7" get the make while "SONY-A7"
    // does not. Empty and missing strings count the same.
    const Case cases[] = {
        {"Canon", "Canon EOS R5", "Canon EOS R5"},
        {"Canon", "CanonEOS", "Canon CanonEOS"},
        {"NIKON CORPORATION", "NIKON Z 6", "NIKON CORPORATION NIKON Z 6"},
        {"Leica", "LEICA", "LEICA"},
        {{}, {}, "Kelvara Zorva"},
        {"", "", "Kelvara Zorva"},
        {{}, "X100V", "X100V"},
        {"FUJIFILM", {}, "FUJIFILM"},
        {"Sony", "SONY_A7", "Sony SONY_A7"},
        {"Sony", "SONY-A7", "SONY-A7"},
        {"Sony", "Sony\u00e9", "Sony Sony\u00e9"},     // a letter beyond ASCII
        {"Sony", "Sony\u0661", "Sony Sony\u0661"},     // an Arabic-Indic digit
        {"Sony", "Sony\u00b7A", "Sony\u00b7A"},        // a middle dot is no letter
    };
    for (const auto& c : cases) {
        zorva::meta::Metadata m;
        m.make = c.make;
        m.model = c.model;
        EXPECT_EQ(unique_camera_model(m), c.want) << c.make.value_or("-") << " / " << c.model.value_or("-");
    }
    RawImage img = cfa_image(8, 8);
    img.metadata.make = "Canon";
    img.metadata.model = "Canon EOS R5";
    const Tiff t = parsed(written(img, options(kPlain)));
    EXPECT_EQ(t.ifds[0].string(50708), "Canon EOS R5");
    EXPECT_EQ(t.ifds[0].string(271), "Canon");
    // An empty make is treated as missing, so no empty tag is written.
    img.metadata.make = "";
    EXPECT_FALSE(parsed(written(img, options(kPlain))).ifds[0].contains(271));
}

TEST(DngWrite, ProfileTables) {
    const auto table = [](std::size_t hues, float fill, bool srgb) {
        profile::HsvTable t;
        t.hue_divisions = hues;
        t.sat_divisions = 2;
        t.val_divisions = 1;
        // `fill` marks the first number of each entry, so the test can tell from a stored table's
        // first value which of the two it is.
        t.data.assign(hues * 2, profile::HsvEntry{fill, 1.0f, 1.0f});
        t.srgb_value = srgb;
        return t;
    };
    struct Case {
        const char* name;
        std::optional<profile::HsvTable> first, second;
        std::optional<float> data1, data2;
        std::uint64_t hues;
        bool encoding;
    };
    // One divisions tag describes both tables, so a second table with other divisions is left out.
    // A second table without a first is stored in the first slot. The encoding tag follows the
    // first table written: in the middle case the first has sRGB values and the dropped one does
    // not.
    const Case cases[] = {
        {"both, equal divisions", table(4, 1, false), table(4, 2, false), 1.0f, 2.0f, 4, false},
        {"both, other divisions", table(4, 1, true), table(6, 2, false), 1.0f, {}, 4, true},
        {"the second alone", {}, table(6, 2, true), 2.0f, {}, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img = cfa_image(8, 8);
        img.color.camera_profile.hue_sat_maps = {c.first, c.second};
        const Tiff t = parsed(written(img, options(kPlain)));
        const auto& ifd = t.ifds[0];
        EXPECT_EQ(ifd.u64s(50937), (std::vector<std::uint64_t>{c.hues, 2, 1}));
        EXPECT_EQ(ifd.f64s(50938).value().at(0), *c.data1);
        // Entries have three numbers: 4 hues * 2 saturations * 3 gives 24.
        EXPECT_EQ(ifd.f64s(50938)->size(), c.hues * 2 * 3);
        EXPECT_EQ(ifd.contains(50939), c.data2.has_value());
        if (c.data2) EXPECT_EQ(ifd.f64s(50939).value().at(0), *c.data2);
        EXPECT_EQ(ifd.contains(51107), c.encoding);
    }
    // The whole profile survives the reader.
    RawImage img = cfa_image(8, 8);
    img.color.camera_profile.hue_sat_maps = {table(4, 1, false), table(4, 2, false)};
    profile::HsvTable look = table(3, 5, true);
    look.val_divisions = 2;  // the sRGB value encoding needs value divisions
    // The entry count must stay the product of the divisions, now 3 * 2 * 2 = 12. The first 6
    // entries keep their old values and the 6 new ones differ, so a swapped order of divisions
    // would show.
    look.data.resize(3 * 2 * 2, profile::HsvEntry{-5, 0.5f, 2});
    img.color.camera_profile.look_table = look;
    img.color.camera_profile.tone_curve = profile::ToneCurve{{{0, 0}, {0.25f, 0.3f}, {1, 1}}};
    img.color.forward_matrix1 = kMatrix2;
    img.color.camera_calibration1 = Mat3::identity();
    img.color.analog_balance = std::array<double, 3>{1, 1, 1};
    img.color.baseline_exposure = -0.5;
    img.color.baseline_sharpness = 1.5;
    const RawImage got = read_back(written(img, options(kLossless)));
    EXPECT_EQ(got.color.camera_profile.hue_sat_maps, img.color.camera_profile.hue_sat_maps);
    EXPECT_EQ(got.color.camera_profile.look_table, img.color.camera_profile.look_table);
    EXPECT_EQ(got.color.camera_profile.tone_curve, img.color.camera_profile.tone_curve);
    expect_matrix(got.color.forward_matrix1, img.color.forward_matrix1);
    expect_matrix(got.color.camera_calibration1, img.color.camera_calibration1);
    EXPECT_EQ(got.color.analog_balance, img.color.analog_balance);
    EXPECT_EQ(got.color.baseline_exposure, -0.5);
    EXPECT_EQ(got.color.baseline_sharpness, 1.5);
}

TEST(DngWrite, OpcodeListsAndXmp) {
    RawImage img = cfa_image(8, 8);
    img.opcodes3 = {opcodes::Opcode{opcodes::TrimBounds{1, 1, 7, 7}}};
    DngWriteOptions o = options(kPlain);
    o.xmp = "<x:xmpmeta/>";
    const Tiff t = parsed(written(img, o));
    // An opcode list that is empty gets no tag, rather than a tag with an empty list.
    EXPECT_FALSE(t.ifds[0].contains(51008));
    EXPECT_EQ(t.ifds[0].bytes(51022).value().size(), opcodes::write_list(img.opcodes3).size());
    EXPECT_EQ(t.ifds[0].string(700), "<x:xmpmeta/>");
    // Without a packet, ours is made from the metadata.
    const Tiff made = parsed(written(img, options(kPlain)));
    EXPECT_EQ(made.ifds[0].string(700), zorva::meta::xmp::write_xmp(img.metadata, std::nullopt));
}

TEST(DngWrite, LossyKindsHoldTheDevelopedPicture) {
    RawImage img = cfa_image(96, 64, 14);
    img.white = {16383};
    const auto developed = img.develop(2).value();
    struct Case {
        std::uint32_t kind, size;
        std::size_t w, h;
    };
    // The reduced kind scales to the width asked for and keeps the proportions: 50 across gives
    // 33.3, so 33 rows. A width of 1 would give less than one row and is held at 1, and 200 does
    // not enlarge the picture. The plain lossy kind ignores `size`.
    const Case cases[] = {
        {kLossy, 0, 96, 64}, {kReduced, 48, 48, 32}, {kReduced, 50, 50, 33}, {kReduced, 1, 1, 1}, {kReduced, 200, 96, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " / " + std::to_string(c.size));
        DngWriteOptions o = options(c.kind);
        o.size = c.size;
        o.tile = 16;
        o.quality = 100;
        const auto bytes = written(img, o);
        const Tiff t = parsed(bytes);
        const auto table = t.ifds[0].u64s(50712).value();
        ASSERT_EQ(table.size(), 256u);
        EXPECT_EQ(table[0], 0u);
        EXPECT_EQ(table[255], 65535u);
        // The table turns 8-bit codes into linear light with a 2.2 power: code 128 is about half
        // of the code range but about 0.22 of 65535.
        EXPECT_EQ(table[128], static_cast<std::uint64_t>(std::round(std::pow(128 / 255.0, 2.2) * 65535)));
        // The white level belongs to the table's output, so it is 65535 and not the source image's
        // 16383.
        EXPECT_EQ(t.ifds[0].u64s(50717), (std::vector<std::uint64_t>{65535, 65535, 65535}));
        const RawImage got = read_back(bytes);
        EXPECT_EQ(got.width, c.w);
        EXPECT_EQ(got.height, c.h);
        EXPECT_EQ(got.samples_per_pixel, 3u);
        EXPECT_FALSE(got.cfa);
        EXPECT_EQ(got.metadata.model, img.metadata.model);
        expect_matrix(got.color.color_matrix2, kMatrix2);
        // Reduced pictures have no pixel-by-pixel counterpart in `developed`. The reduced case
        // asked for 200 keeps the full width and is compared as well.
        if (c.w != developed.width()) continue;
        // Full size at quality 100: the linearised codes stay close to the developed light.
        const auto& s = std::get<std::vector<std::uint16_t>>(got.data);
        double total = 0;
        for (std::size_t i = 0; i < developed.pixel_count(); ++i) {
            const auto p = developed.pixels()[i];
            const float want[3] = {p.r, p.g, p.b};
            for (int k = 0; k < 3; ++k) {
                // Both sides are brought back to the 0 to 255 code scale, so an error counts in
                // JPEG code steps and dark tones weigh as they were coded. The clamp matches what
                // the file can hold, as developed light may lie outside 0 to 1. The limit below is
                // a mean of 3 codes.
                const double code = std::pow(std::clamp(want[k], 0.0f, 1.0f), 1 / 2.2) * 255;
                const double back = std::pow(s[i * 3 + k] / 65535.0, 1 / 2.2) * 255;
                total += std::fabs(code - back);
            }
        }
        EXPECT_LT(total / static_cast<double>(s.size()), 3.0);
    }
}

TEST(DngWrite, RenderedDng) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The first pixels hold values that half precision or a picture cannot keep: 70000 must come
    // back as 65504, the largest finite half, and the negative, NaN and infinite ones as 0. 2.0
    // and 100.0 lie above the white level of 1 and must survive. The extra pixel is ignored.
    const std::vector<float> rgb = {70000, -0.5f, nan, inf, 0.25f, 1.0f, 0.5f, 2.0f, 100.0f, 9, 9, 9};  // one extra pixel
    zorva::meta::Metadata meta;
    meta.make = "Test";
    meta.model = "Render";
    const auto bytes = write_rendered_dng(3, 1, rgb, zorva::color::SRGB, meta, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const Tiff t = parsed(*bytes);
    const auto& ifd = t.ifds[0];
    EXPECT_EQ(ifd.u16(262), 34892);
    EXPECT_EQ(ifd.u64s(258), (std::vector<std::uint64_t>{16, 16, 16}));
    EXPECT_EQ(ifd.u64s(339), (std::vector<std::uint64_t>{3, 3, 3}));
    EXPECT_EQ(ifd.u16(259), 8);
    EXPECT_EQ(ifd.u16(317), 3);
    EXPECT_EQ(ifd.u32(322), 256u);
    EXPECT_EQ(*ifd.value(50717), Value(Value::Long{{1, 1, 1}}));
    EXPECT_EQ(ifd.f64s(50714), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(ifd.u64s(50829), (std::vector<std::uint64_t>{0, 0, 1, 3}));
    EXPECT_EQ(ifd.f64s(50940), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(ifd.f64s(50728), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(ifd.f64s(50730), std::vector<double>{0});
    EXPECT_EQ(ifd.u16(274), 1);
    EXPECT_EQ(ifd.u16(50778), 21);
    // The picture is already rendered, so tags for further camera calibration stay out. Among them
    // are the as-shot xy, since the neutral of 1, 1, 1 is written, and the hue and saturation
    // table divisions.
    for (const std::uint16_t absent : {50722, 50779, 50965, 50723, 50727, 50729, 50732, 50937})
        EXPECT_FALSE(ifd.contains(absent)) << absent;
    const RawImage got = read_back(*bytes);
    EXPECT_EQ(std::get<std::vector<float>>(got.data), (std::vector<float>{65504, 0, 0, 0, 0.25f, 1, 0.5f, 2, 100}));
    EXPECT_EQ(got.metadata.model, "Render");

    // The colour tags follow the space's white.
    struct Space {
        zorva::color::RgbSpace space;
        std::uint16_t illuminant;
    };
    // The white differs from D50's 0.3457, 0.3585 by 0.001 in y alone. That is enough to lose code
    // 23 and get 21, like sRGB.
    zorva::color::RgbSpace near_d50 = zorva::color::PROPHOTO_RGB;
    near_d50.white = {0.3457, 0.3595};
    const Space spaces[] = {{zorva::color::SRGB, 21}, {zorva::color::PROPHOTO_RGB, 23}, {near_d50, 21}};
    for (const auto& s : spaces) {
        SCOPED_TRACE(s.space.name);
        const auto b = write_rendered_dng(1, 1, std::vector<float>{0.1f, 0.2f, 0.3f}, s.space, meta, "<x/>");
        ASSERT_TRUE(b);
        const RawImage r = read_back(*b);
        EXPECT_EQ(r.color.calibration_illuminant1, s.illuminant);
        expect_matrix(r.color.color_matrix1, s.space.from_xyz());
        // The forward matrix leads to D50, so the space's own matrix is followed by a Bradford
        // adaptation from its white. This holds for near_d50 too, whatever illuminant code it
        // gets.
        const Mat3 forward = zorva::color::bradford(s.space.white, zorva::color::D50).mul(s.space.to_xyz());
        expect_matrix(r.color.forward_matrix1, forward);
        // With a D50 white the adaptation changes nothing, so the stored matrix must be the
        // space's plain one.
        if (s.illuminant == 23) expect_matrix(r.color.forward_matrix1, s.space.to_xyz());
        EXPECT_EQ(parsed(*b).ifds[0].string(700), "<x/>");
    }
}

TEST(DngWrite, RenderedDngRefusals) {
    const std::vector<float> five(5, 0.5f);
    // Takes the samples as a span, so the huge sizes below can be tried with five floats: they
    // must be refused before memory for them is asked for.
    const auto message = [&](std::size_t w, std::size_t h, std::span<const float> v) {
        const auto r = write_rendered_dng(w, h, v, zorva::color::SRGB, {}, std::nullopt);
        return r ? std::string("written") : r.error().message();
    };
    EXPECT_EQ(message(0, 7, five), "corrupt raw data: cannot write a 0\u00d77 DNG");
    // 2^32 is one more than a 32-bit dimension can hold.
    EXPECT_EQ(message(4294967296u, 1, five), "corrupt raw data: cannot write a 4294967296\u00d71 DNG");
    // Two pixels need 6 samples. Too few are refused, while the RenderedDng test shows that
    // surplus ones are accepted.
    EXPECT_EQ(message(2, 1, five), "corrupt raw data: 5 samples for a 2\u00d71 RGB image");
    // 2^32 * 2^32 overflows 64 bits. Both sides also break the 32-bit limit, so the message shows
    // that overflow is checked first.
    EXPECT_EQ(message(std::size_t{1} << 32, std::size_t{1} << 32, five), "limit exceeded: image too large");
    // 2^62 * 2 = 2^63 pixels still fit in 64 bits, but three samples for each do not.
    EXPECT_EQ(message(std::size_t{1} << 62, 2, five), "limit exceeded: image too large");  // only the sample count overflows
}
