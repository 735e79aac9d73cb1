#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "special_values.h"
#include "zorva/geom/crop.h"

using zorva::geom::Affine;
using zorva::geom::Point;
using zorva::geom::Rect;
using zorva::geom::crop::crop_fit_angle;
using zorva::geom::crop::CropGeometry;

namespace {

constexpr double W = 4000;
constexpr double H = 3000;

void expect_rect_near(const Rect& got, const Rect& want, double tol) {
    EXPECT_NEAR(got.x0, want.x0, tol);
    EXPECT_NEAR(got.y0, want.y0, tol);
    EXPECT_NEAR(got.x1, want.x1, tol);
    EXPECT_NEAR(got.y1, want.y1, tol);
}

// Crops of every sort: inside, overhanging, huge, tiny, zero-sized, reversed, and with a
// NaN corner; angles within the straighten range, often exactly 0.
CropGeometry random_crop(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> pos(-0.3, 1.3), unit(0, 1), angle(-45, 45);
    CropGeometry c{{pos(rng), pos(rng), pos(rng), pos(rng)}, unit(rng) < 0.3 ? 0.0 : angle(rng)};
    const double kind = unit(rng);
    if (kind < 0.6) {
        c.rect = {std::min(c.rect.x0, c.rect.x1), std::min(c.rect.y0, c.rect.y1), std::max(c.rect.x0, c.rect.x1),
                  std::max(c.rect.y0, c.rect.y1)};
    } else if (kind < 0.7) {
        c.rect.x1 = c.rect.x0;
    } else if (kind < 0.75) {
        c.rect.y0 = NaN;
    } else if (kind < 0.85) {
        c.rect = {c.rect.x0, c.rect.y0, c.rect.x0 + 1e-4 * unit(rng), c.rect.y0 + 1e-4 * unit(rng)};
    }
    return c;
}

}  // namespace

