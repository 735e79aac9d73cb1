// The fit proxies of synthetic DNGs against a numpy and Pillow reference, the cases that give
// nothing, orientation by format, the binning factor, the clip marks and the lens geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "camera_proxy_fixture.h"
#include "python_ref.h"
#include "python_session.h"
#include "zorva/looks/alignment.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/raster/resample.h"

namespace {

namespace fx = camera_proxy_fixture;
namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva::raw::Rect;

// The entries of each matrix row, taken in threes, add up to 1 (1.12 - 0.08 - 0.04), so a grey
// with equal channels stays grey. The reference script gets these same values through params.json,
// so a change here reaches both sides of the comparison.
zorva::raw::color::CameraTransform camera_transform() {
    zorva::raw::color::CameraTransform t;
    t.matrix = zorva::color::Mat3{{1.12, -0.08, -0.04, -0.05, 1.09, -0.04, 0.01, -0.11, 1.10}};
    t.gains = {1.8f, 1.0f, 1.4f};
    t.baseline_exposure = 0.35;
    return t;
}

// A gtest ASSERT needs a void function, so a failed decode is reported with EXPECT and an empty
// image goes back. The calling test then carries on with that image and fails at its own checks.
zorva::raw::RawImage decoded_dng(const fx::Blob& dng) {
    auto raw = zorva::raw::decode(dng);
    EXPECT_TRUE(raw) << (raw ? "" : raw.error().message());
    return raw ? std::move(*raw) : zorva::raw::RawImage{};
}

// Bare values in the machine's byte order, with no header and no count. The reader has to know the
// element type, which the callers put in the extension (.u16, .f32, .u8), and T must be a type
// whose bytes are its whole value.
template <class T>
void write_binary(const std::filesystem::path& p, const std::vector<T>& v) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
}

// Interleaved r, g, b in the order of pixels(), the layout the Python side reads: a 96 x 64 proxy
// becomes 18432 floats.
std::vector<float> floats_of(const RgbImage& img) {
    std::vector<float> v;
    for (const Rgb& p : img.pixels()) v.insert(v.end(), {p.r, p.g, p.b});
    return v;
}

// The crop is in pixels of the width x height area. The last flag picks what the JPEG shows: the
// whole area, which then has to be cut to the crop, or the crop alone.
struct Framed {
    const char* name;
    std::size_t width, height;
    Rect crop;
    bool preview_shows_whole_area;
};

class ProxiesAgainstNumpy : public testing::TestWithParam<Framed> {};

