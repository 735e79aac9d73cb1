// DNG files written by tifffile and by our TIFF writer decode to exactly the samples written,
// and LibRaw (raw-identify, unprocessed_raw) and dcraw read the same sizes, CFA pattern,
// levels and samples from them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <zlib.h>

#include "dng_fixture.h"
#include "zorva/raw/dng.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/probe.h"

using namespace zorva::raw;
using namespace zorva_raw_test;
namespace fs = std::filesystem;

namespace {

// LibRaw and dcraw read the same image from the file as we do.
void agree_with_libraw(const fs::path& file, const RawImage& ours, bool compare_samples = true) {
    SCOPED_TRACE(file.filename().string());
    const auto id = run_tool("raw-identify", "-v " + quoted(file));
    // An ASSERT leaves only this function; the test that called it goes on with its next file.
    ASSERT_TRUE(id.ok) << id.out;
    // match gives no value when the line is absent, and that never equals a string, so output in
    // another form fails here instead of passing unseen.
    EXPECT_EQ(match(id.out, R"(Full size:\s+(\d+ x \d+))"), std::to_string(ours.width) + " x " + std::to_string(ours.height));
    EXPECT_EQ(match(id.out, R"(Image size:\s+(\d+ x \d+))"),
              std::to_string(ours.active_area.width) + " x " + std::to_string(ours.active_area.height));
    if (ours.cfa) {
        const auto pattern = match(id.out, R"(Filter pattern: ([RGB]{4}))");
        // Our pattern is held from the image origin, so it is shifted to the active area's corner
        // before the names are compared. For a Bayer pattern an even offset changes nothing.
        EXPECT_EQ(pattern, ours.cfa->shifted(ours.active_area.x, ours.active_area.y).name());
    }
    // A missing black line counts as 0, and only the first value of the black pattern takes part.
    EXPECT_EQ(std::stof(match(id.out, R"(black: (\d+))").value_or("0")), ours.black.values.at(0));

    const auto levels = run_tool("dcraw", "-v -4 " + quoted(file));  // writes a .ppm beside it
    EXPECT_EQ(match(levels.out, R"(darkness (\d+))"), std::to_string(static_cast<int>(ours.black.values.at(0))));
    EXPECT_EQ(match(levels.out, R"(saturation (\d+))"), std::to_string(static_cast<int>(ours.white.at(0))));

    if (!compare_samples) return;
    const auto un = run_tool("unprocessed_raw", quoted(file));
    ASSERT_TRUE(un.ok) << un.out;
    std::size_t w = 0, h = 0;
    // unprocessed_raw leaves the samples in a .pgm beside the input. They cover the full image,
    // margins included, so they compare with the data one to one.
    const auto theirs = read_pnm16(fs::path(file.string() + ".pgm"), w, h);
    EXPECT_EQ(w, ours.width);
    EXPECT_EQ(h, ours.height);
    EXPECT_EQ(theirs, std::get<std::vector<std::uint16_t>>(ours.data));
}

// The file holds bare values in the host's byte order. The element count comes from the file size,
// and bytes short of a whole element are dropped.
template <class T> std::vector<T> expected_of(const fs::path& p) {
    const auto b = read_file(p);
    std::vector<T> v(b.size() / sizeof(T));
    std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
    return v;
}

// ASSERT cannot be used in a function that returns a value, so a failed decode is recorded with
// EXPECT and a default image goes back to the caller.
RawImage decoded(const fs::path& p) {
    const auto bytes = read_file(p);
    auto r = decode(bytes);
    EXPECT_TRUE(r) << p << ": " << (r ? "" : r.error().message());
    return r ? std::move(*r) : RawImage{};
}

}  // namespace