TEST(CropGeometry, IsWithinImage) {
    const struct {
        Rect rect;
        double angle;
        bool inside;
    } cases[] = {
        {{0, 0, 1, 1}, 0, true},
        {{0, 0, 1, 1}, 1, false},
        {{-1e-7, 0, 1, 1}, 0, true},   // within the millionth
        {{-1e-5, 0, 1, 1}, 0, false},
        {{0, 0, 1.0000009, 1}, 0, true},
        {{0.2, 0.2, 0.8, 0.8}, 20, true},
        {{NaN, 0.2, 0.8, 0.8}, 0, false},
        {{0.2, 0.2, 0.8, 0.8}, NaN, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ((CropGeometry{c.rect, c.angle}.is_within_image(W, H)), c.inside)
            << zorva::geom::crop::debug_text({c.rect, c.angle});
}

TEST(CropGeometry, FitAngle) {
    const struct {
        std::optional<double> aspect;
        double angle;
        Rect want;
        double tol;
    } cases[] = {
        {std::nullopt, 0, {0, 0, 1, 1}, 1e-15},
        {1.0, 0, {0.125, 0, 0.875, 1}, 1e-15},
        {std::nullopt, 10, {0.08893, 0.08893, 0.91107, 0.91107}, 5e-6},
        {std::nullopt, -10, {0.08893, 0.08893, 0.91107, 0.91107}, 5e-6},
        {-2.0, 0, {0, 0, 1, 1}, 1e-15},  // an unusable aspect means the picture's own
        {NaN, 0, {0, 0, 1, 1}, 1e-15},
    };
    for (const auto& c : cases) {
        const CropGeometry got = crop_fit_angle(c.aspect, W, H, c.angle);
        expect_rect_near(got.rect, c.want, c.tol);
        EXPECT_EQ(got.angle, c.angle);
        EXPECT_TRUE(got.is_within_image(W, H));
    }
}

TEST(CropGeometry, ConstrainedWorkedCases) {
    // Moved in eleven steps towards the centre, keeping its size.
    const CropGeometry moved = CropGeometry{{0.5, 0.5, 1.1, 1.0}, 0}.constrained(W, H);
    expect_rect_near(moved.rect, {0.396875, 0.4140625, 0.996875, 0.9140625}, 1e-15);
    // No move fits at 10 degrees: shrunk about the centre to the fitted crop.
    const CropGeometry shrunk = CropGeometry{{0, 0, 1, 1}, 10}.constrained(W, H);
    expect_rect_near(shrunk.rect, crop_fit_angle(std::nullopt, W, H, 10).rect, 1e-12);
    EXPECT_EQ(shrunk.angle, 10);
    // Inside already: unchanged.
    const CropGeometry inside{{0.1, 0.2, 0.3, 0.4}, 3};
    EXPECT_EQ(inside.constrained(W, H), inside);
    // Reversed corners that no move fits: shrunk like the ordered rectangle would be.
    const CropGeometry reversed = CropGeometry{{0.9, -0.1, 0.1, 1.1}, 5}.constrained(W, H);
    EXPECT_TRUE(reversed.is_within_image(W, H)) << zorva::geom::crop::debug_text(reversed);
    // A NaN corner: the fitted crop of the picture's aspect.
    expect_rect_near(CropGeometry{{NaN, 0.1, 0.5, 0.5}, 0}.constrained(W, H).rect, {0, 0, 1, 1}, 1e-15);
}

TEST(CropGeometry, WithAngleWorkedCases) {
    // A fitted crop stays fitted, and grows back.
    const CropGeometry turned = CropGeometry{{0, 0, 1, 1}, 0}.with_angle(5, W, H);
    expect_rect_near(turned.rect, {0.05052, 0.05052, 0.94948, 0.94948}, 5e-6);
    EXPECT_EQ(turned.angle, 5);
    expect_rect_near(turned.with_angle(0, W, H).rect, {0, 0, 1, 1}, 1e-12);
    // Still fits: kept.
    EXPECT_EQ((CropGeometry{{0.3, 0.3, 0.6, 0.6}, 0}.with_angle(5, W, H)), (CropGeometry{{0.3, 0.3, 0.6, 0.6}, 5}));
    // Shrunk about its own centre.
    const CropGeometry corner = CropGeometry{{0, 0.3, 0.3, 0.6}, 0}.with_angle(10, W, H);
    EXPECT_NEAR((corner.rect.x0 + corner.rect.x1) / 2, 0.15, 1e-12);
    EXPECT_NEAR((corner.rect.y0 + corner.rect.y1) / 2, 0.45, 1e-12);
    EXPECT_NEAR((corner.rect.x1 - corner.rect.x0) / 0.3, 0.8897, 1e-4);
    EXPECT_NEAR((corner.rect.y1 - corner.rect.y0) / 0.3, 0.8897, 1e-4);
    // Zero width: no usable aspect, so the picture's fitted crop.
    const CropGeometry line = CropGeometry{{0, 0, 0, 1}, 0}.with_angle(10, W, H);
    expect_rect_near(line.rect, crop_fit_angle(std::nullopt, W, H, 10).rect, 1e-15);
    // Reversed and larger than the picture: the fitted crop, not one scaled past the edges.
    const CropGeometry reversed = CropGeometry{{1.5, 1.5, -0.5, -0.5}, 0}.with_angle(10, W, H);
    expect_rect_near(reversed.rect, crop_fit_angle(std::nullopt, W, H, 10).rect, 1e-15);
    // A tiny crop near a corner would shrink below 2 %: it moves to the middle instead.
    const CropGeometry tiny = CropGeometry{{0, 0, 0.02, 0.02}, 0}.with_angle(30, W, H);
    EXPECT_NEAR((tiny.rect.x0 + tiny.rect.x1) / 2, 0.5, 1e-12);
    EXPECT_NEAR((tiny.rect.y0 + tiny.rect.y1) / 2, 0.5, 1e-12);
    EXPECT_NEAR(tiny.rect.x1 - tiny.rect.x0, 0.02, 1e-12);
}

TEST(CropGeometry, OutputToSource) {
    const CropGeometry full{{0, 0, 1, 1}, 0};
    EXPECT_EQ(full.output_to_source(W, H, W, H), (Affine{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(full.output_to_source(W, H, 2000, 1500), (Affine{2, 0, 0, 2, 0, 0}));
    // Output (0, 0) is the crop's top-left corner, turned with the crop frame.
    const CropGeometry c{{0.2, 0.3, 0.7, 0.9}, 12};
    const Affine m = c.output_to_source(W, H, 500, 600);
    const Affine frame = Affine::rotate_about(-12 * M_PI / 180, W / 2, H / 2);
    const Point want = frame.apply(800, 900);
    const Point got = m.apply(0, 0);
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    const Point far = m.apply(500, 600);
    const Point far_want = frame.apply(2800, 2700);
    EXPECT_NEAR(far.x, far_want.x, 1e-9);
    EXPECT_NEAR(far.y, far_want.y, 1e-9);
}

// Properties over many crops and picture sizes.
TEST(CropGeometry, RandomCropsStayInside) {
    std::mt19937_64 rng(20240917);
    std::uniform_real_distribution<double> side(1, 8000), out(1, 4000), angle(-45, 45);
    for (int n = 0; n < 4000; ++n) {
        const double w = std::round(side(rng)), h = std::round(side(rng));
        const CropGeometry c = random_crop(rng);
        SCOPED_TRACE(zorva::geom::crop::debug_text(c) + " in " + std::to_string(w) + "x" + std::to_string(h));

        const CropGeometry kept = c.constrained(w, h);
        EXPECT_TRUE(kept.is_within_image(w, h)) << zorva::geom::crop::debug_text(kept);
        EXPECT_EQ(kept.angle, c.angle);

        const double new_angle = angle(rng);
        const CropGeometry turned = c.with_angle(new_angle, w, h);
        EXPECT_TRUE(turned.is_within_image(w, h)) << zorva::geom::crop::debug_text(turned);
        EXPECT_EQ(turned.angle, new_angle);

        // The output raster's corners land inside the picture.
        const double ow = std::round(out(rng)), oh = std::round(out(rng));
        const Affine m = kept.output_to_source(w, h, ow, oh);
        for (const Point corner : {Point{0, 0}, Point{ow, 0}, Point{ow, oh}, Point{0, oh}}) {
            const Point p = m.apply(corner.x, corner.y);
            EXPECT_GE(p.x, -1e-6 * w);
            EXPECT_LE(p.x, 1.000001 * w);
            EXPECT_GE(p.y, -1e-6 * h);
            EXPECT_LE(p.y, 1.000001 * h);
        }
        if (HasFailure()) break;
    }
}