// The samples take the full path here: written as a DNG, decoded again, turned into proxies, then
// dumped beside the original mosaic. The script works from the mosaic and the parameters, so the
// decoder lies inside what is being compared.
TEST_P(ProxiesAgainstNumpy, RawAndPreviewProxiesAndClipFlags) {
    const Framed c = GetParam();
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(c.width, c.height, c.crop);
    const double w = static_cast<double>(c.width), h = static_cast<double>(c.height);
    // The four numbers after the size are the edges of the visible part as fractions of the area.
    // For the off-centre crop they are 40 / 1600 = 0.025, 50 / 1100 = 0.045, 1576 / 1600 = 0.985
    // and 1074 / 1100 = 0.976.
    const auto jpeg = c.preview_shows_whole_area
                          ? fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir)
                          : fx::preview_jpeg(384, 256, c.crop.x / w, c.crop.y / h, (c.crop.x + c.crop.width) / w,
                                             (c.crop.y + c.crop.height) / h, dir);
    const auto dng = fx::dng_file(sensor, jpeg);
    const auto raw = decoded_dng(dng);
    // 96 is the longer side of the proxies, nullopt means no lens geometry, and a minimum scale of
    // 0.0 turns off the test of the stored preview's size.
    const auto proxies = cp::proxies(raw, dng, camera_transform(), 96, std::nullopt, 0.0);
    ASSERT_TRUE(proxies);
    // The two proxies are compared pixel by pixel and the clip flags belong to the raw proxy's
    // pixels, one each. Different sizes would make the dumped files meaningless to the script, so
    // these checks stop the test.
    ASSERT_EQ(proxies->raw_proxy.width(), proxies->preview_proxy.width());
    ASSERT_EQ(proxies->raw_proxy.height(), proxies->preview_proxy.height());
    ASSERT_EQ(proxies->clipped.size(), proxies->raw_proxy.pixels().size());

    const auto t = camera_transform();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it. Doubled braces are literal braces to fmt. The factor comes from the
    // crop's longer side, not the area's: 1536 gives 4 for all three cases.
    std::ofstream(dir / "params.json") << fmt::format(
        R"({{"width": {}, "height": {}, "crop": [{}, {}, {}, {}], "factor": {}, "size": 96, "baseline": {},
            "gains": [{}, {}, {}], "matrix": [{}]}})",
        c.width, c.height, c.crop.x, c.crop.y, c.crop.width, c.crop.height,
        lk::binning_factor(std::max(c.crop.width, c.crop.height)), t.baseline_exposure, t.gains[0], t.gains[1],
        t.gains[2], fmt::join(t.matrix.m, ", "));
    write_binary(dir / "mosaic.u16", sensor.samples);
    write_binary(dir / "raw.f32", floats_of(proxies->raw_proxy));
    write_binary(dir / "preview.f32", floats_of(proxies->preview_proxy));
    write_binary(dir / "clipped.u8", proxies->clipped);
    std::string out;
    // Two separate checks: the script must run to its end, and it must print exactly "ok". On a
    // mismatch the EXPECT below shows what it printed instead.
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/camera_proxies_ref.py",
                                                "'" + dir.path().string() + "'", out));
    EXPECT_EQ(out, "ok\n") << c.name;
}

