/*
 * Drives drag_crop with a start crop, a handle and a pointer movement, and checks the crop that
 * comes back. Fixed cases pin exact rectangles, a second table holds inputs for which the start
 * crop must come back, and a seeded random run checks properties that hold for all nine handles.
 * Crop coordinates are fractions of the picture, while the minimum size and the aspect ratio are
 * measured in pixels, so the tests multiply by width and height before comparing sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "special_values.h"
#include "zorva/geom/crop_drag.h"

using zorva::geom::Point;
using zorva::geom::Rect;
using zorva::geom::crop::CropGeometry;
using zorva::geom::crop_drag::CropHandle;
using zorva::geom::crop_drag::drag_crop;

namespace {

constexpr double PHOTO_W = 4000;
constexpr double PHOTO_H = 3000;
const CropGeometry START{{0.25, 0.25, 0.75, 0.75}, 0};

std::string text(const CropGeometry& c) { return zorva::geom::crop::debug_text(c); }

}  // namespace

TEST(CropDrag, HandleNames) {
    const char* names[] = {"topLeft", "topRight", "bottomRight", "bottomLeft", "top",
                           "right",   "bottom",   "left",        "move"};
    for (unsigned i = 0; i < 9; ++i) {
        // The list order must match the enumerator values 0 to 8, as the index is cast straight to
        // a handle.
        EXPECT_EQ(zorva::geom::crop_drag::from_name(names[i]), static_cast<CropHandle>(i));
        EXPECT_EQ(zorva::geom::crop_drag::name(static_cast<CropHandle>(i)), names[i]);
    }
    // Only the whole name in its exact case is accepted.
    for (const char* bad : {"TopLeft", "move ", "mov", ""}) EXPECT_FALSE(zorva::geom::crop_drag::from_name(bad)) << bad;
}

TEST(CropDrag, WorkedCases) {
    const double ratio43 = 4.0 / 3.0;
    // The ratio is pixel width over height. In "edge with ratio" the width becomes 0.6 * 4000 =
    // 2400, so the height is 2400 / (4 / 3) = 1800, or 0.6 of the picture, centred on 0.5. In
    // "edge slides" the height grows to 0.78; centred on 0.15 it would start at -0.24, so it is
    // shifted to start at 0. The 60 is the minimum side, 2 % of the shorter picture side. Unlocked
    // rows pass ratio 0, which must have no effect.
    const struct {
        const char* what;
        CropGeometry start;
        CropHandle handle;
        bool keep_ratio;
        Point from, to;
        double ratio;
        Rect want;
        double tol;
    } cases[] = {
        {"free corner", START, CropHandle::BottomRight, false, {0.75, 0.75}, {0.8, 0.9}, 0, {0.25, 0.25, 0.8, 0.9}, 1e-12},
        {"stops at the edges", START, CropHandle::BottomRight, false, {0.75, 0.75}, {2, 2}, 0, {0.25, 0.25, 1, 1}, 1e-9},
        {"past the opposite corner", START, CropHandle::TopLeft, false, {0.25, 0.25}, {1, 1}, 0,
         {(3000 - 60) / PHOTO_W, (2250 - 60) / PHOTO_H, 0.75, 0.75}, 1e-12},
        {"move to the corner", START, CropHandle::Move, false, {0.5, 0.5}, {1, 1}, 0, {0.5, 0.5, 1, 1}, 1e-9},
        {"edge with ratio", START, CropHandle::Right, true, {0.75, 0.5}, {0.85, 0.5}, ratio43, {0.25, 0.2, 0.85, 0.8},
         1e-12},
        {"edge slides to stay inside", {{0.25, 0, 0.5, 0.3}, 0}, CropHandle::Right, true, {0.5, 0.15}, {0.9, 0.15},
         (0.25 * PHOTO_W) / (0.3 * PHOTO_H), {0.25, 0, 0.9, 0.78}, 1e-6},
        {"ratio above 20 is 20", START, CropHandle::Right, true, {0.75, 0.5}, {0.85, 0.5}, 100,
         {0.25, 0.48, 0.85, 0.52}, 1e-12},
    };
    for (const auto& c : cases) {
        const CropGeometry got = drag_crop(c.start, c.handle, c.keep_ratio, c.from, c.to, PHOTO_W, PHOTO_H, c.ratio);
        SCOPED_TRACE(std::string(c.what) + ": " + text(got));
        EXPECT_NEAR(got.rect.x0, c.want.x0, c.tol);
        EXPECT_NEAR(got.rect.y0, c.want.y0, c.tol);
        EXPECT_NEAR(got.rect.x1, c.want.x1, c.tol);
        EXPECT_NEAR(got.rect.y1, c.want.y1, c.tol);
        // Exact, because a drag must hand the angle through without recomputing it.
        EXPECT_EQ(got.angle, c.start.angle);
        EXPECT_TRUE(got.is_within_image(PHOTO_W, PHOTO_H));
    }
}

TEST(CropDrag, UnusableInputReturnsTheStartCrop) {
    const CropGeometry reversed{{0.75, 0.25, 0.25, 0.75}, 0};
    const CropGeometry nan_angle{{0.25, 0.25, 0.75, 0.75}, NaN};
    // Each row spoils one input. Ratio 0 counts as unusable only in the locked row; the unlocked
    // rows fail for another reason.
    const struct {
        const char* what;
        CropGeometry start;
        bool keep_ratio;
        Point to;
        double w, ratio;
    } cases[] = {
        {"ratio 0", START, true, {0.9, 0.9}, PHOTO_W, 0},
        {"ratio NaN", START, true, {0.9, 0.9}, PHOTO_W, NaN},
        {"ratio infinite", START, true, {0.9, 0.9}, PHOTO_W, std::numeric_limits<double>::infinity()},
        {"pointer NaN", START, false, {NaN, 0.9}, PHOTO_W, 0},
        {"width 0", START, false, {0.9, 0.9}, 0, 0},
        {"reversed crop", reversed, false, {0.9, 0.9}, PHOTO_W, 0},
        {"angle NaN", nan_angle, false, {0.9, 0.9}, PHOTO_W, 0},
    };
    for (const auto& c : cases) {
        const CropGeometry got = drag_crop(c.start, CropHandle::BottomRight, c.keep_ratio, {0.75, 0.75}, c.to, c.w, PHOTO_H,
                                           c.ratio);
        // Compared as text because a NaN angle is not equal to itself.
        EXPECT_EQ(text(got), text(c.start)) << c.what;
    }
}

// Properties over random drags of every handle, straight and straightened.
TEST(CropDrag, RandomDragsStayInsideAndKeepTheMinimumSize) {
    // The fixed seed makes a failing drag repeatable.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0, 1), pos(-0.2, 1.2), far(-3, 3), side(50, 6000), angle(-45, 45),
        ratio(0.01, 30);
    int tried = 0;
    while (tried < 3000) {
        const double w = std::round(side(rng)), h = std::round(side(rng));
        const double m = 0.02 * std::min(w, h);
        // About 30 % of the crops are straight, 14 % (0.7 * 0.2) are at exactly 10 degrees, and
        // the rest take a random angle.
        const double a = unit(rng) < 0.3 ? 0.0 : unit(rng) < 0.2 ? 10.0 : angle(rng);
        Rect r{pos(rng), pos(rng), pos(rng), pos(rng)};
        r = {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
        // The random rectangle may overhang the picture, so it is brought inside first; the drag
        // then starts from a valid crop.
        const CropGeometry start = CropGeometry{r, a}.constrained(w, h);
        // Sides below the minimum to begin with are the caller's, not the drag's.
        if ((start.rect.x1 - start.rect.x0) * w < m + 1 || (start.rect.y1 - start.rect.y0) * h < m + 1) continue;
        // Counted after the skip, so rejected starts do not use up the 3000 drags.
        ++tried;

        const auto handle = static_cast<CropHandle>(rng() % 9);
        const bool keep = unit(rng) < 0.5;
        const Point from{unit(rng), unit(rng)};
        // One target in five may lie up to three picture sizes away, to press hard against the
        // limits.
        const Point to = unit(rng) < 0.2 ? Point{far(rng), far(rng)} : Point{pos(rng), pos(rng)};
        const CropGeometry got = drag_crop(start, handle, keep, from, to, w, h, ratio(rng));
        SCOPED_TRACE(text(start) + " " + std::string(zorva::geom::crop_drag::name(handle)) + (keep ? " locked" : "") +
                     " in " + std::to_string(w) + "x" + std::to_string(h) + " gave " + text(got));

        EXPECT_TRUE(got.is_within_image(w, h));
        EXPECT_EQ(got.angle, start.angle);
        const double gw = (got.rect.x1 - got.rect.x0) * w, gh = (got.rect.y1 - got.rect.y0) * h;
        // The slack is relative and covers only rounding in the conversion between fractions and
        // pixels.
        EXPECT_GE(gw, m * (1 - 1e-9));
        EXPECT_GE(gh, m * (1 - 1e-9));
        // Moving must not resize, even when the crop is stopped by an edge.
        if (handle == CropHandle::Move) {
            EXPECT_NEAR(gw, (start.rect.x1 - start.rect.x0) * w, 1e-9 * w);
            EXPECT_NEAR(gh, (start.rect.y1 - start.rect.y0) * h, 1e-9 * h);
        }
        // Stops at the first bad drag, so one fault does not print thousands of reports.
        if (HasFailure()) break;
    }
}
