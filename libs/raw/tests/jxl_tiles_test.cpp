// JPEG XL tiles made by cjxl: lossless tiles decode to the exact integers; streams that do not
// match the IFD are refused with the right reason.
#include <gtest/gtest.h>

#include <cmath>

#include "dng_fixture.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/jxl.h"

using namespace zorva::raw;
using namespace zorva_raw_test;
namespace fs = std::filesystem;

namespace {

// A binary PNM (P5 grey or P6 RGB) of 16-bit big-endian samples.
std::vector<std::uint8_t> pnm(std::size_t w, std::size_t h, std::size_t channels, unsigned maxval,
                              const std::vector<std::uint16_t>& s) {
    // Any channel count other than 1 gets the P6 magic, so callers pass only 1 or 3.
    const std::string head = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                             std::to_string(maxval) + "\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    for (const auto v : s) {
        // PNM samples take two bytes, high byte first, once maxval exceeds 255, and one byte up to
        // 255. The lossy test below relies on the one-byte form with its maxval of 255.
        if (maxval > 255) out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Passes an image through the cjxl tool by way of two files in dir and returns the coded stream.
// The name must differ between calls on one dir, or a later call overwrites the earlier files. A
// failed run is recorded with the tool's output but does not stop the test, since ASSERT cannot be
// used in a function that returns a value.
std::vector<std::uint8_t> cjxl(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& image,
                               const std::string& ext, const std::string& options) {
    const auto in = dir / (name + ext), out = dir / (name + ".jxl");
    write_file(in, image);
    const auto r = run_tool("cjxl", "'" + in.string() + "' '" + out.string() + "' " + options);
    EXPECT_TRUE(r.ok) << r.out;
    return read_file(out);
}

// Copies a tw x th tile out of an interleaved image. W, tx and tw count pixels, and spp turns them
// into samples: with W = 40 and spp = 3, the tile at (32, 16) starts at sample (16 * 40 + 32) * 3
// = 2016. Nothing is clipped here, so the caller must keep tx + tw within W and ty + th within the
// image height.
std::vector<std::uint16_t> tile_of(const std::vector<std::uint16_t>& img, std::size_t W, std::size_t spp,
                                   std::size_t tx, std::size_t ty, std::size_t tw, std::size_t th) {
    std::vector<std::uint16_t> t;
    for (std::size_t y = 0; y < th; ++y)
        for (std::size_t x = 0; x < tw * spp; ++x) t.push_back(img[((ty + y) * W + tx) * spp + x]);
    return t;
}

}  // namespace

TEST(JxlTiles, LosslessTilesDecodeToTheExactIntegers) {
    TempDir dir;
    struct Case {
        unsigned bits;
        std::size_t spp;
    };
    for (const Case c : {Case{12, 1}, Case{16, 1}, Case{14, 3}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.spp) + " samples");
        // 40 x 24 in 32 x 16 tiles: the right and bottom tiles hold only their visible part.
        constexpr std::size_t W = 40, H = 24;
        const auto img = ramp(W * H * c.spp, c.bits, c.bits);
        TileData tiles{32, 16, {}};
        int k = 0;
        // Tiles go in row by row, the order in which TIFF numbers them: 32 x 16, 8 x 16, 32 x 8,
        // then 8 x 8.
        for (std::size_t ty = 0; ty < H; ty += 16)
            for (std::size_t tx = 0; tx < W; tx += 32) {
                const std::size_t tw = std::min<std::size_t>(32, W - tx), th = std::min<std::size_t>(16, H - ty);
                // cjxl reads 16-bit PNM words as fractions of 65535 whatever the maxval, so the
                // integers go in scaled to 16 bits with the depth given on the command line.
                auto t = tile_of(img, W, c.spp, tx, ty, tw, th);
                const double max = static_cast<double>((1u << c.bits) - 1);
                // At 12 bits the factor is 65535 / 4095, about 16.004, so 1 becomes 16, which
                // scales back to 0.9998 and rounds to 1. At 16 bits the factor is 1 and the words
                // stay as they are.
                for (auto& v : t) v = static_cast<std::uint16_t>(std::lround(v * 65535.0 / max));
                tiles.tiles.push_back(cjxl(dir, "t" + std::to_string(k++), pnm(tw, th, c.spp, 65535, t),
                                           c.spp == 1 ? ".pgm" : ".ppm",
                                           "-d 0 -e 1 --override_bitdepth=" + std::to_string(c.bits)));
            }
        // The zero samples only fill the builder's image argument; the coded tiles are set as the
        // image further down.
        IfdBuilder b = cfa_dng(W, H, c.bits, std::vector<std::uint16_t>(W * H));
        // Compression 52546 is JPEG XL. BitsPerSample needs one entry per sample, so the
        // three-sample case writes 14 three times.
        b.set(259, shorts({52546})).set(258, shorts(std::vector<std::uint16_t>(c.spp, static_cast<std::uint16_t>(c.bits))));
        // Three samples per pixel are no longer a colour filter mosaic, so the photometric
        // interpretation becomes LinearRaw.
        if (c.spp == 3) b.set(262, shorts({34892})).set(277, shorts({3}));
        b.set_image(tiles);
        const auto file = write_tiff({b});
        const auto r = dng::decode_as(file, false, RawFormat::Dng);
        ASSERT_TRUE(r) << r.error().message();
        // The comparison is with the unscaled ramp, so decoding must also bring the samples back
        // to the IFD's bit depth.
        EXPECT_EQ(std::get<std::vector<std::uint16_t>>(r->data), img);
        EXPECT_TRUE(dng::decode_as(file, true, RawFormat::Dng).has_value());
    }
}