// The wide crop is the case that cuts the preview: rows 80 to 944 of 1024 become rows 20 to 236 of
// the 256 in the JPEG, leaving 384 x 216. The names become parts of the test names, so they must
// be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Crops, ProxiesAgainstNumpy,
    testing::Values(Framed{"CropIsTheActiveArea", 1536, 1024, {0, 0, 1536, 1024}, false},
                    Framed{"WideCropOfAThreeTwoArea", 1536, 1024, {0, 80, 1536, 864}, true},
                    Framed{"OffCentreCrop", 1600, 1100, {40, 50, 1536, 1024}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases sit on both sides of each step. 768 / 384 is exactly 2, while 769 needs a little more
// than 2 and so goes to the next even number, 4. 7296 / 384 is 19, which is odd and becomes 20.
// Even a side of 1 gets the smallest factor, 2.
TEST(CameraProxies, BinningFactorIsEvenAndBringsTheLongerSideTo384) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases{{100, 2}, {384, 2},  {768, 2},   {769, 4},
                                                                 {1152, 4}, {1536, 4}, {6000, 16}, {7296, 20},
                                                                 {7680, 20}, {1, 2}};
    for (const auto& [longer, factor] : cases) {
        EXPECT_EQ(lk::binning_factor(longer), factor) << longer;
        EXPECT_LE(longer / factor, 384u) << longer;
    }
}

// A plain scene for the cases where only sizes and refusals matter: cheap to sample.
Rgb plain_scene(double u, double v) { return {static_cast<float>(0.1 + 0.5 * u), static_cast<float>(0.2 + 0.3 * v), 0.25f}; }

// One call of cp::proxies and the size it should give. The preview here shows the whole area in
// every case, so a crop of another shape tests the cutting as well.
struct Outcome {
    const char* name;
    std::size_t width, height;
    Rect crop;
    std::size_t preview_w, preview_h;
    double minimum_scale;
    std::size_t want_w, want_h;  // 0: nothing
};

class ProxyOutcomes : public testing::TestWithParam<Outcome> {};

TEST_P(ProxyOutcomes, SizesAndRefusals) {
    const Outcome c = GetParam();
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(c.width, c.height, c.crop, plain_scene);
    const auto jpeg = fx::preview_jpeg(c.preview_w, c.preview_h, 0, 0, 1, 1, dir, 60, plain_scene);
    // The raw's own DNG would be as large as the raw: a small one carries the preview.
    const auto file = fx::dng_file(fx::sensor(64, 64, {0, 0, 64, 64}, plain_scene), jpeg);
    // The pixels and the crop come from the first argument and only the preview from the file. The
    // 64 x 64 raw inside the file has no say in the result, or the expected 96 x 64 would come out
    // square.
    const auto proxies = cp::proxies(fx::raw_of(sensor), file, camera_transform(), 96, std::nullopt, c.minimum_scale);
    // A refusal has no sizes to look at, so those cases end here, before the proxies are
    // dereferenced.
    if (c.want_w == 0) {
        EXPECT_FALSE(proxies) << c.name;
        return;
    }
    ASSERT_TRUE(proxies) << c.name;
    EXPECT_EQ(proxies->raw_proxy.width(), c.want_w) << c.name;
    EXPECT_EQ(proxies->raw_proxy.height(), c.want_h) << c.name;
    EXPECT_EQ(proxies->preview_proxy.width(), c.want_w) << c.name;
    EXPECT_EQ(proxies->preview_proxy.height(), c.want_h) << c.name;
}

// Most limits come as a pair, one case just inside and one just outside, so a shifted threshold
// fails one of them. In the last case the 1024-pixel square covers 1024 / 1536 of the preview's
// width, which cuts 384 x 256 to 256 x 256 and gives square proxies.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyOutcomes,
    testing::Values(
        // 6000 x 4000: factor 16, binned 375 x 250.
        Outcome{"FullSizeCrop", 6000, 4000, {0, 0, 6000, 4000}, 600, 400, 0.0, 96, 64},
        // Minimum scale 0.9 of a 6000-pixel crop: a preview stored 5400 wide passes, 5399 not.
        Outcome{"StoredPreviewJustLargeEnough", 6000, 4000, {0, 0, 6000, 4000}, 5400, 3600, 0.9, 96, 64},
        Outcome{"StoredPreviewOnePixelShort", 6000, 4000, {0, 0, 6000, 4000}, 5399, 3599, 0.9, 0, 0},
        // A 400-pixel crop at scale 0.9 needs 360, but never less than 384.
        Outcome{"FloorOf384Holds", 400, 266, {0, 0, 400, 266}, 384, 255, 0.9, 96, 64},
        Outcome{"FloorOf384Refuses", 400, 266, {0, 0, 400, 266}, 383, 255, 0.9, 0, 0},
        Outcome{"ScaleTestOff", 400, 266, {0, 0, 400, 266}, 120, 80, 0.0, 96, 64},
        // Aspect 1.867 % off the crop's: used as it is; 2.133 % off the crop's and the area's:
        // nothing (previews within the decode hint, decoded at their own size).
        Outcome{"AspectWithinTolerance", 1536, 1024, {0, 0, 1536, 1024}, 382, 250, 0.0, 96, 64},
        Outcome{"AspectBeyondTolerance", 1536, 1024, {0, 0, 1536, 1024}, 383, 250, 0.0, 0, 0},
        // A whole-area preview whose cut to a 40 x 40 crop would be 10 pixels wide.
        Outcome{"CutTooSmall", 1536, 1024, {600, 400, 40, 40}, 384, 256, 0.0, 0, 0},
        Outcome{"CutToTheCrop", 1536, 1024, {0, 0, 1024, 1024}, 384, 256, 0.0, 96, 96}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraProxies, NothingWithoutAPreviewOrAUsableRendering) {
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512}, plain_scene);
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    // Written without with a preview step, so the file holds the raw alone and there is nothing to
    // pair it with.
    const auto bare = zorva::raw::dngwrite::write_dng(fx::raw_of(sensor), options);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(cp::proxies(fx::raw_of(sensor), *bare, camera_transform(), 96, std::nullopt, 0.0));

    const auto file = fx::dng_file(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 60, plain_scene));
    // The control: this raw and this file do give proxies. The two refusals below each change one
    // thing in a fresh copy of the raw, so that change must be the cause.
    ASSERT_TRUE(cp::proxies(fx::raw_of(sensor), file, camera_transform(), 96, std::nullopt, 0.0));
    auto unbinnable = fx::raw_of(sensor);
    // One default-made entry in the third opcode list is enough: the raw can then not be developed
    // by binning, and no raw proxy can be made.
    unbinnable.opcodes3.push_back({});
    EXPECT_FALSE(cp::proxies(unbinnable, file, camera_transform(), 96, std::nullopt, 0.0));
    auto empty_crop = fx::raw_of(sensor);
    // The crop starts at x = 768, one past the last column of a 768-pixel area, so its 10 columns
    // all lie outside.
    empty_crop.default_crop = {768, 0, 10, 512};  // clipped to nothing
    EXPECT_FALSE(cp::proxies(empty_crop, file, camera_transform(), 96, std::nullopt, 0.0));
}

