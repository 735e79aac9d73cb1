// Alignment scores, the structure test on a real photo against shifted copies of itself, and the
// CR3 framing search on pairs made by a known framing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "camera_proxy_fixture.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/looks/alignment.h"
#include "zorva/looks/proxies.h"
#include "zorva/raster/resample.h"

namespace {

namespace cp = zorva::looks;
namespace fx = camera_proxy_fixture;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

using SceneAt = std::function<Rgb(double x, double y)>;  // in pixels of the image

RgbImage image_of(std::size_t w, std::size_t h, const SceneAt& scene) {
    RgbImage img(w, h, zorva::raster::PixelVec<Rgb>(w * h));
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            img(x, y) = scene(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
    return img;
}

RgbImage flat_image(std::size_t w, std::size_t h, float v) { return image_of(w, h, [v](double, double) { return Rgb{v, v, v}; }); }

// The textured scene in pixels of a 96 x 64 frame.
Rgb textured_px(double x, double y) { return fx::textured(x / 96.0, y / 64.0); }

TEST(CameraAlignment, ScoresAndTheCasesWithoutAnAnswer) {
    const RgbImage a = image_of(96, 64, textured_px);
    EXPECT_NEAR(cp::alignment(a, a), 1.0, 1e-12);
    EXPECT_EQ(cp::alignment(flat_image(20, 20, 0.3f), flat_image(20, 20, 0.6f)), 0.0);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(cp::alignment(flat_image(20, 20, nan), flat_image(20, 20, nan)), 0.0) << "a NaN luminance counts as the floor";
    EXPECT_EQ(cp::alignment(image_of(9, 9, textured_px), image_of(9, 9, textured_px)), -1.0) << "49 inner pixels";
    const double ten = cp::alignment(image_of(10, 10, textured_px), image_of(10, 10, textured_px));
    EXPECT_NEAR(ten, 1.0, 1e-12) << "64 inner pixels are enough";
    EXPECT_EQ(cp::alignment(a, image_of(96, 63, textured_px)), -1.0);
    EXPECT_EQ(cp::alignment(image_of(2, 40, textured_px), image_of(2, 40, textured_px)), -1.0);
    // Structure against its own negative: correlated the other way.
    const RgbImage b = image_of(96, 64, [](double x, double y) {
        const Rgb p = textured_px(x, y);
        return Rgb{1.0f / (p.r + 0.1f), 1.0f / (p.g + 0.1f), 1.0f / (p.b + 0.1f)};
    });
    EXPECT_LT(cp::alignment(a, b), -0.5);
}

// flower.png (libjxl-testdata), linear and boxed down to 96 pixels.
RgbImage flower() {
    const auto bytes = zorva_test::read_file("/usr/share/libjxl-testdata/jxl/flower/flower.png");
    if (bytes.empty()) ADD_FAILURE() << "flower.png is missing: run scripts/install-deps (libjxl-testdata)";
    auto d = zorva::codecs::decode(bytes, {});
    if (!d) {
        ADD_FAILURE() << "flower.png does not decode";
        return {};
    }
    return zorva::raster::fit(std::move(*d).to_working(), 96, 96, zorva::raster::ResampleFilter::Box);
}

// np.roll: pixel (x, y) of the result is pixel (x - dx, y - dy) of the source, wrapping.
RgbImage rolled(const RgbImage& src, int dx, int dy) {
    const auto w = static_cast<int>(src.width()), h = static_cast<int>(src.height());
    RgbImage out = src;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out(static_cast<std::size_t>(x), static_cast<std::size_t>(y)) =
                src(static_cast<std::size_t>(((x - dx) % w + w) % w), static_cast<std::size_t>(((y - dy) % h + h) % h));
    return out;
}

TEST(CameraStructure, AgreesWithinOnePixelOfShiftOnARealPhoto) {
    const RgbImage photo = flower();
    ASSERT_GE(photo.width(), 16u);
    struct Case {
        int dx, dy;
        bool agrees;
    };
    for (const Case c : {Case{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, -1, true}, {-1, 1, true}, {2, 0, false},
                         {0, -2, false}, {3, 0, false}, {0, 3, false}, {2, 2, false}, {-3, -3, false}})
        EXPECT_EQ(cp::structure_agrees(photo, rolled(photo, c.dx, c.dy)), c.agrees) << c.dx << ", " << c.dy;
    EXPECT_FALSE(cp::structure_agrees(flat_image(40, 30, 0.2f), flat_image(40, 30, 0.2f))) << "no variance: r0 is 0";
    // Unrelated pictures do not agree.
    EXPECT_FALSE(cp::structure_agrees(photo, rolled(photo, static_cast<int>(photo.width() / 2), 0)));
}

// The preview side of a pair made by a framing: each preview position shows the raw side's
// scene where the framing maps it.
RgbImage framed(std::size_t w, std::size_t h, const cp::Cr3Framing& f, const SceneAt& scene) {
    const double fw = static_cast<double>(w), fh = static_cast<double>(h);
    return image_of(w, h, [&](double x, double y) {
        const double qx = (f.offset[0] + 0.5) * fw + f.scale * (x - fw / 2), qy = (f.offset[1] + 0.5) * fh + f.scale * (y - fh / 2);
        return scene(qx, qy);
    });
}

TEST(CameraCr3Framing, FindsAKnownFraming) {
    const std::size_t w = 96, h = 64;
    const cp::Cr3Framing truth{1.03f, {0.5f / 96.0f, -0.25f / 64.0f}};
    const RgbImage raw = image_of(w, h, textured_px);
    const auto found = cp::estimate_cr3_framing(raw, framed(w, h, truth, textured_px));
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->scale, 1.03, 0.002);
    EXPECT_NEAR(found->offset[0] * 96.0, 0.5, 0.125);
    EXPECT_NEAR(found->offset[1] * 64.0, -0.25, 0.125);
    // A raw side four times as large is reduced to the same estimate size: the same framing.
    const RgbImage large = image_of(4 * w, 4 * h, [](double x, double y) { return textured_px(x / 4, y / 4); });
    const auto found_large = cp::estimate_cr3_framing(large, framed(w, h, truth, textured_px));
    ASSERT_TRUE(found_large);
    EXPECT_NEAR(found_large->scale, 1.03, 0.002);
}

TEST(CameraCr3Framing, NothingWithoutAClearGainOrEnoughEdges) {
    const RgbImage raw = image_of(96, 64, textured_px);
    EXPECT_FALSE(cp::estimate_cr3_framing(raw, raw)) << "the identity is never accepted";
    EXPECT_FALSE(cp::estimate_cr3_framing(image_of(15, 40, textured_px), image_of(15, 40, textured_px)));
    // Flat on the right quarter of the raw side: a quarter of the preview's edges land where
    // the raw has no gradient, fewer than 4 in 5 are usable and no framing has a score.
    const RgbImage part = image_of(96, 64, [](double x, double y) { return x < 72 ? textured_px(x, y) : Rgb{0.3f, 0.3f, 0.3f}; });
    EXPECT_FALSE(cp::estimate_cr3_framing(part, framed(96, 64, {1.02f, {0, 0}}, textured_px)));
}

// A grey image with bright dots: every dot inside makes its four neighbours edge features; a
// dot in the second column makes three.
RgbImage dotted(int inner_dots, bool with_edge_dot) {
    RgbImage img = flat_image(96, 96, 0.3f);
    int placed = 0;
    for (std::size_t y = 4; y < 92 && placed < inner_dots; y += 4)
        for (std::size_t x = 4; x < 92 && placed < inner_dots; x += 4, ++placed) img(x, y) = {0.5f, 0.5f, 0.5f};
    if (with_edge_dot) img(1, 50) = {0.5f, 0.5f, 0.5f};
    return img;
}

TEST(CameraCr3Framing, TooFewPreviewFeaturesGiveNothing) {
    const RgbImage raw = image_of(96, 96, [](double x, double y) { return fx::textured(x / 96, y / 96); });
    EXPECT_FALSE(cp::estimate_cr3_framing(raw, dotted(47, true))) << "191 features";
}

TEST(CameraCr3Framing, AlignedImagesAndTheirSourcelessBorder) {
    const RgbImage img = image_of(40, 30, textured_px);
    EXPECT_EQ(cp::align_cr3_framing(img, {}), img) << "the identity samples pixel centres: an exact copy";
    const RgbImage zoomed = cp::align_cr3_framing(img, {1.05f, {0, 0}});
    EXPECT_TRUE(std::isnan(zoomed(0, 0).r));
    EXPECT_TRUE(std::isnan(zoomed(39, 29).g));
    EXPECT_FALSE(std::isnan(zoomed(20, 15).b));
    EXPECT_EQ(zoomed(20, 15), img.sample_bilinear(20.0f + 0.5f * 1.05f, 15.0f + 0.5f * 1.05f));
    const RgbImage shifted = cp::align_cr3_framing(img, {1.0f, {1.0f / 40.0f, 0}});
    EXPECT_EQ(shifted(3, 7), img(4, 7));
    EXPECT_TRUE(std::isnan(shifted(39, 7).r));
}

TEST(CameraCr3Framing, TextForm) {
    const std::vector<std::pair<cp::Cr3Framing, std::string>> cases{
        {{}, "Cr3Framing {scale: 1.0, offset: [0.0, 0.0]}"},
        {{1.03f, {0.5f / 96.0f, -0.25f / 64.0f}}, "Cr3Framing {scale: 1.03, offset: [0.0052083335, -0.00390625]}"},
        {{0.9f, {-0.0f, 2.0f}}, "Cr3Framing {scale: 0.9, offset: [-0.0, 2.0]}"}};
    for (const auto& [framing, text] : cases) EXPECT_EQ(framing.text(), text);
}

// Profiling is read once per process: the line is checked in a child run with it on.
TEST(CameraCr3Framing, ProfileLineOnlyWithProfilingOn) {
    const RgbImage raw = image_of(96, 64, textured_px);
    const RgbImage preview = framed(96, 64, {1.03f, {0.5f / 96.0f, -0.25f / 64.0f}}, textured_px);
    if (std::getenv("ZORVA_FRAMING_PROFILE_CHILD") == nullptr) {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(cp::estimate_cr3_framing(raw, preview));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const auto child = zorva_test::rerun_in_child("CameraCr3Framing.ProfileLineOnlyWithProfilingOn",
                                                      {{"ZORVA_PROFILE", "1"}, {"ZORVA_FRAMING_PROFILE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    testing::internal::CaptureStderr();
    const auto found = cp::estimate_cr3_framing(raw, preview);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found);
    const std::string head = "[profile] CR3 JPEG framing " + found->text() + ", held-out edge agreement ";
    ASSERT_TRUE(err.starts_with(head)) << err;
    EXPECT_TRUE(std::regex_match(err.substr(head.size()), std::regex(R"(-?\d\.\d{4} -> \d\.\d{4}\n)"))) << err;
}

}  // namespace