TEST(DngOracle, TifffileFilesDecodeExactlyAndAgreeWithLibRaw) {
    TempDir dir;
    const auto made = run_tool("python3", quoted(fs::path(ZORVA_TEST_DIR) / "py/make_dngs.py") + " " + quoted(dir.path()));
    ASSERT_TRUE(made.ok) << "tifffile fixtures: install python3-tifffile (scripts/install-deps)\n" << made.out;

    struct Case {
        const char* name;
        bool is_float;
        int libraw;  // 0: LibRaw here reads none of it (no deflate, no floats); 1: sizes and levels; 2: also samples
    };
    const Case cases[] = {
        {"cfa8", false, 2},          {"cfa16", false, 2},          {"cfa16_big", false, 2},
        {"cfa16_deflate", false, 0}, {"cfa16_pred2", false, 0},   {"cfa16_tiles", false, 1},
        {"cfa16_area", false, 0},    {"cfa16_area_even", false, 2}, {"cfa_linearised", false, 2},
        {"linear_rgb", false, 0},    {"linear_rgb_planar", false, 0}, {"float32", true, 0},
        {"float16", true, 0},        {"float32_rgb_deflate", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage img = decoded(dir / (std::string(c.name) + ".dng"));
        const auto expect = dir / (std::string(c.name) + ".expect");
        if (c.is_float)
            EXPECT_EQ(std::get<std::vector<float>>(img.data), expected_of<float>(expect));
        else
            EXPECT_EQ(std::get<std::vector<std::uint16_t>>(img.data), expected_of<std::uint16_t>(expect));
        // LibRaw 0.20 misplaces uncompressed tiles; it anchors the pattern at the image origin
        // and moves odd area margins, so cfa16_area is checked against the rule alone.
        if (c.libraw) agree_with_libraw(dir / (std::string(c.name) + ".dng"), img, c.libraw == 2);
    }
    // The stored GBRG pattern belongs to the area at (1, 1): image pixel (1, 1) is green, (2, 1) blue.
    const RawImage area = decoded(dir / "cfa16_area.dng");
    EXPECT_EQ(area.active_area, (Rect{1, 1, 60, 46}));
    // Moving the area's pattern back by one column and one row turns GBRG into GRBG; normalized
    // moves it forward again for the cut-out image.
    EXPECT_EQ(area.cfa->name(), "GRBG");
    EXPECT_EQ(area.normalized()->cfa->name(), "GBRG");
    EXPECT_TRUE(decoded(dir / "cfa_linearised.dng").linearized);
    EXPECT_EQ(decoded(dir / "linear_rgb.dng").samples_per_pixel, 3u);
}

namespace {

std::vector<std::uint8_t> zlib(const std::vector<std::uint8_t>& in) {
    // n goes in as the room available and comes back as the compressed size, so the buffer is made
    // at zlib's upper bound and cut down afterwards.
    uLongf n = compressBound(in.size());
    std::vector<std::uint8_t> out(n);
    compress2(out.data(), &n, in.data(), in.size(), 6);
    out.resize(n);
    return out;
}

// One row of floats as the floating-point predictor stores it: big-endian byte planes, then
// differenced bytes at distance d.
std::vector<std::uint8_t> float_predicted(const std::vector<std::uint32_t>& raw, std::size_t bytes_per, std::size_t d) {
    const std::size_t n = raw.size();
    std::vector<std::uint8_t> row(n * bytes_per);
    // Two 16-bit values 0x1234 and 0x5678 become 12 56 34 78: the high bytes first, then the low
    // ones.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t p = 0; p < bytes_per; ++p) row[p * n + i] = static_cast<std::uint8_t>(raw[i] >> (8 * (bytes_per - 1 - p)));
    // Runs from the end so that row[i - d] is still the plain byte when it is subtracted. With d =
    // 1 the bytes 12 56 34 78 become 12 44 DE 44, wrapping modulo 256; the first d bytes stay as
    // they are.
    for (std::size_t i = row.size(); i-- > d;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - d]);
    return row;
}

// Starts from the 16-bit integer file for its shared tags, then overrides depth, sample format (3,
// floating point), compression (8, deflate) and predictor. The strip must already be predicted row
// by row; only the deflate step is done here.
IfdBuilder float_cfa(std::uint32_t w, std::uint32_t h, unsigned bits, std::uint16_t predictor, std::vector<std::uint8_t> strip) {
    IfdBuilder b = cfa_dng(w, h, 16, std::vector<std::uint16_t>(w * h));
    b.set(258, shorts({static_cast<std::uint16_t>(bits)})).set(339, shorts({3}));
    b.set(259, shorts({8})).set(317, shorts({predictor}));
    b.set_image(StripData{h, {zlib(strip)}});
    return b;
}

}  // namespace

