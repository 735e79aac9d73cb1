// Print page setups, layout validation and grid slots, each from its table of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "print_samples.h"
#include "zorva/print/layout.h"
#include "zorva/print/numbers.h"

namespace {

using namespace zorva::print::layout;
using print_samples::at;
using print_samples::expect_rect;
using print_samples::NaN;
using print_samples::package;
using zorva::print::number_text;

constexpr double INF = std::numeric_limits<double>::infinity();
// Opens with the closing backquote, so a row puts "unknown paper `" and the rejected name in front
// of it. It must stay above both tables: they build their strings from it at start-up, and objects
// in one file are initialised from top to bottom.
const std::string UNKNOWN_TAIL = "` (one of a3, a4, a5, letter, legal, tabloid, 4x6, 5x7, 8x10, 13x19 or custom)";

TEST(PrintNumbers, ShortestWithoutExponentOrTrailingZero) {
    // Negative zero compares equal to zero yet carries a sign, so "0" has to be produced on
    // purpose. 1e-6 guards against exponent form, and 1234567.25 needs nine digits, more than a
    // default stream would print.
    const std::pair<double, const char*> cases[] = {{0.1, "0.1"}, {60, "60"}, {0.05, "0.05"}, {1, "1"}, {0, "0"},
                                                    {-0.0, "0"},  {10, "10"}, {0.5, "0.5"},   {1e-6, "0.000001"},
                                                    {1234567.25, "1234567.25"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(number_text(v), text) << v;
    EXPECT_EQ(zorva::print::two_decimals(9), "9.00");
    EXPECT_EQ(zorva::print::two_decimals(10.5), "10.50");
}

// One row serves both size() and printable(). A size with an error means that the page has a size
// but its margins fail; no size means that both calls fail with the same message; no printable
// with an empty error leaves the printable area unchecked.
struct PageCase {
    const char* name;
    PageSetup page;
    std::optional<Size> size;
    std::optional<Rect> printable;
    std::string error;  // of size, or of printable when size passes
};

PageSetup paper(std::string name, Orientation o = Orientation::Portrait) {
    PageSetup p;
    p.paper = std::move(name);
    p.orientation = o;
    return p;
}

PageSetup custom(std::string name, double w, double h, Orientation o = Orientation::Portrait) {
    PageSetup p = paper(std::move(name), o);
    p.custom_width = w;
    p.custom_height = h;
    return p;
}

// The braces in the rows fill top, right, bottom and left in that order: {10, 0, 0, 10} moves the
// origin to x 10, y 10.
PageSetup with_margins(PageSetup p, Margins m) {
    p.margins = m;
    return p;
}

const double A4_W = 210.0 / 25.4, A4_H = 297.0 / 25.4;

// Margins apply to the page after it is turned: 4x6 in landscape is 6 x 4, and a top margin of 1
// with a left one of 2 leaves 4 x 3 at (2, 1). The smallest printable side is inclusive, as 4 - 2
// * 1.75 = 0.5 passes and 4 - 2 * 1.76 = 0.48 fails. Where two values are bad, the message names
// the first one checked: width before height, top before bottom.
const PageCase PAGE_CASES[] = {
    {"default", PageSetup{}, Size{8.5, 11}, Rect{0.25, 0.25, 8, 10.5}, ""},
    {"upper_case", paper("A4"), Size{A4_W, A4_H}, Rect{0.25, 0.25, A4_W - 0.5, A4_H - 0.5}, ""},
    {"mixed_case", paper("Letter"), Size{8.5, 11}, std::nullopt, ""},
    {"tabloid_capitals", paper("TABLOID"), Size{11, 17}, std::nullopt, ""},
    {"leading_space", paper(" a4"), std::nullopt, std::nullopt, "unknown paper ` a4" + UNKNOWN_TAIL},
    {"empty_paper", paper(""), std::nullopt, std::nullopt, "unknown paper `" + UNKNOWN_TAIL},
    {"custom_any_case", custom("CuStOm", 10, 20), Size{10, 20}, std::nullopt, ""},
    {"custom_trailing_space", custom("custom ", 10, 20), std::nullopt, std::nullopt, "unknown paper `custom " + UNKNOWN_TAIL},
    {"letter_landscape", paper("letter", Orientation::Landscape), Size{11, 8.5}, std::nullopt, ""},
    {"custom_landscape", custom("custom", 10, 60, Orientation::Landscape), Size{60, 10}, std::nullopt, ""},
    {"custom_size_ignored_for_a4", custom("a4", 0, 0), Size{A4_W, A4_H}, std::nullopt, ""},
    {"custom_width_one", custom("custom", 1, 60), Size{1, 60}, Rect{0.25, 0.25, 0.5, 59.5}, ""},
    {"custom_width_below", custom("custom", 0.999, 5), std::nullopt, std::nullopt, "custom width must be a number from 1 to 60"},
    {"custom_width_above", custom("custom", 60.001, 5), std::nullopt, std::nullopt, "custom width must be a number from 1 to 60"},
    {"custom_width_nan", custom("custom", NaN, 5), std::nullopt, std::nullopt, "custom width must be a number from 1 to 60"},
    {"custom_width_infinite", custom("custom", INF, 5), std::nullopt, std::nullopt, "custom width must be a number from 1 to 60"},
    {"custom_both_bad", custom("custom", 0, 0), std::nullopt, std::nullopt, "custom width must be a number from 1 to 60"},
    {"custom_height_bad", custom("custom", 5, 61), std::nullopt, std::nullopt, "custom height must be a number from 1 to 60"},
    {"zero_margins", with_margins(PageSetup{}, {0, 0, 0, 0}), Size{8.5, 11}, Rect{0, 0, 8.5, 11}, ""},
    {"margin_ten", with_margins(custom("custom", 30, 30), {10, 0, 0, 10}), Size{30, 30}, Rect{10, 10, 20, 20}, ""},
    {"top_negative", with_margins(PageSetup{}, {-0.1, 0.25, 0.25, 0.25}), Size{8.5, 11}, std::nullopt,
     "top margin must be a number from 0 to 10"},
    {"right_too_big", with_margins(PageSetup{}, {0.25, 10.5, 0.25, 0.25}), Size{8.5, 11}, std::nullopt,
     "right margin must be a number from 0 to 10"},
    {"bottom_nan", with_margins(PageSetup{}, {0.25, 0.25, NaN, 0.25}), Size{8.5, 11}, std::nullopt,
     "bottom margin must be a number from 0 to 10"},
    {"left_bad", with_margins(PageSetup{}, {0.25, 0.25, 0.25, 11}), Size{8.5, 11}, std::nullopt,
     "left margin must be a number from 0 to 10"},
    {"top_and_bottom_bad", with_margins(PageSetup{}, {-1, 0.25, -1, 0.25}), Size{8.5, 11}, std::nullopt,
     "top margin must be a number from 0 to 10"},
    {"exactly_half_an_inch", with_margins(paper("4x6"), {0.25, 1.75, 0.25, 1.75}), Size{4, 6}, Rect{1.75, 0.25, 0.5, 5.5}, ""},
    {"less_than_half", with_margins(paper("4x6"), {0.25, 1.76, 0.25, 1.76}), Size{4, 6}, std::nullopt,
     "margins leave less than 0.5 in of printable area"},
    {"landscape_margins_on_the_oriented_page", with_margins(paper("4x6", Orientation::Landscape), {1, 0, 0, 2}),
     Size{6, 4}, Rect{2, 1, 4, 3}, ""},
};

class PageSetupCases : public testing::TestWithParam<PageCase> {};

TEST_P(PageSetupCases, SizeAndPrintableArea) {
    const PageCase& c = GetParam();
    const auto size = c.page.size();
    const auto printable = c.page.printable();
    if (c.size) {
        ASSERT_TRUE(size) << size.error().message();
        EXPECT_DOUBLE_EQ(size->w, c.size->w);
        EXPECT_DOUBLE_EQ(size->h, c.size->h);
    } else {
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error().message(), c.error);
    }
    if (c.printable) {
        ASSERT_TRUE(printable) << printable.error().message();
        EXPECT_DOUBLE_EQ(printable->x, c.printable->x);
        EXPECT_DOUBLE_EQ(printable->y, c.printable->y);
        EXPECT_DOUBLE_EQ(printable->w, c.printable->w);
        EXPECT_DOUBLE_EQ(printable->h, c.printable->h);
    } else if (!c.error.empty()) {
        // Reached for a bad paper or custom size as well as for bad margins; in the first case
        // printable() has to hand on the message of size() unchanged.
        ASSERT_FALSE(printable);
        EXPECT_EQ(printable.error().message(), c.error);
    }
}

// GoogleTest builds the test name from the row's name, which must therefore be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PageSetupCases, testing::ValuesIn(PAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaperTable, NamesInOrderAndIsoSizes) {
    const auto names = paper_names();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "a3");
    EXPECT_EQ(names[9], "13x19");
    EXPECT_EQ(paper_size("a4")->w, 8.267716535433072);
    EXPECT_EQ(paper_size("A4")->h, 11.692913385826772);
    // "custom" is accepted as a page's paper but has no fixed size, so the lookup fails and the
    // ten names don't include it.
    EXPECT_FALSE(paper_size("custom"));
    EXPECT_EQ(per_inch(Unit::Pt), 72.0);
    EXPECT_EQ(per_inch(Unit::Cm), 2.54);
}