TEST(CameraProxies, OnlyCr3ProxiesAreTurnedToTheDisplayOrientation) {
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(1536, 1024, {0, 0, 1536, 1024}, plain_scene);
    const auto file = fx::dng_file(fx::sensor(64, 64, {0, 0, 64, 64}, plain_scene),
                                   fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 60, plain_scene));
    using zorva::base::Orientation;
    using zorva::raw::RawFormat;
    // A first coefficient of 1.2 reads each pixel from 1.2 times its distance to the centre. Near
    // the borders that lies outside the image, so applying it would leave pixels without a source.
    const lk::LensGeometry zoom{{1.2, 0, 0, 0, 0, 0}, 0.5, 0.5};
    for (const RawFormat format : {RawFormat::Dng, RawFormat::Cr2, RawFormat::Nef, RawFormat::Cr3})
        for (const Orientation o : {Orientation::Normal, Orientation::Rotate90, Orientation::Rotate180})
            for (const bool lens : {false, true}) {
                const auto p = cp::proxies(fx::raw_of(sensor, format, o), file, camera_transform(), 96,
                                           lens ? std::optional(zoom) : std::nullopt, 0.0);
                ASSERT_TRUE(p);
                // A half turn keeps 96 x 64, so among these orientations only the quarter turn
                // swaps the sides, and only for Cr3. The other formats must give 96 x 64 whatever
                // their orientation says.
                const bool turned = format == RawFormat::Cr3 && o == Orientation::Rotate90;
                EXPECT_EQ(p->raw_proxy.width(), turned ? 64u : 96u);
                EXPECT_EQ(p->preview_proxy.height(), turned ? 96u : 64u);
                if (format == RawFormat::Cr3)  // the lens geometry has no effect: nothing left without a source
                    for (const Rgb& px : p->raw_proxy.pixels()) ASSERT_TRUE(std::isfinite(px.r));
            }
}

// The level is 0.99 and counts as clipped itself, while 0.9899 does not. One channel at the level
// is enough, and a NaN channel neither marks a pixel nor hides another: {nan, 1, nan} is marked,
// {nan, 0.5, 0.5} is not. The mark fills all three channels, so a mask can be remapped and resized
// like a picture.
TEST(CameraProxies, ClipMarksAtTheClipLevel) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<Rgb, float>> cases{
        {{0.99f, 0.0f, 0.0f}, 1.0f}, {{0.0f, 0.0f, 0.99f}, 1.0f}, {{0.9899f, 0.9899f, 0.9899f}, 0.0f},
        {{nan, 0.5f, 0.5f}, 0.0f},   {{nan, 1.0f, nan}, 1.0f},     {{1.7f, 0.2f, 0.1f}, 1.0f},
        {{-1.0f, 0.0f, 0.0f}, 0.0f}};
    RgbImage img(cases.size(), 1, zorva::raster::PixelVec<Rgb>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) img(i, 0) = cases[i].first;
    const RgbImage mask = lk::clip_mask(img);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(mask(i, 0), (Rgb{cases[i].second, cases[i].second, cases[i].second})) << i;
}