TEST(DngOracle, OurWriterFilesDecodeExactlyAndAgreeWithLibRaw) {
    TempDir dir;
    constexpr std::uint32_t W = 64, H = 48;
    // Packed 12- and 14-bit strips.
    for (const unsigned bits : {12u, 14u}) {
        const auto s = ramp(W * H, bits, bits);
        IfdBuilder b = cfa_dng(W, H, bits, s);
        b.set(50714, shorts({128}));
        const auto path = dir / ("packed" + std::to_string(bits) + ".dng");
        write_file(path, write_tiff({b}));
        const RawImage img = decoded(path);
        EXPECT_EQ(std::get<std::vector<std::uint16_t>>(img.data), s);
        agree_with_libraw(path, img);
    }
    // Lossless JPEG tiles of 32 x 32 over 64 x 48 (the bottom tiles reach past the image).
    {
        const auto s = ramp(W * H, 14, 5);
        TileData tiles{32, 32, {}};
        for (std::uint32_t ty = 0; ty < H; ty += 32)
            for (std::uint32_t tx = 0; tx < W; tx += 32) {
                // Zero-filled, because the lower tiles start at row 32 and only 16 of their 32
                // rows lie in the image. Columns need no such check: 64 is two whole tiles.
                std::vector<std::uint16_t> t(32 * 32, 0);
                for (std::uint32_t y = 0; y < 32 && ty + y < H; ++y)
                    for (std::uint32_t x = 0; x < 32; ++x) t[y * 32 + x] = s[(ty + y) * W + tx + x];
                tiles.tiles.push_back(zorva::ljpeg::encode(t, 32, 32, 1, 14, 1, 0));
            }
        IfdBuilder b = cfa_dng(W, H, 14, s);
        b.set(259, shorts({7})).set(50717, shorts({16383}));
        b.set_image(tiles);
        const auto path = dir / "ljpeg_tiles.dng";
        write_file(path, write_tiff({b}));
        const RawImage img = decoded(path);
        EXPECT_EQ(std::get<std::vector<std::uint16_t>>(img.data), s);
        agree_with_libraw(path, img);
    }
    // Floating-point predictors 3, 34894 and 34895 on 16-, 24- and 32-bit floats.
    for (const std::uint16_t predictor : {std::uint16_t{3}, std::uint16_t{34894}, std::uint16_t{34895}})
        for (const unsigned bits : {16u, 24u, 32u}) {
            SCOPED_TRACE(std::to_string(predictor) + " / " + std::to_string(bits));
            constexpr std::uint32_t w = 24, h = 6;
            std::vector<std::uint32_t> raw(w * h);
            std::vector<float> expect(w * h);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // Runs from 0 to 1 in steps of 1/49, so the smallest non-zero exponent field, 121,
                // still gives a normal number in all three formats.
                const float v = static_cast<float>(i % 50) / 49.0f;
                const std::uint32_t f = std::bit_cast<std::uint32_t>(v);
                if (bits == 32) raw[i] = f, expect[i] = v;
                if (bits == 24) {  // exact for values with 16 mantissa bits
                    const std::uint32_t e = (f >> 23) & 0xFF, m = (f >> 7) & 0xFFFF;
                    // The 24-bit form has 7 exponent bits with bias 63, so the exponent drops by
                    // 127 - 63 = 64 and 1.0 becomes 0x3F0000. Zero has no exponent to move and is
                    // written as 0.
                    raw[i] = v == 0 ? 0 : ((e - 64) << 16) | m;
                    expect[i] = v == 0 ? 0.0f : std::bit_cast<float>((f >> 7) << 7);
                }
                if (bits == 16) {
                    const std::uint32_t e = (f >> 23) & 0xFF, m = (f >> 13) & 0x3FF;
                    // A half has bias 15, so the exponent drops by 112 and 1.0 becomes 0x3C00. The
                    // expected value loses the same 23 - 10 = 13 mantissa bits as the stored one.
                    raw[i] = v == 0 ? 0 : ((e - 112) << 10) | m;
                    expect[i] = v == 0 ? 0.0f : std::bit_cast<float>((f >> 13) << 13);
                }
            }
            const std::size_t d = predictor == 3 ? 1 : predictor == 34894 ? 2 : 4;
            std::vector<std::uint8_t> strip;
            // Each row is predicted by itself, so its first d bytes are stored plain and no
            // difference reaches back into the row above.
            for (std::uint32_t y = 0; y < h; ++y) {
                const auto row = float_predicted({raw.begin() + y * w, raw.begin() + (y + 1) * w}, bits / 8, d);
                strip.insert(strip.end(), row.begin(), row.end());
            }
            const auto r = dng::decode_as(write_tiff({float_cfa(w, h, bits, predictor, strip)}), false, RawFormat::Dng);
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(std::get<std::vector<float>>(r->data), expect);
        }
}