struct ValidateCase {
    const char* name;
    Layout layout;
    std::string error;          // empty: passes
    std::uint32_t next_id = 0;  // after a pass
};

Layout with(Layout l, auto change) {
    change(l);
    return l;
}

// Ids run from 1 to n and the rectangles are identical. Overlap is no fault to validate(), so 200
// such cells pass and raise next_id to 201, and 201 of them fail on the count alone.
std::vector<Cell> many_cells(std::size_t n) {
    std::vector<Cell> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(at(static_cast<std::uint32_t>(i + 1), 0, {0.25, 0.25, 1, 1}));
    return out;
}

// After a pass next_id is the larger of its old value and the highest id plus one: ids 4 and 9
// turn 3 into 10 but leave 50. Id 4294967295 has no successor in 32 bits, so next_id stops there
// instead of wrapping to 0. Edges have a small tolerance: the printable area ends at 8.25, and
// 7.25 + 1.0000005 passes while 7.25 + 1.000002 fails. Pages count from 0 in a cell and from 1 in
// the message, so page 2 is reported as 3.
const ValidateCase VALIDATE_CASES[] = {
    {"default", Layout{}, "", 1},
    {"next_id_zero_without_cells", package(1, {}, 0), "", 1},
    {"next_id_raised_above_cells", package(1, {at(4, 0, {1, 1, 1, 1}), at(9, 0, {3, 3, 1, 1})}, 3), "", 10},
    {"next_id_never_lowered", package(1, {at(4, 0, {1, 1, 1, 1}), at(9, 0, {3, 3, 1, 1})}, 50), "", 50},
    {"largest_id_stays", package(1, {at(4294967295u, 0, {1, 1, 1, 1})}, 7), "", 4294967295u},
    {"page_error_first", with(Layout{}, [](Layout& l) { l.page.paper = "b5"; }),
     "unknown paper `b5" + UNKNOWN_TAIL},
    {"spacing", with(Layout{}, [](Layout& l) { l.spacing = 10.5; }), "spacing must be a number from 0 to 10"},
    {"no_columns", with(Layout{}, [](Layout& l) { l.grid.columns = 0; }), "columns and rows must be 1 to 20"},
    {"too_many_columns", with(Layout{}, [](Layout& l) { l.grid.columns = 21; }), "columns and rows must be 1 to 20"},
    {"too_many_rows_package", with(package(), [](Layout& l) { l.grid.rows = 21; }), "columns and rows must be 1 to 20"},
    {"column_spacing", with(Layout{}, [](Layout& l) { l.grid.spacing_x = -1; }), "column spacing must be a number from 0 to 10"},
    {"row_spacing", with(Layout{}, [](Layout& l) { l.grid.spacing_y = NaN; }), "row spacing must be a number from 0 to 10"},
    // 20 columns of (8 - 19 * 0.4) / 20 = 0.02 in.
    {"slots_too_small", with(Layout{}, [](Layout& l) {
         l.style = Style::ContactSheet;
         l.grid.columns = 20;
         // 19 gaps of 0.395 take 7.505 of the 8 in, which leaves 0.495 / 20 = 0.02475 in for a
         // column: positive, but under the 0.1 in limit.
         l.grid.spacing_x = 0.395;
     }), "the grid leaves cells smaller than 0.1 in"},
    {"slots_0_05_wide", with(Layout{}, [](Layout& l) {
         l.style = Style::ContactSheet;
         l.grid.columns = 20;
         // Solved backwards from the wanted width: 20 columns of 0.05 take 1 in, and the other 7
         // in are shared by 19 gaps.
         l.grid.spacing_x = (8 - 20 * 0.05) / 19;
     }), "the grid leaves cells smaller than 0.1 in"},
    {"grid_without_room", with(Layout{}, [](Layout& l) {
         l.style = Style::ContactSheet;
         l.grid.columns = 20;
         // 19 * 0.5 = 9.5 in is more than the 8 in available, so the slot width would be negative;
         // that has a message of its own.
         l.grid.spacing_x = 0.5;
     }), "the grid spacing leaves no room for cells"},
    {"two_hundred_cells", package(1, many_cells(200)), "", 201},
    {"two_hundred_one_cells", package(1, many_cells(201)), "at most 200 cells"},
    {"no_pages", package(0, {}), "pages must be 1 to 50"},
    {"fifty_one_pages", package(51, {}), "pages must be 1 to 50"},
    {"duplicate_id", package(1, {at(7, 0, {1, 1, 1, 1}), at(7, 0, {3, 3, 1, 1})}), "duplicate cell id 7"},
    {"cell_beyond_pages", package(1, {at(3, 2, {1, 1, 1, 1})}), "cell 3 is on page 3 but the layout has 1 pages"},
    {"cell_0_099999_wide", package(1, {at(1, 0, {1, 1, 0.099999, 1})}), "", 2},
    {"cell_0_0999_wide", package(1, {at(1, 0, {1, 1, 0.0999, 1})}), "cells must be at least 0.1 in wide and tall"},
    {"cell_right_edge_half_a_millionth_out", package(1, {at(1, 0, {7.25, 1, 1.0000005, 1})}), "", 2},
    {"cell_right_edge_two_millionths_out", package(1, {at(1, 0, {7.25, 1, 1.000002, 1})}), "a cell lies outside the printable area"},
    {"cell_x_not_finite", package(1, {at(1, 0, {NaN, 1, 1, 1})}), "cells must be at least 0.1 in wide and tall"},
    {"cell_at_the_margin", package(1, {at(1, 0, {0.25, 1, 1, 1})}), "", 2},
    {"cell_left_of_the_margin", package(1, {at(1, 0, {0.2, 1, 1, 1})}), "a cell lies outside the printable area"},
};

