// The print preview's geometry: the paper in the canvas, ruler ticks per unit, page-grid
// lines, length texts, the border's inset, pictures placed in eighths of a point, crop marks
// and the ink of marks on dark and light paper.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zorva/print/compose.h"
#include "zorva/ui/panels/print_view/geometry.h"

namespace zorva::ui::panels::print_view {
namespace {

namespace layout = print::layout;
using kit::Rect;

// The scale is the smaller of the two that fit the width and the height. Letter at 572 / 8.5 =
// 67.29 points per inch is 740.24 high, centred on y = 400: from 29.88 to 770.12. The rulers take
// room only at the left and the top, so with them the centre moves down to 411.
TEST(PrintPreviewGeometry, PaperCentredInTheCanvas) {
    const struct {
        const char* name;
        layout::Size page;
        bool rulers;
        float scale;
        Rect paper;
    } cases[] = {
        // Usable 572 x 772 from (314, 14); with rulers 550 x 750 from (336, 36). Letter is
        // limited by its width.
        {"letter", {8.5, 11}, false, 572 / 8.5f, {{314, 29.882353f}, {886, 770.117647f}}},
        {"letter_with_rulers", {8.5, 11}, true, 550 / 8.5f, {{336, 55.117647f}, {886, 766.882353f}}},
        {"a4_landscape", {297 / 25.4, 210 / 25.4}, false, 572 / (297 / 25.4f), {{314, 197.777778f}, {886, 602.222222f}}},
        // 60 x 1 inch: limited by the width, 9.53 points per inch.
        {"custom_60_by_1", {60, 1}, false, 9.5333333f, {{314, 395.233337f}, {886, 404.766663f}}},
        // Too small to fit: never less than one point per inch.
        {"tiny_canvas", {8.5, 11}, false, 1.0f, {{295.75f, 394.5f}, {304.25f, 405.5f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `name` is a plain character pointer, so it is made a string to compare the text and not
        // the address. The tiny canvas is 20 points square, less than the margins need; the page
        // is then drawn at its 8.5 x 11 points around the centre (300, 400), past the canvas's
        // edges.
        const Rect canvas = c.name == std::string("tiny_canvas") ? Rect{{290, 390}, {310, 410}}
                                                                 : Rect{{300, 0}, {900, 800}};
        const PageOnScreen page = map_page(canvas, c.page, c.rulers);
        EXPECT_FLOAT_EQ(page.scale, c.scale);
        // The corners are sums and differences of rounded floats, hence a wider tolerance than for
        // the scale.
        EXPECT_NEAR(page.paper.min.x, c.paper.min.x, 1e-3);
        EXPECT_NEAR(page.paper.min.y, c.paper.min.y, 1e-3);
        EXPECT_NEAR(page.paper.max.x, c.paper.max.x, 1e-3);
        EXPECT_NEAR(page.paper.max.y, c.paper.max.y, 1e-3);
    }
}

// Ticks stand a quarter inch, 5 mm or 18 pt apart, with a major one at each inch, centimetre or 72
// pt. 8.5 inches give 34 quarter steps and the tick at 0, so 35, of which 0 to 8 are the 9 majors.
// In millimetres the page is 215.9 long, so the last tick is 215 and there are 44. Values are in
// the unit shown, lengths in inches.
TEST(PrintPreviewGeometry, RulerTicksPerUnit) {
    const struct {
        layout::Unit unit;
        double length;  // inches
        std::size_t ticks, majors;
        std::vector<std::string> first_labels;
        double last;  // in the unit
    } cases[] = {
        {layout::Unit::In, 8.5, 35, 9, {"0", "1", "2"}, 8.5},
        {layout::Unit::Cm, 8.5, 44, 22, {"0", "1", "2"}, 21.5},
        {layout::Unit::Mm, 8.5, 44, 22, {"0", "10", "20"}, 215},
        {layout::Unit::Pt, 8.5, 35, 9, {"0", "72", "144"}, 612},
        // A page longer than 2,000 ticks keeps the first 2,000.
        {layout::Unit::In, 600, 2000, 500, {"0", "1", "2"}, 499.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        const auto ticks = ruler_ticks(c.unit, c.length, 100, 10);
        ASSERT_EQ(ticks.size(), c.ticks);
        std::vector<std::string> labels;
        std::size_t majors = 0;
        for (const Tick& t : ticks)
            if (t.major) {
                ++majors;
                if (labels.size() < 3) labels.push_back(tick_label(t.value));
            }
        EXPECT_EQ(majors, c.majors);
        EXPECT_EQ(labels, c.first_labels);
        EXPECT_DOUBLE_EQ(ticks.back().value, c.last);
        // Converted back to inches, the last tick must not lie beyond the page, apart from the
        // rounding slack.
        EXPECT_LE(ticks.back().value / layout::per_inch(c.unit), c.length + 1e-9);
        EXPECT_FLOAT_EQ(ticks.front().at, 100);
    }
    // The page's edge itself is a tick when it falls on one, within 1e-9.
    const auto a4 = ruler_ticks(layout::Unit::Mm, 210 / 25.4, 0, 1);
    // 210 / 25.4 is not exact in binary, and without the slack rounding could drop the tick at the
    // very edge.
    EXPECT_DOUBLE_EQ(a4.back().value, 210);
    EXPECT_TRUE(a4.back().major);
}

// Both ends count: from 0.25 to 8.25 there are 32 quarter steps and so 33 lines. A grid of zero or
// NaN, which could never advance to the end, is replaced by 0.05: 20 steps, 21 lines. An end
// before the start still yields the first line, so front() and back() have something to return in
// each case.
TEST(PrintPreviewGeometry, PageGridLines) {
    const struct {
        const char* name;
        double from, to, grid;
        std::size_t count;
        double last;
    } cases[] = {
        {"quarter_inch", 0.25, 8.25, 0.25, 33, 8.25},
        {"zero_counts_as_a_twentieth", 0.25, 1.25, 0, 21, 1.25},
        {"not_a_number", 0, 1, std::nan(""), 21, 1},
        {"within_200_inches", 0, 500, 1, 200, 199},
        {"first_line_always", 3, 2, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = grid_lines(c.from, c.to, c.grid);
        ASSERT_EQ(lines.size(), c.count);
        EXPECT_DOUBLE_EQ(lines.front(), c.from);
        // Steps such as 0.05 have no exact binary value, so the last line gets a tolerance.
        EXPECT_NEAR(lines.back(), c.last, 1e-9);
    }
}

// Inches and centimetres show two decimals, millimetres one and points none. The inputs are inches
// in each row: 4 inches are 10.16 cm, 101.6 mm or 288 pt.
TEST(PrintPreviewGeometry, LengthTexts) {
    const struct {
        double w, h;
        layout::Unit unit;
        const char* text;
    } cases[] = {
        {8.5, 11, layout::Unit::In, "8.50 in \u00d7 11.00 in"},
        {4, 6, layout::Unit::Cm, "10.16 cm \u00d7 15.24 cm"},
        {4, 6, layout::Unit::Mm, "101.6 mm \u00d7 152.4 mm"},
        {4, 6, layout::Unit::Pt, "288 pt \u00d7 432 pt"},
    };
    for (const auto& c : cases) EXPECT_EQ(size_text(c.w, c.h, c.unit), c.text);
}

// 0.25 inch is 0.635 cm and must read 0.64, even if the binary product falls just under the half.
// In the same way 1/144 inch is half a point and reads 1. The other kind is 0.2 inch, 0.508 cm,
// which is no half and reads 0.51.
TEST(PrintPreviewGeometry, LengthsRoundHalfUpAsTheirDecimalValueReads) {
    // Halves at the unit's last decimal (the binary product lands on either side of them),
    // and lengths that are none.
    const struct {
        double inches;
        layout::Unit unit;
        double shown;
        const char* text;
    } cases[] = {
        {0.25, layout::Unit::Cm, 0.64, "0.64 cm"},
        {0.75, layout::Unit::Cm, 1.91, "1.91 cm"},
        {1.25, layout::Unit::Cm, 3.18, "3.18 cm"},
        {8.25, layout::Unit::Cm, 20.96, "20.96 cm"},
        {0.015, layout::Unit::In, 0.02, "0.02 in"},
        {1.0 / 144, layout::Unit::Pt, 1, "1 pt"},
        {0.125, layout::Unit::Mm, 3.2, "3.2 mm"},
        {0.375, layout::Unit::Mm, 9.5, "9.5 mm"},
        {0.2, layout::Unit::Cm, 0.51, "0.51 cm"},
        {0.124, layout::Unit::In, 0.12, "0.12 in"},
        {0, layout::Unit::Mm, 0, "0.0 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The number and the text are checked side by side so that both round the same way.
        EXPECT_DOUBLE_EQ(shown_length(c.inches, c.unit), c.shown);
        EXPECT_EQ(length_text(c.inches, c.unit), c.text);
    }
}

// The inset is scale times width, 50 x 0.25 = 12.5 points, but at most half the cell's shorter
// side less one: 100 points in a cell 40 wide become 40 / 2 - 1 = 19. For a 1 x 1 cell that limit
// is -0.5, so the result must also be kept from going below 0.
TEST(PrintPreviewGeometry, BorderInsetLimits) {
    const struct {
        const char* name;
        bool border;
        float scale;
        double width;
        kit::Vec2 cell;
        float inset;
    } cases[] = {
        {"no_border", false, 50, 0.25, {200, 300}, 0},
        {"as_set", true, 50, 0.25, {200, 300}, 12.5f},
        {"half_the_shorter_side_less_one", true, 50, 2, {40, 300}, 19},
        {"tiny_cell", true, 50, 2, {1, 1}, 0},
        {"zero_width", true, 50, 0, {200, 300}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(border_inset(c.border, c.scale, c.width, c.cell), c.inset);
    }
}

// Sizes are whole eighths of a point. Fitting 3:2 into a width of 100 asks for a height of 66.667,
// or 533.33 eighths; 533 of them are 66.625, centred on y = 120. Filling goes by the height
// instead: 200 high makes 300 wide, which overhangs `inner` by 100 on either side. Turned, the
// picture counts as 2:3 and becomes 100 x 150.
TEST(PrintPreviewGeometry, PicturesPlacedInEighthsOfAPoint) {
    const Rect inner{{10, 20}, {110, 220}};  // 100 x 200 points
    const struct {
        const char* name;
        std::uint64_t w, h;
        bool fill, rotate;
        Rect picture;
        bool turned;
    } cases[] = {
        {"fit_landscape", 3000, 2000, false, false, {{10, 86.6875f}, {110, 153.3125f}}, false},
        {"fill_landscape", 3000, 2000, true, false, {{-90, 20}, {210, 220}}, false},
        {"fit_turned", 3000, 2000, false, true, {{10, 45}, {110, 195}}, true},
        {"placeholder_3_by_2", 3, 2, false, false, {{10, 86.6875f}, {110, 153.3125f}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = place_picture(inner, c.w, c.h, c.fill, c.rotate);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->turned, c.turned);
        EXPECT_NEAR(placed->rect.min.x, c.picture.min.x, 1e-3);
        EXPECT_NEAR(placed->rect.min.y, c.picture.min.y, 1e-3);
        EXPECT_NEAR(placed->rect.max.x, c.picture.max.x, 1e-3);
        EXPECT_NEAR(placed->rect.max.y, c.picture.max.y, 1e-3);
        // The visible part is cut to `inner`, which matters for filling, where the picture itself
        // is larger.
        EXPECT_EQ(placed->visible, placed->rect.intersect(inner));
    }
    EXPECT_FALSE(place_picture({{0, 0}, {0.05f, 10}}, 3, 2, false, false));  // no eighth of a point wide
}

// Each corner has a horizontal and a vertical mark, starting d1 away from it and ending d2 away.
// From the corner (100, 100) the first runs left from x = 98 to 90, so no mark touches the
// picture. The corners come in the order top left, top right, bottom left, bottom right.
TEST(PrintPreviewGeometry, CropMarksPointAwayFromThePicture) {
    const auto marks = crop_marks({{100, 100}, {200, 150}}, 32);  // d1 = 2, d2 = 10
    const std::pair<kit::Pos2, kit::Pos2> want[] = {
        {{98, 100}, {90, 100}},   {{100, 98}, {100, 90}},   {{202, 100}, {210, 100}}, {{200, 98}, {200, 90}},
        {{98, 150}, {90, 150}},   {{100, 152}, {100, 160}}, {{202, 150}, {210, 150}}, {{200, 152}, {200, 160}},
    };
    // The loop is bounded by `marks`, so `want` needs a pair for each mark, in the same order.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].first, want[i].first);
        EXPECT_EQ(marks[i].second, want[i].second);
    }
}

// The ink is plain black or white, whichever stands out. A strong blue channel alone does not make
// paper light: (40, 40, 120) still gets white ink, and (200, 180, 90) gets black.
TEST(PrintPreviewGeometry, MarkInkOnDarkAndLightPaper) {
    namespace compose = print::compose;
    const struct {
        compose::Srgb8 paper, ink;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}},
        {{40, 40, 120}, {255, 255, 255}},
        {{255, 255, 255}, {0, 0, 0}},
        {{200, 180, 90}, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(compose::mark_ink(c.paper), c.ink);
}

}  // namespace
}  // namespace zorva::ui::panels::print_view