// A binned image of the sensor at the factor its crop asks for.
RgbImage binned_at(const zorva::raw::RawImage& raw, std::size_t factor) {
    auto b = raw.develop_binned(factor, 0.99f);
    // The result is wrapped twice, a call that can fail around a value that can be absent, so both
    // layers are tested before the double dereference. Otherwise the caller gets an empty image
    // and a recorded failure.
    EXPECT_TRUE(b && *b);
    return b && *b ? std::move(**b) : RgbImage{};
}

TEST(CameraProxies, LensGeometryOfOneIsTheBinnedImageAndOthersAreRefused) {
    const auto raw = fx::raw_of(fx::sensor(400, 300, {10, 20, 360, 260}));
    const RgbImage b = binned_at(raw, 4);
    // With 1 as the only coefficient each pixel is read from its own place wherever the centre
    // lies, hence the odd 0.37 and 0.61. The comparison is exact, so no interpolation error may
    // creep in.
    const auto same = lk::into_lens_geometry(b, raw, 4, {{1, 0, 0, 0, 0, 0}, 0.37, 0.61});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, b);
    // The factor and the image must belong together. At 4 the 360 x 260 crop gives 90 x 65 pixels;
    // a factor of 2 would call for 180 x 130, 0 is no factor, and the image cut to 89 columns is
    // one short.
    EXPECT_FALSE(lk::into_lens_geometry(b, raw, 2, {{1, 0, 0, 0, 0, 0}, 0.5, 0.5}));
    EXPECT_FALSE(lk::into_lens_geometry(b, raw, 0, {{1, 0, 0, 0, 0, 0}, 0.5, 0.5}));
    EXPECT_FALSE(lk::into_lens_geometry(b.crop(0, 0, 89, 65), raw, 4, {{1, 0, 0, 0, 0, 0}, 0.5, 0.5}));
    // A crop narrower than one block: the binning covers the whole active area.
    auto narrow = raw;
    // 3 columns hold no whole block of 4, so the image to accept here is the 100 x 75 one of the
    // 400 x 300 area, not one sized by the crop.
    narrow.default_crop = {0, 0, 3, 300};
    EXPECT_TRUE(lk::into_lens_geometry(binned_at(narrow, 4), narrow, 4, {{1, 0, 0, 0, 0, 0}, 0.5, 0.5}));
}

TEST(CameraProxies, LensGeometryAgainstANumpyRemap) {
    const auto raw = fx::raw_of(fx::sensor(400, 300, {10, 20, 360, 260}));
    const RgbImage b = binned_at(raw, 4);
    // The centre is off the middle by different amounts in x and y, so swapped axes show up as a
    // difference.
    const lk::LensGeometry lens{{1.03, -0.02, 0.05, -0.01, 0, 0}, 0.46, 0.55};
    const auto out = lk::into_lens_geometry(b, raw, 4, lens);
    ASSERT_TRUE(out);
    const zorva_test::TempDir dir;
    write_binary(dir / "in.f32", floats_of(b));
    write_binary(dir / "out.f32", floats_of(*out));
    // The centre is a fraction of the active area while the image starts at the crop, so the
    // script needs the area's size and the crop's origin as well. Only the first four coefficients
    // are passed on: the last two must stay 0 here.
    std::ofstream(dir / "params.json") << fmt::format(
        R"({{"aw": 400, "ah": 300, "origin": [10, 20], "factor": 4, "w": {}, "h": {}, "k": [{}], "centre": [{}, {}]}})",
        b.width(), b.height(), fmt::join(std::vector<double>(lens.coefficients.begin(), lens.coefficients.begin() + 4), ", "),
        lens.cx, lens.cy);
    std::string text;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/lens_remap_ref.py",
                                       "'" + dir.path().string() + "'", text));
    EXPECT_EQ(text, "ok\n");
}

// The raw side seen through a lens that magnifies it by 4 %; the geometry's 0.96 undoes that.
Rgb magnified(double u, double v) { return fx::textured(0.5 + (u - 0.5) / 0.96, 0.5 + (v - 0.5) / 0.96); }