class LayoutValidate : public testing::TestWithParam<ValidateCase> {};

TEST_P(LayoutValidate, FirstFailureOrRaisedNextId) {
    const ValidateCase& c = GetParam();
    // validate() may raise next_id in the layout it is called on, so it gets a copy, and the row
    // keeps the starting value that the failure branch compares with.
    Layout l = c.layout;
    const auto r = l.validate();
    if (c.error.empty()) {
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(l.next_id, c.next_id);
    } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.error);
        EXPECT_EQ(l.next_id, c.layout.next_id) << "nothing changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutValidate, testing::ValuesIn(VALIDATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutLookup, IndexCellAndPage) {
    // Id 5 appears twice, which validate() would refuse; the lookups have to work on a layout that
    // was not validated.
    Layout l = package(2, {at(5, 0, {1, 1, 1, 1}), at(6, 1, {1, 1, 1, 1}), at(5, 1, {2, 2, 1, 1}), at(8, 0, {3, 3, 1, 1})});
    EXPECT_EQ(*l.index(5), 0u) << "the first with the id";
    EXPECT_EQ(l.index(9).error().message(), "no cell 9");
    EXPECT_FALSE(l.cell(9));
    EXPECT_EQ(l.cell(6)->page, 1u);
    const auto on_zero = l.cells_on_page(0);
    ASSERT_EQ(on_zero.size(), 2u);
    EXPECT_EQ(on_zero[1].id, 8u);
    EXPECT_EQ(*l.page_size(), (Size{8.5, 11}));
}

