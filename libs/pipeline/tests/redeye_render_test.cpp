// Red eye through the render: the pupil drawn on the stored source is corrected where the
// output shows it, turned, cropped or zoomed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "linear_stage.h"

namespace {

using namespace zorva::pipeline;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::RedEye;
using zorva::geom::Orientation;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

constexpr Rgb PUPIL_RED{0.45f, 0.04f, 0.03f};

// Stored 1200 × 800: soft waves, with a red pupil of radius 10 at stored (300.5, 200.5).
std::shared_ptr<const RgbImage> stored_photo() {
    static const auto image = std::make_shared<const RgbImage>(RgbImage::from_fn(1200, 800, [](std::size_t x, std::size_t y) {
        const double X = static_cast<double>(x) + 0.5, Y = static_cast<double>(y) + 0.5;
        if (std::hypot(X - 300.5, Y - 200.5) <= 10) return PUPIL_RED;
        // The ground stays between 0.2 and 0.4 with green at 0.9 of red, a redness of 0.1. That is
        // too weak to be corrected, so only the pupil can change.
        const auto v = static_cast<float>(0.3 + 0.1 * std::sin(X * 0.05) * std::cos(Y * 0.04));
        return Rgb{v, v * 0.9f, v * 0.8f};
    }));
    return image;
}

// The centre is a fraction of the oriented photo's width and height, the semi-axes a fraction of
// its longer side: 0.025 × 1200 is 30 pixels, which holds the pupil of radius 10 with room around
// it.
RedEye outline_at(double x, double y) {
    RedEye e;
    e.center = {x, y};
    e.rx = e.ry = 0.025;
    e.pupil_size = 50;
    e.darken = 50;
    return e;
}

// The linear picture after the red-eye step of a render (the requested window of it).
RgbImage linear_of(const DevelopSettings& d, std::uint64_t w, std::uint64_t h, std::optional<PixelWindow> window = {}) {
    RenderRequest req;
    req.width = w;
    req.height = h;
    req.window = window;
    return zorva_test::linear_stage(stored_photo(), d, req).linear;
}

bool red(const Rgb& c) { return c.r > 0.3f && c.g < 0.1f; }
bool corrected(const Rgb& c) { return c.r < 0.05f && std::abs(c.r - c.g) < 0.01f; }

TEST(RedEyeRender, ThePupilIsCorrectedWhereTheOutputShowsIt) {
    struct Case {
        const char* name;
        Orientation orientation;
        zorva::geom::Rect crop;
        RedEye eye;                // where the oriented photo shows the pupil
        std::uint64_t w, h;        // the render
        double out_x, out_y;       // where the render shows the pupil's centre
    };
    // The outline is given on the oriented photo before the crop, so "cropped" keeps 0.25, 0.25.
    // Its crop starts at stored pixel (150, 100) and is shown at scale 1, which puts the centre at
    // 300.5 − 150 = 150.5 and 200.5 − 100 = 100.5.
    const Case cases[] = {
        {"as stored", Orientation::Normal, {0, 0, 1, 1}, outline_at(0.25, 0.25), 1200, 800, 300.5, 200.5},
        {"half size", Orientation::Normal, {0, 0, 1, 1}, outline_at(0.25, 0.25), 600, 400, 150.25, 100.25},
        // Turned a quarter clockwise, 800 × 1200: the stored upper left shows upper right.
        {"turned", Orientation::Rotate90, {0, 0, 1, 1}, outline_at(1 - 200.5 / 800, 300.5 / 1200), 800, 1200,
         800 - 200.5, 300.5},
        {"mirrored", Orientation::FlipH, {0, 0, 1, 1}, outline_at(1 - 300.5 / 1200, 200.5 / 800), 1200, 800,
         1200 - 300.5, 200.5},
        {"cropped", Orientation::Normal, {0.125, 0.125, 0.625, 0.625}, outline_at(0.25, 0.25), 600, 400, 150.5, 100.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSettings plain;
        plain.orientation = c.orientation;
        plain.crop.geometry.rect = c.crop;
        // A copy that differs in the red-eye list alone, so a difference between the two renders
        // comes from the correction.
        DevelopSettings with = plain;
        with.red_eye() = {c.eye};
        const RgbImage before = linear_of(plain, c.w, c.h), after = linear_of(with, c.w, c.h);
        ASSERT_EQ(after.width(), c.w);
        ASSERT_EQ(after.height(), c.h);
        const auto x = static_cast<std::size_t>(c.out_x), y = static_cast<std::size_t>(c.out_y);
        EXPECT_TRUE(red(before(x, y)));
        EXPECT_TRUE(corrected(after(x, y))) << after(x, y).r << " " << after(x, y).g;
        // Two pupil radii away nothing changed.
        const double two = 20.0 * static_cast<double>(c.w) / (c.orientation == Orientation::Rotate90 ? 800.0 : 1200.0) /
                           (c.crop.x1 - c.crop.x0);
        // The 20 stored pixels are scaled as the render is: 10 in "half size", 20 in "cropped".
        // The correction ends at 1.35 radii, so the bytes there must be equal, not merely close.
        const auto far = static_cast<std::size_t>(c.out_x + two);
        EXPECT_EQ(std::memcmp(&after(far, y), &before(far, y), sizeof(Rgb)), 0);
    }
}

TEST(RedEyeRender, AZoomedRenderCorrectsAsTheWholeRenderDoes) {
    DevelopSettings d;
    d.red_eye() = {outline_at(0.25, 0.25)};
    // The first window holds the whole pupil. The second starts at x = 295 and cuts through the
    // disc, which begins at 290.5, so a pupil measured from the window's pixels alone would get
    // another centre and radius.
    for (const PixelWindow window : {PixelWindow{270, 170, 60, 60}, PixelWindow{295, 150, 40, 100}}) {
        SCOPED_TRACE(window.x);
        const RgbImage whole = linear_of(d, 1200, 800).crop(window.x, window.y, window.width, window.height);
        const RgbImage zoomed = linear_of(d, 1200, 800, window);
        ASSERT_EQ(zoomed.width(), window.width);
        float worst = 0;
        std::size_t fixed = 0;
        for (std::size_t i = 0; i < whole.pixel_count(); ++i) {
            const Rgb a = whole.pixels()[i], b = zoomed.pixels()[i];
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            fixed += corrected(b);
        }
        EXPECT_LE(worst, 1e-5f);
        // The disc covers about 314 pixels, and about 260 of them lie in the second window.
        // Without this count two renders that both left the eye red would pass.
        EXPECT_GT(fixed, 100u) << "the window holds the corrected pupil";
    }
}

}  // namespace