TEST(CameraProxies, TheLensCorrectedPairIsTakenWhenItAlignsBetter) {
    const zorva_test::TempDir dir;
    // The optical centre (0.5, 0.5) is the middle of the active area, (aw - 1) / 2.
    const auto sensor = fx::sensor(1536, 1024, {0, 0, 1536, 1024}, magnified);
    const auto file = fx::dng_file(fx::sensor(64, 64, {0, 0, 64, 64}, plain_scene), fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir));
    const auto raw = fx::raw_of(sensor);
    const auto plain_pair = cp::proxies(raw, file, camera_transform(), 96, std::nullopt, 0.0);
    // At u = 0.9 the offset from the centre is 0.4. The geometry reads the raw at offset 0.384,
    // where magnified() sampled the scene at 0.384 / 0.96 = 0.4, so the scene is back in its
    // place.
    const auto corrected = cp::proxies(raw, file, camera_transform(), 96, lk::LensGeometry{{0.96, 0, 0, 0, 0, 0}, 0.5, 0.5}, 0.0);
    ASSERT_TRUE(plain_pair && corrected);
    EXPECT_NE(corrected->raw_proxy, plain_pair->raw_proxy);
    // The geometry acts on the raw side only. With the same preview in both pairs, the two
    // alignment figures below differ through the raw proxy alone.
    EXPECT_EQ(corrected->preview_proxy, plain_pair->preview_proxy);
    EXPECT_GT(lk::alignment(corrected->raw_proxy, corrected->preview_proxy),
              lk::alignment(plain_pair->raw_proxy, plain_pair->preview_proxy) + 0.1);
    // The clip marks follow the corrected geometry: the patch moves outwards with it.
    EXPECT_NE(corrected->clipped, plain_pair->clipped);
    // Without this, marks that had all vanished would also count as different from the plain
    // pair's.
    EXPECT_GT(std::count(corrected->clipped.begin(), corrected->clipped.end(), 1), 0);
    // A geometry that makes nothing better keeps the plain_scene pair.
    const auto worse = cp::proxies(raw, file, camera_transform(), 96, lk::LensGeometry{{1.1, 0, 0, 0, 0, 0}, 0.5, 0.5}, 0.0);
    // A geometry that loses is no failure: proxies still come back, and pixels and clip marks must
    // both be those of the uncorrected pair, never a mix.
    ASSERT_TRUE(worse);
    EXPECT_EQ(worse->raw_proxy, plain_pair->raw_proxy);
    EXPECT_EQ(worse->clipped, plain_pair->clipped);
}

TEST(CameraProxies, ClipMarksWithoutASourceAreNaNAndNeverFlagged) {
    // Every sample is above the clip level, so the mask is 1 throughout and any other value after
    // the remap comes from the geometry.
    const auto raw = fx::raw_of(fx::sensor(400, 300, {0, 0, 400, 300}, [](double, double) { return Rgb{1.2f, 1.2f, 1.2f}; }));
    const RgbImage mask = lk::clip_mask(binned_at(raw, 2));
    const auto moved = lk::into_lens_geometry(mask, raw, 2, {{1.1, 0, 0, 0, 0, 0}, 0.5, 0.5});
    ASSERT_TRUE(moved);
    // At 1.1 the corner is read from about 20 sensor pixels outside the area, so it has no source.
    // Pixel (100, 75) of the 200 x 150 mask lies next to the centre and hardly moves.
    EXPECT_TRUE(std::isnan((*moved)(0, 0).r));
    EXPECT_EQ((*moved)(100, 75), (Rgb{1, 1, 1}));
    // A box that mixes in a pixel without a source is NaN, and NaN is no flag.
    const RgbImage small = zorva::raster::resize(*moved, 20, 15, zorva::raster::ResampleFilter::Box);
    EXPECT_TRUE(std::isnan(small(0, 0).r));
    EXPECT_FALSE(small(0, 0).r > 0.0f);
}

}  // namespace