TEST(LayoutGrid, SlotsKeepSquareAndClampedCounts) {
    Layout l;
    l.style = Style::ContactSheet;
    auto slots = l.grid_rects();
    ASSERT_TRUE(slots);
    ASSERT_EQ(slots->size(), 12u);
    // The default grid is 3 by 4 with gaps of 0.1: (8 - 0.2) / 3 = 2.6 wide and (10.5 - 0.3) / 4 =
    // 2.55 tall.
    expect_rect((*slots)[0], {0.25, 0.25, 2.6, 2.55});
    expect_rect((*slots)[1], {2.95, 0.25, 2.6, 2.55});
    // Slots run along a row first, so index 3 starts the second row, at 0.25 + 2.55 + 0.1 = 2.9.
    expect_rect((*slots)[3], {0.25, 2.9, 2.6, 2.55});
    l.grid.keep_square = true;
    slots = l.grid_rects();
    // The square takes the shorter side, 2.55. Three of them and two gaps make 7.85 in, and half
    // of the 0.15 in left over moves the row to 0.25 + 0.075 = 0.325.
    expect_rect((*slots)[0], {0.325, 0.25, 2.55, 2.55});
    expect_rect((*slots)[1], {0.325 + 2.65, 0.25, 2.55, 2.55});
    l.grid.keep_square = false;
    l.grid.columns = 0;
    // grid_rects() clamps counts that validate() refuses, so an unvalidated layout still gets
    // slots: 1 * 4 here and 20 * 4 below.
    EXPECT_EQ(l.grid_rects()->size(), 4u) << "0 counts as 1";
    l.grid.columns = 25;
    EXPECT_EQ(l.grid_rects()->size(), 80u) << "25 counts as 20";
    l.grid.columns = 20;
    l.grid.spacing_x = 0.5;
    EXPECT_EQ(l.grid_rects().error().message(), "the grid spacing leaves no room for cells");
    // The grid still has the spacing that just failed; a single image takes the whole printable
    // area and must not depend on it.
    l.style = Style::SingleImage;
    ASSERT_EQ(l.grid_rects()->size(), 1u);
    expect_rect(l.grid_rects()->front(), {0.25, 0.25, 8, 10.5});
    l.page.paper = "nope";
    EXPECT_EQ(l.grid_rects().error().message(), "unknown paper `nope" + UNKNOWN_TAIL);
}

