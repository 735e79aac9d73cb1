/*
 * Checks the layer that takes a source image and settings, analyses the picture and hands back
 * settings holding the solved transform. The first two tests look at the geometry of the result,
 * on a turned wall and on converging verticals. The others watch the source_analyses counter and
 * pointer equality to show when an analysis is reused, skipped or evicted. The counter runs on
 * between tests, so they compare it with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "pictures.h"
#include "upright_residual.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/upright/solve.h"
#include "zorva/pipeline/upright/source.h"

using namespace zorva::pipeline::upright;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Point;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

using zorva_test::residual_deg;

// Repeats the plane's value in all three channels, since resolve takes an RGB source while the
// drawing helpers return a single plane.
RgbImage grey_rgb(const zorva::raster::Plane& p) {
    return p.map([](float v) { return Rgb{v, v, v}; });
}

// Default settings apart from the mode. No transform is stored, so resolve has to solve the
// picture.
std::shared_ptr<const DevelopSettings> with_mode(Upright mode) {
    auto s = std::make_shared<DevelopSettings>();
    s->geometry().upright = mode;
    return s;
}

}  // namespace

TEST(UprightSource, ResolveStraightensATurnedPicture) {
    const RgbImage src = grey_rgb(zorva_test::turned_wall(1200, 900, 4, true));
    for (const Upright mode : {Upright::Auto, Upright::Level, Upright::Vertical, Upright::Full}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto resolved = resolve(src, std::nullopt, with_mode(mode));
        // The assert must come before the dereferences below; it stops the test if nothing was
        // solved.
        ASSERT_TRUE(resolved->geometry().upright_transform);
        EXPECT_LT(residual_deg(*resolved->geometry().upright_transform, 4, 0), 0.1);
        EXPECT_LT(residual_deg(*resolved->geometry().upright_transform, 94, 90), 0.1);
    }
    // Default settings are enough here: the level angle comes from the picture and is the
    // correction, −4 for a wall turned by +4.
    const auto level = level_degrees(src, std::nullopt, DevelopSettings{});
    ASSERT_TRUE(level);
    EXPECT_NEAR(*level, -4, 0.1);
}

TEST(UprightSource, ResolveStraightensConvergingVerticals) {
    // A facade seen by a camera tilted by 10°, drawn and warped by OpenCV.
    const auto drawn = zorva_test::draw_with_python("facade.py", "10 0 0");
    ASSERT_FALSE(drawn.plane.empty());
    const RgbImage src = grey_rgb(drawn.plane);
    const auto resolved = resolve(src, std::nullopt, with_mode(Upright::Vertical));
    ASSERT_TRUE(resolved->geometry().upright_transform);
    const Homography& h = *resolved->geometry().upright_transform;
    // Upright facade lines as the tilted camera saw them (K·Rx(10°)·K⁻¹, focal length 1.5)
    // come out upright again.
    const double c = std::cos(10 * DEG), s = std::sin(10 * DEG);
    // K = diag(1.5, 1.5, 1) multiplies the y row of the rotation by 1.5 and divides its y column
    // by 1.5, so just the two off-diagonal sines change.
    const Homography camera{{1, 0, 0, 0, c, -s * 1.5, 0, s / 1.5, c}};
    const auto seen = [&](double x, double y) {
        const Point p = camera.apply(x, y);
        // Camera first, then the correction. The two need not cancel out: the solved homography
        // may also move and scale, so the checks look at line directions and not at positions.
        return h.apply(p.x, p.y);
    };
    for (const double x : {-0.8, 0.0, 0.7}) {
        const Point top = seen(x, -0.6), bottom = seen(x, 0.6);
        // The horizontal offset is the first argument of atan2, so this is the lean away from the
        // vertical, 0 for an upright line. The check below swaps the roles for level lines.
        EXPECT_LT(std::abs(std::atan2(top.x - bottom.x, bottom.y - top.y)) / DEG, 0.1);
        const Point left = seen(-0.6, x * 0.8), right = seen(0.6, x * 0.8);
        EXPECT_LT(std::abs(std::atan2(right.y - left.y, right.x - left.x)) / DEG, 0.1);
    }
}

TEST(UprightSource, OneAnalysisServesRendersThatDifferInCropOrGeometry) {
    const RgbImage src = grey_rgb(zorva_test::turned_wall(500, 400, 3, true));
    const std::uint64_t before = source_analyses();
    auto a = std::make_shared<DevelopSettings>();
    a->geometry().upright = Upright::Auto;
    auto b = std::make_shared<DevelopSettings>(*a);
    // The crop, the flip, the manual vertical slider and the guides all differ from a, yet none of
    // them may cause a second analysis.
    b->crop.geometry = {{0.1, 0.1, 0.8, 0.9}, 5};
    b->crop.flip_h = true;
    b->geometry().vertical = 30;
    b->geometry().guides = {{{0.1, 0.1}, {0.2, 0.9}}};
    const auto ra = resolve(src, std::nullopt, a);
    const auto rb = resolve(src, std::nullopt, b);
    // Two resolves add one analysis: the second finds the result of the first.
    EXPECT_EQ(source_analyses(), before + 1);
    EXPECT_EQ(ra->geometry().upright_transform, rb->geometry().upright_transform);
    EXPECT_EQ(analyze_source(src, std::nullopt, *b), analyze_source(src, std::nullopt, *a));
    EXPECT_EQ(source_analyses(), before + 1);
    // The optics and the orientation are part of the key.
    auto c = std::make_shared<DevelopSettings>(*a);
    // Distortion changes where lines fall in the picture, so an analysis made without it cannot be
    // reused.
    c->optics().distortion = 20;
    resolve(src, std::nullopt, c);
    EXPECT_EQ(source_analyses(), before + 2);
}

TEST(UprightSource, ResolveLeavesSettingsAloneWhenNothingIsToBeSolved) {
    const RgbImage src = grey_rgb(zorva_test::turned_wall(300, 200, 2, false));
    const std::uint64_t before = source_analyses();
    for (const Upright mode : {Upright::Off, Upright::Guided}) {
        const auto s = with_mode(mode);
        // Compares shared pointers: the very same settings object must come back, not an equal
        // copy.
        EXPECT_EQ(resolve(src, std::nullopt, s), s);
        EXPECT_EQ(auto_transform(src, std::nullopt, *s, mode), Homography{});
    }
    auto stored = std::make_shared<DevelopSettings>();
    stored->geometry().upright = Upright::Auto;
    // A transform that is already stored must be kept, even though the mode is automatic.
    stored->geometry().upright_transform = Homography{{1, 0, 0.2, 0, 1, 0, 0, 0, 1}};
    EXPECT_EQ(resolve(src, std::nullopt, stored), stored);
    auto disabled = std::make_shared<DevelopSettings>();
    disabled->geometry().upright = Upright::Full;
    // With the geometry section disabled the mode has no effect, so Full must not trigger an
    // analysis either.
    disabled->disabled_sections() = {"geometry"};
    EXPECT_EQ(resolve(src, std::nullopt, disabled), disabled);
    EXPECT_EQ(source_analyses(), before);
}

TEST(UprightSource, TheNinthSourceEvictsTheFirst) {
    // The height 48 + i makes the nine pictures distinct. Equal ones are drawn afresh for each
    // call, so a hit depends on the content and not on the image object.
    const auto source = [](int i) { return grey_rgb(zorva_test::turned_wall(64, 48 + i, 1, false)); };
    for (int i = 0; i < 9; ++i) analyze_source(source(i), std::nullopt, DevelopSettings{});
    const std::uint64_t before = source_analyses();
    analyze_source(source(8), std::nullopt, DevelopSettings{});
    // Nine sources went in and the second is still held, so eight fit. These hits are checked
    // before source 0, whose new analysis would push out another entry.
    analyze_source(source(1), std::nullopt, DevelopSettings{});
    EXPECT_EQ(source_analyses(), before);
    analyze_source(source(0), std::nullopt, DevelopSettings{});
    EXPECT_EQ(source_analyses(), before + 1);
}