TEST(JxlTiles, StreamsThatDoNotMatchTheChunk) {
    TempDir dir;
    const auto grey = cjxl(dir, "g", pnm(16, 8, 1, 4095, ramp(128, 12)), ".pgm", "-d 0");
    const auto rgb = cjxl(dir, "c", pnm(16, 8, 3, 4095, ramp(384, 12)), ".ppm", "-d 0");
    // The fields are the full tile size, the visible size, samples per pixel, bits and a float
    // flag. This shape fits the grey stream; the refusals below change the shape, the stream or
    // both.
    const jxl::TileShape tile{16, 8, 16, 8, 1, 12, false};
    EXPECT_TRUE(jxl::check(grey, tile).has_value());
    // A 256 x 256 tile whose visible part is 232 x 256 does not take a 16 x 8 stream.
    EXPECT_EQ(jxl::check(grey, {256, 256, 232, 256, 1, 12, false}).error(),
              RawError::corrupt("JPEG XL tile is 16\u00d78, expected 256\u00d7256 (or 232\u00d7256 at the image edge)"));
    EXPECT_EQ(jxl::check(grey, {16, 8, 16, 8, 1, 12, true}).error(),
              RawError::unsupported("JPEG XL with 12-bit float samples"));
    // The grey stream has one plane, yet the answer is unsupported rather than a plane mismatch: a
    // count of 2 is refused for itself.
    EXPECT_EQ(jxl::check(grey, {16, 8, 16, 8, 2, 12, false}).error(),
              RawError::unsupported("JPEG XL with 2 samples per pixel"));
    // The size agrees here, so the plane count is what gets reported.
    EXPECT_EQ(jxl::check(rgb, tile).error(),
              RawError::corrupt("JPEG XL tile has 3 colour planes, the IFD 1 samples per pixel"));
    // A float stream on an integer IFD.
    std::vector<std::uint8_t> pfm;
    // Pf is a one-channel float map, and the negative scale declares little-endian samples. The
    // loop below copies floats in the host's byte order, so the two agree on a little-endian host.
    const std::string head = "Pf\n16 8\n-1.0\n";
    pfm.assign(head.begin(), head.end());
    for (int i = 0; i < 128; ++i) {
        const float v = static_cast<float>(i) / 128.0f;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        pfm.insert(pfm.end(), b, b + 4);
    }
    const auto flt = cjxl(dir, "f", pfm, ".pfm", "-d 0");
    const auto e = jxl::check(flt, tile);
    ASSERT_FALSE(e);
    // Only the two ends of the message are compared, which leaves the wording of the sample type
    // between them open.
    EXPECT_TRUE(e.error().message().starts_with("corrupt raw data: JPEG XL tile sample type ")) << e.error().message();
    EXPECT_TRUE(e.error().message().ends_with(" does not match the IFD"));
    // A lossy stream of an sRGB-coded picture is not linear.
    const auto lossy = cjxl(dir, "l", pnm(16, 8, 3, 255, ramp(384, 8)), ".ppm", "-d 2");
    // Size, planes and depth all fit this stream, which leaves its encoding as the ground for
    // refusal.
    EXPECT_EQ(jxl::check(lossy, {16, 8, 16, 8, 3, 8, false}).error(),
              RawError::unsupported("lossy JPEG XL tile with a declared encoding that is not linear RGB"));
    EXPECT_EQ(jxl::decode(std::vector<std::uint8_t>{1, 2, 3}, tile).error().reason(), RawError::Kind::Corrupt);
}

// Checks which colour transform a stream needs. The arguments are whether it is lossy, its
// encoding, its colour planes and its intensity target in nits.
TEST(JxlTiles, OutputTransforms) {
    jxl::Encoding e;
    // A lossless stream needs no transform, even with one plane and 1000 nits, both of which are
    // refused for a lossy one below.
    EXPECT_EQ(jxl::output_for(false, e, 1, 1000.0f)->kind, jxl::Output::Kind::None);
    // 255 nits is still accepted and 256 is not, so the two calls pin the limit from both sides.
    EXPECT_EQ(jxl::output_for(true, e, 3, 255.0f)->kind, jxl::Output::Kind::Identity);
    EXPECT_EQ(jxl::output_for(true, e, 3, 256.0f).error(),
              RawError::unsupported("lossy JPEG XL tile with an intensity target above 255 nits"));
    EXPECT_EQ(jxl::output_for(true, e, 1, 255.0f).error(),
              RawError::unsupported("lossy JPEG XL tile with a single colour plane"));
    e.primaries = jxl::Encoding::Primaries::Rec2100;
    const auto m = jxl::output_for(true, e, 3, 255.0f);
    ASSERT_EQ(m->kind, jxl::Output::Kind::Matrix);
    // The matrix is stored row by row, so each row's sum is one output channel for the input (1,
    // 1, 1).
    for (int r = 0; r < 3; ++r)  // white stays white
        EXPECT_NEAR(m->matrix[r * 3] + m->matrix[r * 3 + 1] + m->matrix[r * 3 + 2], 1.0f, 1e-6f);
    e.primaries = jxl::Encoding::Primaries::Custom;
    // Custom primaries are x, y pairs in millionths: red is (0.64, 0.33). Green has y = 0, and
    // turning a chromaticity into XYZ divides by y.
    e.custom = {640000, 330000, 300000, 0, 150000, 60000};
    EXPECT_EQ(jxl::output_for(true, e, 3, 255.0f).error(), RawError::unsupported("lossy JPEG XL tile with invalid primaries"));
    // Every y is usable now, but red and green are the same point, so the three primaries span no
    // triangle and their matrix has no inverse.
    e.custom = {300000, 600000, 300000, 600000, 150000, 60000};
    EXPECT_EQ(jxl::output_for(true, e, 3, 255.0f).error(),
              RawError::unsupported("lossy JPEG XL tile with degenerate primaries"));
}
