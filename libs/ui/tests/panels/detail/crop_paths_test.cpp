// The composition guides of the crop box, per kind and orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "zorva/ui/panels/detail/crop_overlay.h"

namespace zorva::ui::panels::crop_overlay {
namespace {

using state::CropOverlay;

// The parameter type fixes the outer braces as a list of polylines, so a table row of nested
// number pairs can't be taken for some other vector constructor.
std::vector<Polyline> lines(std::initializer_list<Polyline> l) { return l; }

// Compares line by line and point by point, so the order of the lines and the direction each one
// is drawn in count too. An ASSERT leaves only this helper, so the calling test goes on to its
// next case.
void expect_paths(const std::vector<Polyline>& got, const std::vector<Polyline>& want, const std::string& name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << name << " line " << i;
        for (std::size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_NEAR(got[i][k][0], want[i][k][0], 1e-6) << name << " line " << i << " point " << k;
            EXPECT_NEAR(got[i][k][1], want[i][k][1], 1e-6) << name << " line " << i << " point " << k;
        }
    }
}

TEST(CropGuides, LineSetsDiagonalsAndTrianglesByKindAndOrientation) {
    // Where the perpendiculars meet the diagonal, as a fraction of its length. From the corner
    // (300, 0) the projection on (300, 200) is 300² / (300² + 200²) = 9/13, and from (0, 200) it
    // is 200² / 130000 = 4/13.
    const float t1 = 9.0f / 13, t2 = 4.0f / 13;  // 3:2 on screen
    struct Case {
        const char* name;
        CropOverlay kind;
        std::uint8_t orientation;
        float w, h;
        std::vector<Polyline> want;
    };
    // The diagonal guides run at 45° on screen, not in unit coordinates: in 300 × 200 a line from
    // the top left corner reaches the bottom after 200 points across, at x = 200/300 = 2/3. In a
    // square the four lines fall on each other in pairs, and all four are still returned.
    const std::vector<Case> cases = {
        {"thirds", CropOverlay::Thirds, 0, 300, 200,
         lines({{{1.0f / 3, 0}, {1.0f / 3, 1}}, {{0, 1.0f / 3}, {1, 1.0f / 3}}, {{2.0f / 3, 0}, {2.0f / 3, 1}}, {{0, 2.0f / 3}, {1, 2.0f / 3}}})},
        {"thirds_ignore_orientation", CropOverlay::Thirds, 3, 300, 200,
         lines({{{1.0f / 3, 0}, {1.0f / 3, 1}}, {{0, 1.0f / 3}, {1, 1.0f / 3}}, {{2.0f / 3, 0}, {2.0f / 3, 1}}, {{0, 2.0f / 3}, {1, 2.0f / 3}}})},
        {"golden", CropOverlay::Golden, 1, 300, 200,
         lines({{{0.382f, 0}, {0.382f, 1}}, {{0, 0.382f}, {1, 0.382f}}, {{0.618f, 0}, {0.618f, 1}}, {{0, 0.618f}, {1, 0.618f}}})},
        {"diagonal_landscape", CropOverlay::Diagonal, 2, 300, 200,
         lines({{{0, 0}, {2.0f / 3, 1}}, {{1, 0}, {1.0f / 3, 1}}, {{0, 1}, {2.0f / 3, 0}}, {{1, 1}, {1.0f / 3, 0}}})},
        {"diagonal_square_is_the_two_diagonals", CropOverlay::Diagonal, 0, 250, 250,
         lines({{{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}, {{1, 1}, {0, 0}}})},
        {"triangle_0", CropOverlay::Triangle, 0, 300, 200, lines({{{0, 0}, {1, 1}}, {{1, 0}, {t1, t1}}, {{0, 1}, {t2, t2}}})},
        {"triangle_1_mirrors_left_right", CropOverlay::Triangle, 1, 300, 200,
         lines({{{1, 0}, {0, 1}}, {{0, 0}, {1 - t1, t1}}, {{1, 1}, {1 - t2, t2}}})},
        {"triangle_2_mirrors_top_bottom", CropOverlay::Triangle, 2, 300, 200,
         lines({{{0, 1}, {1, 0}}, {{1, 1}, {t1, 1 - t1}}, {{0, 0}, {t2, 1 - t2}}})},
        {"triangle_3", CropOverlay::Triangle, 3, 300, 200,
         lines({{{1, 1}, {0, 0}}, {{0, 1}, {1 - t1, 1 - t1}}, {{1, 0}, {1 - t2, 1 - t2}}})},
        {"none", CropOverlay::None, 0, 300, 200, {}},
    };
    for (const auto& c : cases) expect_paths(paths(c.kind, c.orientation, c.w, c.h), c.want, c.name);
    // Vertical and horizontal lines alternate, seven of each, at eighths of the crop. Even entries
    // are read by their x and odd ones by their y, so i = 6 expects 0.875 in entries 12 and 13.
    const auto grid = paths(CropOverlay::Grid, 0, 300, 200);
    ASSERT_EQ(grid.size(), 14u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(grid[2 * i][0][0], 0.125f * (i + 1));
        EXPECT_FLOAT_EQ(grid[2 * i + 1][0][1], 0.125f * (i + 1));
    }
}

// A segment as an unordered pair, rounded, to compare line sets drawn either way round.
std::set<std::array<int, 4>> segments(const std::vector<Polyline>& lines) {
    std::set<std::array<int, 4>> out;
    for (const auto& l : lines) {
        // Whole hundred-thousandths give the set exact keys: 2/3 becomes 66667 whichever way float
        // rounding went in the last digits.
        std::array<int, 4> a{int(std::lround(l[0][0] * 1e5)), int(std::lround(l[0][1] * 1e5)), int(std::lround(l[1][0] * 1e5)),
                             int(std::lround(l[1][1] * 1e5))};
        // The smaller end goes first, by x and then by y, so a line from (1, 1) to (0, 0) and one
        // from (0, 0) to (1, 1) get the same key.
        if (std::pair(a[2], a[3]) < std::pair(a[0], a[1])) a = {a[2], a[3], a[0], a[1]};
        out.insert(a);
    }
    return out;
}

TEST(CropGuides, TriangleOrientationsPairUpAndThePerpendicularsArePerpendicularOnScreen) {
    // A wide, a tall and a square crop. In the square both perpendiculars meet the diagonal at its
    // middle, since 77² / (2 · 77²) = 1/2.
    for (const auto& [w, h] : {std::pair{300.0f, 200.0f}, {120.0f, 410.0f}, {77.0f, 77.0f}}) {
        // Mirroring both ways keeps the diagonal and swaps the two perpendiculars. The foot at 1 -
        // t1 is then the other line's t2, as 1 - 9/13 = 4/13, so only order and direction differ,
        // and segments() drops both.
        EXPECT_EQ(segments(paths(CropOverlay::Triangle, 3, w, h)), segments(paths(CropOverlay::Triangle, 0, w, h)));
        EXPECT_EQ(segments(paths(CropOverlay::Triangle, 2, w, h)), segments(paths(CropOverlay::Triangle, 1, w, h)));
        for (std::uint8_t o = 0; o < 4; ++o) {
            const auto l = paths(CropOverlay::Triangle, o, w, h);
            // Right angles hold only in screen lengths. Unit coordinates stretch the two axes
            // differently unless the crop is square, so each offset is scaled by the crop's size
            // first.
            const auto screen = [&](UnitPoint a, UnitPoint b) { return std::array{(b[0] - a[0]) * w, (b[1] - a[1]) * h}; };
            const auto diagonal = screen(l[0][0], l[0][1]);
            for (int k = 1; k <= 2; ++k) {
                const auto perpendicular = screen(l[k][0], l[k][1]);
                // For 300 × 200 the diagonal is (300, 200) and the first perpendicular about
                // (-92.3, 138.5), whose products cancel. Dividing by the diagonal's squared length
                // below makes the tolerance independent of the crop's size.
                const float dot = diagonal[0] * perpendicular[0] + diagonal[1] * perpendicular[1];
                EXPECT_NEAR(dot / (w * w + h * h), 0, 1e-6) << w << "x" << h << " orientation " << int(o);
            }
            // The foot of each perpendicular lies on the diagonal.
            const bool rising = (o == 1 || o == 2);
            for (int k = 1; k <= 2; ++k) {
                const UnitPoint foot = l[k][1];
                // The rising diagonal joins (0, 1) and (1, 0), where x + y = 1, and the other one
                // has x = y. The foot is the second point of its line, so a line drawn from the
                // diagonal to the corner would fail here.
                EXPECT_NEAR(rising ? foot[0] + foot[1] : foot[0] - foot[1], rising ? 1 : 0, 1e-6);
            }
        }
    }
}

TEST(CropGuides, TheGoldenSpiralIsOneCurveInAGoldenCrop) {
    const float phi = (1 + std::sqrt(5.0f)) / 2;
    const auto l = paths(CropOverlay::Spiral, 0, 100 * phi, 100);
    ASSERT_EQ(l.size(), 11u) << "ten squares and the spiral";
    const Polyline& spiral = l.back();
    // Each of the ten squares adds an arc of 13 points. The arcs don't share their end points, so
    // a joint appears twice in the curve.
    ASSERT_EQ(spiral.size(), 130u);
    for (std::size_t i = 0; i + 1 < 10; ++i) {
        // Arc i takes the points 13 * i to 13 * i + 12, so the first joint compares point 12 with
        // point 13. Ten arcs have nine joints, hence the loop's bound.
        const UnitPoint end = spiral[13 * i + 12], start = spiral[13 * (i + 1)];
        EXPECT_NEAR(end[0], start[0], 1e-4) << "arc " << i;
        EXPECT_NEAR(end[1], start[1], 1e-4) << "arc " << i;
    }
    // The first square fills the crop's height from its left edge.
    expect_paths({l[0]}, {{{0, 0}, {1 / phi, 0}, {1 / phi, 1}, {0, 1}, {0, 0}}}, "first square");
}

TEST(CropGuides, EachArcRunsBetweenCornersOfItsSquare) {
    // None of these crops has the golden ratio, so neighbouring arcs aren't expected to meet here.
    // What must hold is that each arc starts and ends on corners of its own square.
    for (const auto& [w, h] : {std::pair{300.0f, 200.0f}, {160.0f, 90.0f}, {200.0f, 300.0f}}) {
        for (std::uint8_t o = 0; o < 4; ++o) {
            const auto l = paths(CropOverlay::Spiral, o, w, h);
            const Polyline& spiral = l.back();
            // The number of squares depends on the crop's shape, so it is taken from the result:
            // the last entry is the spiral and the entries before it are squares.
            ASSERT_EQ(spiral.size(), 13 * (l.size() - 1));
            for (std::size_t i = 0; i + 1 < l.size(); ++i) {
                const Polyline& square = l[i];
                ASSERT_EQ(square.size(), 5u);
                EXPECT_EQ(square.front(), square.back()) << "closed";
                for (const UnitPoint p : {spiral[13 * i], spiral[13 * i + 12]}) {
                    const bool on_corner = std::any_of(square.begin(), square.end(), [&](UnitPoint c) {
                        return std::abs(c[0] - p[0]) < 1e-5 && std::abs(c[1] - p[1]) < 1e-5;
                    });
                    EXPECT_TRUE(on_corner) << w << "x" << h << " orientation " << int(o) << " arc " << i;
                }
            }
        }
    }
}

TEST(CropGuides, SpiralOrientationsDifferAndAPortraitCropTransposesIt) {
    // The set compares the coordinates exactly, so four entries mean that no two orientations give
    // the same lines in the same order.
    std::set<std::vector<Polyline>> shapes;
    for (std::uint8_t o = 0; o < 4; ++o) shapes.insert(paths(CropOverlay::Spiral, o, 300, 200));
    EXPECT_EQ(shapes.size(), 4u);
    const auto landscape = paths(CropOverlay::Spiral, 0, 300, 200);
    auto transposed = landscape;
    // Swapping x and y turns the 300 × 200 result into the one expected for 200 × 300. The order
    // of squares and arc points must survive as well, because expect_paths compares by index.
    for (auto& line : transposed)
        for (auto& p : line) p = {p[1], p[0]};
    expect_paths(paths(CropOverlay::Spiral, 0, 200, 300), transposed, "portrait");
}

TEST(CropGuides, SquareAndZeroSizedCrops) {
    const auto square = paths(CropOverlay::Spiral, 0, 240, 240);
    ASSERT_EQ(square.size(), 2u) << "one square, no second (the rest has no width)";
    expect_paths({square[0]}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, "whole crop");
    EXPECT_EQ(square[1].size(), 13u);
    // A crop without size must act as a square one and not divide by zero. A NaN in the result
    // would fail, since EXPECT_NEAR accepts no NaN.
    for (const auto kind : {CropOverlay::Diagonal, CropOverlay::Triangle, CropOverlay::Spiral}) {
        expect_paths(paths(kind, 1, 0, 0), paths(kind, 1, 0.001f, 0.001f), "zero sized");
        expect_paths(paths(kind, 0, 0, 0), paths(kind, 0, 5, 5), "zero sized is square");
    }
}

}  // namespace
}  // namespace zorva::ui::panels::crop_overlay