TEST(LayoutPages, CountByStyle) {
    Layout l;
    EXPECT_EQ(l.page_count(0), 1u);
    EXPECT_EQ(l.page_count(7), 7u);
    l.style = Style::ContactSheet;
    EXPECT_EQ(l.page_count(0), 1u);
    // With 12 slots a sheet the count is rounded up: 25 needs 3 pages and 24 exactly 2.
    EXPECT_EQ(l.page_count(25), 3u);
    EXPECT_EQ(l.page_count(24), 2u);
    l.style = Style::CustomPackage;
    l.pages = 3;
    // A custom package has the pages it stores, whatever count is passed in, and a stored 0 is
    // raised to 1.
    EXPECT_EQ(l.page_count(100), 3u);
    l.pages = 0;
    EXPECT_EQ(l.page_count(1), 1u);
}

TEST(LayoutAuto, PackagesOnlyAndPagesFromThePlacements) {
    Layout single;
    EXPECT_EQ(single.auto_layout().error().message(), "cells exist only in the Picture Package and Custom Package styles");
    Layout empty = package(4, {});
    ASSERT_TRUE(empty.auto_layout());
    EXPECT_EQ(empty.pages, 1u);
    std::vector<Cell> six;
    for (std::uint32_t i = 1; i <= 6; ++i) six.push_back(at(i * 10, 0, {0.25, 0.25, 4, 6}));
    Layout l = package(1, six, 61);
    l.cells[2].photo = zorva::catalog::model::PhotoId{12};
    ASSERT_TRUE(l.auto_layout());
    EXPECT_EQ(l.pages, 3u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(l.cells[i].id, (i + 1) * 10) << "ids and order stay";
        EXPECT_LE(l.cells[i].page, 2u);
    }
    EXPECT_EQ(l.cells[2].photo, zorva::catalog::model::PhotoId{12});
    // Packing errors change nothing.
    Layout big = package(1, {at(1, 0, {0.25, 0.25, 9, 12})});
    // The 9 x 12 cell exceeds the 8 x 10.5 in printable area whichever way it is turned; the copy
    // lets the whole layout be compared after the failure.
    const Layout before = big;
    EXPECT_EQ(big.auto_layout().error().message(), "a 9.00 x 12.00 in cell does not fit the printable area");
    EXPECT_EQ(big, before);
}

TEST(LayoutFit, CellsShrinkAndMoveIntoThePrintableArea) {
    Layout l = package(1, {at(1, 0, {1, 1, 5, 7}), at(2, 0, {3, 1, 2, 2}), at(3, 0, {NaN, 1, 2, 2})});
    l.page = with_margins(paper("4x6"), {0.25, 0.25, 0.25, 0.25});
    ASSERT_TRUE(l.fit_cells());
    // The printable area is 3.5 x 5.5 from (0.25, 0.25). Width and height are cut down separately,
    // without keeping 5:7, and then the corner moves from (1, 1) to fit.
    expect_rect(l.cells[0].rect, {0.25, 0.25, 3.5, 5.5});
    // Small enough to keep its size; its right edge at 3 + 2 = 5 lies past 3.75, so x becomes 3.75
    // - 2 = 1.75 and y stays.
    expect_rect(l.cells[1].rect, {1.75, 1, 2, 2});
    EXPECT_TRUE(std::isnan(l.cells[2].rect.x)) << "a cell with a value not finite is left alone";
}

}  // namespace
