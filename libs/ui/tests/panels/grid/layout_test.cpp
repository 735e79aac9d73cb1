/*
 * Checks the geometry of the photo grid: how aspects, groups, a width and a thumb size become
 * cells, header bands, rows and a total height. Cells are indexed by photo, while rows hold
 * half-open photo ranges, and vertical_neighbor and rows_in_band answer from that finished layout.
 * on_screen then moves a cell into screen space, and uncovered gives the rest of the area. Fixed
 * cases pin exact coordinates; seeded random ones check rules, or hold a partial layout against
 * the whole one. The last test compares aspect_of with ImageMagick, so it needs that tool and the
 * sample images on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/meta/extract.h"
#include "zorva/ui/panels/grid/layout.h"

namespace {

using namespace zorva::ui::panels::grid;
using zorva::catalog::model::Photo;
using zorva::catalog::model::PhotoId;
namespace fs = std::filesystem;

// Kept as a double and cast to float where it serves as an aspect; the cast leaves it a NaN.
constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();

// Takes edges in the order left, top, right, bottom, not a width and height. The checks are
// EXPECT, so one wrong edge does not hide the other three.
void expect_rect(const CellRect& r, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(r.x0, x0, 1e-9);
    EXPECT_NEAR(r.y0, y0, 1e-9);
    EXPECT_NEAR(r.x1, x1, 1e-9);
    EXPECT_NEAR(r.y1, y1, 1e-9);
}

TEST(GridLayout, SquareGridColumnsCellsAndPitch) {
    const std::vector<float> a(7, 1.0f);
    // Square cells sit 1 apart: six thumbs of 160 and five gaps need 965 of the 995, a seventh
    // would need 1126. The six then stretch to (995 - 5) / 6 = 165, which makes the pitch 166.
    const GridLayout g = layout(a, {}, true, 995, 160);
    expect_rect(g.cells[0], 4, 4, 169, 169);
    // The sixth cell ends at 4 + 830 + 165 = 999, which is the left margin of 4 plus the full
    // width of 995.
    expect_rect(g.cells[5], 4 + 5 * 166, 4, 4 + 5 * 166 + 165, 169);
    expect_rect(g.cells[6], 4, 170, 169, 335);
    ASSERT_EQ(g.rows.size(), 2u);
    // A row is first photo, one past the last photo, top, bottom. The second row holds photo 6
    // alone, so its range is 6 to 7.
    EXPECT_EQ(g.rows[0], (GridRow{0, 6, 4, 169}));
    EXPECT_EQ(g.rows[1], (GridRow{6, 7, 170, 335}));
    // Height counts whole pitches, so the gap under the last row is included: 336, although the
    // last cell ends at 335.
    EXPECT_DOUBLE_EQ(g.height, 4 + 2 * 166);
    EXPECT_TRUE(g.headers.empty());
}

TEST(GridLayout, SquareGridNarrowerThanOneThumbIsOneFullColumn) {
    const std::vector<float> a(3, 1.0f);
    // The width of 100 cannot hold a thumb of 160, so the cell shrinks to 100 instead of the
    // column count falling to zero. The pitch becomes 101, which puts the second cell at 105.
    const GridLayout g = layout(a, {}, true, 100, 160);
    expect_rect(g.cells[0], 4, 4, 104, 104);
    expect_rect(g.cells[1], 4, 105, 104, 205);
}

// Justified rows use a gap of 6 in both directions. In the case with a full row, two photos of
// aspect 2 at height 160 need 320 + 6 + 320 = 646, more than 406, so the row shrinks to (406 - 6)
// / (2 + 2) = 100. The third photo starts at 104 + 6 = 110 and, not filling its row, keeps height
// 160 and width 1.5 * 160 = 240.
TEST(GridLayout, PhotoGridCases) {
    const struct {
        const char* name;
        std::vector<float> aspects;
        float width, thumb;
        std::vector<CellRect> cells;
    } cases[] = {
        {"panorama_below_thumb_at_full_width", {10.0f}, 1000, 160, {{4, 4, 1004, 104}}},
        {"short_last_row_keeps_thumb_height_left_aligned", {1.0f, 1.0f}, 1000, 160,
         {{4, 4, 164, 164}, {170, 4, 330, 164}}},
        {"zero_aspect_is_a_twentieth", {0.0f}, 1000, 160, {{4, 4, 12, 164}}},
        {"nan_aspect_is_a_twentieth", {static_cast<float>(NAN_D)}, 1000, 160, {{4, 4, 12, 164}}},
        {"full_row_then_short_row", {2.0f, 2.0f, 1.5f}, 406, 160,
         {{4, 4, 204, 104}, {210, 4, 410, 104}, {4, 110, 244, 270}}},
        {"width_below_one_lays_out_as_one", {1.0f}, -50, 160, {{4, 4, 5, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GridLayout g = layout(c.aspects, {}, false, c.width, c.thumb);
        // Must stop the test on a mismatch, since the loop below indexes g.cells by the expected
        // count.
        ASSERT_EQ(g.cells.size(), c.cells.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            expect_rect(g.cells[i], c.cells[i].x0, c.cells[i].y0, c.cells[i].x1, c.cells[i].y1);
    }
}

TEST(GridLayout, GroupsTakeHeaderRowsAndTrailingSpace) {
    const std::vector<float> a(3, 1.0f);
    // An empty group: its header and nothing else; a group past the list's end is cut.
    const std::vector<Group> groups{{0, 0}, {0, 2}, {2, 5}};
    const GridLayout g = layout(a, groups, true, 995, 160);
    ASSERT_EQ(g.headers.size(), 3u);
    // A header is 40 high and spans 0 to 995 + 2 * 4 = 1003, margins included. The empty group
    // adds just these 40, with no trailing space, so the next header starts at 44.
    expect_rect(g.headers[0], 0, 4, 1003, 44);
    expect_rect(g.headers[1], 0, 44, 1003, 84);
    expect_rect(g.cells[0], 4, 84, 169, 249);
    // 84 + one row (166) + 8
    expect_rect(g.headers[2], 0, 258, 1003, 298);
    // Group {2, 5} asks for photos 2 to 6 of a list of three, so photo 2 is its single cell,
    // directly under the header.
    expect_rect(g.cells[2], 4, 298, 169, 463);
    EXPECT_DOUBLE_EQ(g.height, 298 + 166 + 8);

    // With no photos and no groups the height is still the top margin of 4.
    const GridLayout empty = layout({}, {}, false, 800, 160);
    EXPECT_TRUE(empty.cells.empty());
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_DOUBLE_EQ(empty.height, 4);
}

TEST(GridLayout, PhotosNoGroupCoversKeepTheEmptyRectangle) {
    const std::vector<float> a(4, 1.0f);
    const std::vector<Group> groups{{1, 2}};
    // The one group covers photos 1 and 2. Photos 0 and 3 keep their slots in g.cells, so a
    // photo's index stays valid as a cell index.
    const GridLayout g = layout(a, groups, false, 800, 160);
    EXPECT_TRUE(g.cells[0].is_empty());
    EXPECT_TRUE(g.cells[3].is_empty());
    EXPECT_FALSE(g.cells[1].is_empty());
    // Photo 3 belongs to no row, so there is no row to move up from, even though a laid out row
    // exists.
    EXPECT_EQ(vertical_neighbor(g, 3, false), std::nullopt);
}

// Random aspects, groups, widths (below 1 too) and sizes: cells never overlap, a row that
// does not reach the right edge keeps the target height, full rows span exactly 4 … width
// + 4, rows are in y order and every photo a group covers has its cell in its row.
TEST(GridLayout, PropertiesOnRandomLists) {
    // The fixed seed repeats the same lists from run to run with a given standard library, so a
    // failing trace can be reproduced.
    std::mt19937_64 rng(82);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int run = 0; run < 400; ++run) {
        const bool square = run % 3 == 0;
        // Can come out as 0, which also puts the empty list through the checks.
        const std::size_t n = static_cast<std::size_t>(unit(rng) * 300);
        std::vector<float> a(n);
        for (auto& v : a) {
            const double pick = unit(rng);
            // About one aspect in twenty is zero and as many are NaN; the rest lie between 0.02
            // and 6.02, from slivers to wide panoramas.
            v = pick < 0.05 ? 0.0f : pick < 0.1 ? static_cast<float>(NAN_D) : static_cast<float>(0.02 + unit(rng) * 6);
            if (square) v = 1.0f;
        }
        std::vector<Group> groups;
        if (run % 2 == 1) {
            std::size_t at = 0;
            while (at < n) {
                // A count of 0 leaves the position where it was, so empty groups occur, several in
                // a row too. The last group may run past n, which layout has to cut.
                const std::size_t count = static_cast<std::size_t>(unit(rng) * 40);
                groups.push_back({at, count});
                at += count;
            }
        }
        const double wpick = unit(rng);
        // About a tenth of the widths fall between -5 and 15, so negative ones and ones below 1
        // come up regularly.
        const float width = static_cast<float>(wpick < 0.1 ? unit(rng) * 20 - 5 : 1 + unit(rng) * 3000);
        const float thumb = static_cast<float>(90 + unit(rng) * 390);
        SCOPED_TRACE(fmt::format("run {} n {} width {} thumb {} square {}", run, n, width, thumb, square));
        const GridLayout g = layout(a, groups, square, width, thumb);
        // Mirrors the rule that a width below 1 lays out as 1; the right edge is checked against
        // this value, not the raw width.
        const double w = std::max<double>(width, 1);
        ASSERT_EQ(g.cells.size(), n);
        // Low enough that the first row passes the order check without a special case.
        double previous_bottom = -1e300;
        std::size_t previous_end = 0;
        for (const GridRow& row : g.rows) {
            ASSERT_LT(row.start, row.end);
            // Greater or equal, not equal: rows must not share or reorder photos, but the check
            // itself allows a gap between their ranges.
            ASSERT_GE(row.start, previous_end);
            ASSERT_GT(row.bottom, row.top);
            ASSERT_LE(previous_bottom, row.top);
            previous_bottom = row.bottom;
            previous_end = row.end;
            double right = 4;
            for (std::size_t i = row.start; i < row.end; ++i) {
                const CellRect& c = g.cells[i];
                ASSERT_FALSE(c.is_empty()) << i;
                ASSERT_GT(c.width(), 0) << i;
                ASSERT_GE(c.x0, right - 1e-9 * w) << i;  // left of it lies the previous cell
                ASSERT_GE(c.y0, row.top);
                ASSERT_LE(c.y1, row.bottom);
                right = c.x1;
            }
            ASSERT_LE(right, w + 4 + 1e-9 * w);
            // A row ending short of the right edge was not scaled to fit, so it must have the
            // thumb height. Square grids are left out because their cells stretch to the column
            // width, also in a short last row.
            if (!square && right < w + 4 - 1e-6 * w) {
                ASSERT_NEAR(row.bottom - row.top, thumb, 1e-9 * thumb);
            }
            // The converse: a row may be lower than the thumb height just when it was shrunk to
            // span the full width.
            if (!square && row.bottom - row.top < thumb - 1e-6 * thumb) {
                ASSERT_NEAR(right, w + 4, 1e-6 * w);
            }
        }
        ASSERT_LE(previous_bottom, g.height);
        std::size_t covered = 0;
        for (const GridRow& row : g.rows) covered += row.end - row.start;
        std::size_t with_cell = 0;
        for (const CellRect& c : g.cells) with_cell += c.is_empty() ? 0 : 1;
        // Equal totals mean that no photo outside the rows received a cell, since the loop above
        // already found each photo in a row to have one.
        ASSERT_EQ(covered, with_cell);
    }
}

// A layout within a reach: mixed aspects in date groups, reaches at the top, halfway and
// past the end, by depth and by photo, groups known only up to a point. What it lays out
// is the whole layout's, cell for cell and row for row; it reaches the rows asked for; a
// square grid's estimate below is exact, a justified one's near.
TEST(GridLayout, WithinAReachItLaysOutTheWholeLayoutsRows) {
    std::mt19937_64 rng(235);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int run = 0; run < 60; ++run) {
        const bool square = run % 2 == 0;
        const std::size_t n = 200 + static_cast<std::size_t>(unit(rng) * 2000);
        std::vector<float> a(n, 1.0f);
        if (!square)
            for (auto& v : a) v = static_cast<float>(unit(rng) < 0.5 ? 1.5 : 0.4 + unit(rng) * 2.6);
        std::vector<Group> groups;
        if (run % 3 != 0)
            for (std::size_t at = 0; at < n;) {
                // At least 1 and never past n, so these groups are not empty and cover the list
                // exactly.
                const std::size_t count = std::min(n - at, 1 + static_cast<std::size_t>(unit(rng) * 60));
                groups.push_back({at, count});
                at += count;
            }
        const float width = static_cast<float>(300 + unit(rng) * 2500), thumb = static_cast<float>(90 + unit(rng) * 300);
        const GridLayout whole = layout(a, groups, square, width, thumb);
        // Groups known up to one of them; the photos after it are only counted.
        std::size_t known = groups.size(), unknown = 0;
        if (run % 3 == 2) {
            known = groups.size() / 2;
            // Counts the photos after the last known group. With n = 200 and a last known group
            // {40, 30}, it is 200 - 70 = 130.
            unknown = n - (known == 0 ? 0 : groups[known - 1].start + groups[known - 1].count);
        }
        const std::span<const Group> given(groups.data(), known);
        // Aspects are fetched through this callback by index; it refers to the vector a, which has
        // to outlive the layout call.
        const AspectAt at = [&](std::size_t i) { return a[i]; };
        const struct {
            double bottom;
            std::size_t index;
        } reaches[] = {{0, 0}, {whole.height / 2, 0}, {1000, n / 2}, {whole.height * 2, 0}, {500, n - 1}};
        // A reach asks for both a depth and a photo. The pair {1000, n / 2} usually makes the
        // photo decide, {whole.height * 2, 0} asks for more than there is, and index n - 1 asks
        // for the last photo.
        for (const auto& r : reaches) {
            SCOPED_TRACE(fmt::format("run {} n {} square {} width {} thumb {} bottom {} index {} groups {}/{}", run, n,
                                     square, width, thumb, r.bottom, r.index, known, groups.size()));
            const GridLayout part = layout(n, at, given, square, width, thumb, Reach{r.bottom, r.index, unknown});
            ASSERT_LE(part.cells.size(), n);
            // Exact equality, not a tolerance: the partial layout must arrive at the same numbers,
            // so that cells do not move when more of the list is laid out later.
            for (std::size_t i = 0; i < part.cells.size(); ++i) ASSERT_EQ(part.cells[i], whole.cells[i]) << i;
            ASSERT_LE(part.rows.size(), whole.rows.size());
            for (std::size_t i = 0; i < part.rows.size(); ++i) ASSERT_EQ(part.rows[i], whole.rows[i]) << i;
            if (part.complete) {
                ASSERT_EQ(part.rows.size(), whole.rows.size());
                ASSERT_EQ(part.cells.size(), n);
                ASSERT_EQ(part.headers, whole.headers);
                ASSERT_DOUBLE_EQ(part.height, whole.height);
                continue;
            }
            ASSERT_FALSE(part.rows.empty());
            // No row can start after photo n - 1, so for that reach the check below would fail if
            // the layout stopped early; it must run on to the end of the known photos.
            if (part.cells.size() < n - unknown) {  // else stopped where the groups end
                ASSERT_GT(part.exact_bottom, r.bottom);
                ASSERT_GT(part.rows.back().start, r.index) << "a row below the photo's";
            }
            // Headers above exact_bottom come from rows really laid out and must match exactly.
            // Those below it are estimates, checked further down.
            for (std::size_t g = 0; g < part.headers.size(); ++g)
                if (part.headers[g].y0 < part.exact_bottom) ASSERT_EQ(part.headers[g], whole.headers[g]) << g;
            // With all groups known, square rows have one pitch and a row count that follows from
            // the number of photos, so estimated headers and height may differ by rounding alone.
            if (square && unknown == 0) {
                ASSERT_EQ(part.headers.size(), whole.headers.size());
                for (std::size_t g = 0; g < part.headers.size(); ++g)
                    ASSERT_NEAR(part.headers[g].y0, whole.headers[g].y0, 1e-6 * whole.height) << g;
                ASSERT_NEAR(part.height, whole.height, 1e-6 * whole.height);
            } else if (!square && unknown == 0) {
                // Justified row heights depend on aspects not yet read, so the estimate is allowed
                // to be a quarter off.
                ASSERT_NEAR(part.height, whole.height, 0.25 * whole.height);
            }
        }
    }
}

TEST(GridLayout, VerticalNeighbours) {
    // Row 0: photos 0, 1 (2 wide each); row 1: photo 2 alone; groups split rows 1 and 2.
    const std::vector<float> a{2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::vector<Group> groups{{0, 3}, {3, 3}};
    // Two photos of 400 and a gap of 6 fill 806 exactly, with centres at 204 and 610. Photo 2
    // wraps to a row of its own with centre 104, and the second group's centres are 104, 310 and
    // 516.
    const GridLayout g = layout(a, groups, false, 806, 200);
    // The cases below rely on this split into three rows; a different one would make their
    // expected photos meaningless.
    ASSERT_EQ(g.rows.size(), 3u);
    const struct {
        const char* name;
        std::size_t from;
        bool down;
        std::optional<std::size_t> to;
    } cases[] = {
        {"up_from_the_first_row", 1, false, std::nullopt},
        {"down_from_the_last_row", 4, true, std::nullopt},
        {"down_to_the_nearest_centre", 1, true, 2},
        {"up_to_the_nearest_centre_left_wins_over_farther", 2, false, 0},
        {"down_across_a_header", 2, true, 3},
        {"up_across_a_header", 5, false, 2},
        {"past_the_list", 9, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vertical_neighbor(g, c.from, c.down), c.to);
    }
    // A tie: the centre above lies exactly between the centres of two cells below.
    const std::vector<float> tie{3.0f, 1.0f, 3.0f};
    // Photo 0 spans 4 to 310. Below it 102 + 6 + 306 = 414 exceeds 406, so that row shrinks to
    // height 100 with cells 4 to 104 and 110 to 410. Their centres, 54 and 260, both lie 103 from
    // 157.
    const GridLayout t = layout(tie, std::vector<Group>{{0, 1}, {1, 2}}, false, 406, 102);
    ASSERT_DOUBLE_EQ(t.cells[0].center_x(), 157);
    ASSERT_DOUBLE_EQ(t.cells[1].center_x() + t.cells[2].center_x(), 314);
    // On equal distance the left cell wins.
    EXPECT_EQ(vertical_neighbor(t, 0, true), 1u);
}

TEST(GridLayout, RowsInBand) {
    const std::vector<float> a(40, 1.0f);
    const GridLayout g = layout(a, {}, true, 995, 160);  // 7 rows, pitch 166
    // The band ends above the first row, which starts at 4, so the range is empty and sits at 0.
    EXPECT_EQ(rows_in_band(g, 0, 3), (std::pair<std::size_t, std::size_t>{0, 0}));
    // Touching counts at both ends: row 0 ends at 169 and row 1 starts at 170.
    EXPECT_EQ(rows_in_band(g, 169, 170), (std::pair<std::size_t, std::size_t>{0, 2}));
    // Row 2 spans 336 to 501; row 1 ends at 335 and row 3 starts at 502, so both stay out.
    EXPECT_EQ(rows_in_band(g, 400, 500), (std::pair<std::size_t, std::size_t>{2, 3}));
    // The last row ends at 1165. A band below it gives an empty range at the row count, so a loop
    // from first to last does nothing.
    EXPECT_EQ(rows_in_band(g, 5000, 6000), (std::pair<std::size_t, std::size_t>{7, 7}));
}

// Far down a long list the content y is beyond single precision; on screen it is origin +
// (y − offset), exact to a 64th of a point.
TEST(GridLayout, ScreenRectangleFarDownIsExact) {
    const std::vector<float> a(110'000, 1.0f);
    const GridLayout g = layout(a, {}, true, 481, 480);  // one column, pitch 482
    const std::size_t i = 103'800;
    const CellRect& c = g.cells[i];
    // Guards the premise: the cell starts at 4 + 103800 * 482 = 50031604, where neighbouring
    // floats are 4 apart.
    ASSERT_GT(c.y0, 5e7);
    // Places the cell's top 300.25 below the scrolled edge, so with the origin at 100 it must land
    // on 400.25.
    const double offset = c.y0 - 300.25;
    const ScreenRect s = on_screen(c, ScreenOrigin{10.5f, 100.0f}, offset);
    EXPECT_LE(std::abs(s.y0 - 400.25), 1.0 / 64);
    EXPECT_LE(std::abs(s.y1 - (400.25 + 481)), 1.0 / 64);
    EXPECT_LE(std::abs(s.x0 - 14.5), 1.0 / 64);
    // The same sum in single precision misses by points.
    const float naive = static_cast<float>(c.y0) - static_cast<float>(offset) + 100.0f;
    // The offset 50031303.75 rounds to 50031304 as a float, so the difference becomes 300 and the
    // sum 400, a quarter off and well over a 64th.
    EXPECT_GT(std::abs(naive - 400.25f), 1.0 / 64);
}

// The cells on screen and what they leave of the area take each point of it once: pixel
// centres and points on the cells' own edges, inside half-open rectangles as rasterisers fill
// them; rows cut by the area's top and bottom, headers, short rows and photos drawing no cell.
TEST(GridLayout, CellsAndWhatTheyLeaveTakeEachPointOnce) {
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int run = 0; run < 60; ++run) {
        const bool square = run % 2 == 0;
        const std::size_t n = 20 + static_cast<std::size_t>(unit(rng) * 200);
        std::vector<float> a(n, 1.0f);
        if (!square)
            for (auto& v : a) v = static_cast<float>(0.3 + unit(rng) * 2.5);
        std::vector<Group> groups;
        for (std::size_t at = 0; at < n;) {
            const std::size_t count = 1 + static_cast<std::size_t>(unit(rng) * 30);
            groups.push_back({at, count});
            at += count;
        }
        const float width = static_cast<float>(150 + unit(rng) * 250);
        const GridLayout g = layout(a, groups, square, width, static_cast<float>(40 + unit(rng) * 60));
        // Every third run has a whole-numbered top edge; the others mostly have a fractional one,
        // so cell edges fall between pixel centres as well as on simple values.
        const float top = run % 3 == 0 ? 86.0f : static_cast<float>(80 + unit(rng) * 10);
        // The grid with both margins is width + 8 wide, so this area leaves a further strip of 8
        // on the right that no cell reaches.
        const ScreenRect area{0, top, width + 16, top + static_cast<float>(100 + unit(rng) * 150)};
        // The inner max keeps the offset at 0 when the content is shorter than the area.
        const double offset = unit(rng) * std::max(g.height - (area.y1 - area.y0), 0.0);
        SCOPED_TRACE(fmt::format("run {} n {} width {} offset {} square {}", run, n, width, offset, square));
        std::vector<ScreenRect> cells;
        const auto [first, last] = rows_in_band(g, offset, offset + (area.y1 - area.y0));
        // About a tenth of the cells are dropped at random, standing for photos that draw nothing;
        // their places must then come back from uncovered.
        for (std::size_t r = first; r < last; ++r)
            for (std::size_t i = g.rows[r].start; i < g.rows[r].end; ++i)
                if (unit(rng) > 0.1) cells.push_back(on_screen(g.cells[i], {area.x0, area.y0}, offset));
        const std::vector<ScreenRect> parts = uncovered(area, cells);

        // Samples the cells' own edges besides pixel centres, because a gap or overlap narrower
        // than a pixel can slip between the centres.
        std::vector<float> xs{area.x0}, ys{area.y0};
        for (const ScreenRect& c : cells) {
            xs.insert(xs.end(), {c.x0, c.x1});
            ys.insert(ys.end(), {c.y0, c.y1});
        }
        for (float x = 0.5f; x < area.x1; ++x) xs.push_back(x);
        for (float y = std::floor(area.y0) + 0.5f; y < area.y1; ++y) ys.push_back(y);
        // Keeps samples within the half-open range and removes duplicates. It drops edges of cells
        // cut by the area, and a first centre above the top: for a top of 86.7 the loop starts at
        // 86.5.
        const auto inside = [](std::vector<float>& v, float lo, float hi) {
            std::erase_if(v, [&](float t) { return !(t >= lo && t < hi); });
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        };
        inside(xs, area.x0, area.x1);
        inside(ys, area.y0, area.y1);
        std::vector<int> taken(xs.size() * ys.size());
        // Counts the samples a rectangle holds. lower_bound finds the first sample at or after an
        // edge, so a sample on the left or top edge is taken and one on the right or bottom is
        // left to the neighbour. Edges outside the area resolve to the first or one past the last
        // sample, which keeps the index in range.
        const auto take = [&](const ScreenRect& r) {
            const auto from = [](const std::vector<float>& v, float t) {
                return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), t) - v.begin());
            };
            for (std::size_t y = from(ys, r.y0); y < from(ys, r.y1); ++y)
                for (std::size_t x = from(xs, r.x0); x < from(xs, r.x1); ++x) ++taken[y * xs.size() + x];
        };
        for (const ScreenRect& c : cells) take(c);
        for (const ScreenRect& p : parts) take(p);
        // A count of 0 is a hole between cells and parts, 2 or more an overlap. The index splits
        // into column i % xs.size() and row i / xs.size().
        for (std::size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ(taken[i], 1) << "at (" << xs[i % xs.size()] << ", " << ys[i / xs.size()] << ")";
    }
    // Nothing drawn: the whole area.
    const ScreenRect area{0, 10, 50, 60};
    const auto whole = uncovered(area, {});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(std::tie(whole[0].x0, whole[0].y0, whole[0].x1, whole[0].y1), std::tie(area.x0, area.y0, area.x1, area.y1));
}

// The aspect of an oriented photo equals ImageMagick's width over height after
// -auto-orient, also with a crop of the oriented picture.
TEST(GridLayout, AspectOfOrientedPhotosMatchesImageMagick) {
    ASSERT_TRUE(zorva_test::have_tool("convert")) << "ImageMagick's convert is missing: run scripts/install-deps";
    const fs::path dir = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/orientation";
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".jpg") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = zorva_test::read_file(entry.path());
        const auto meta = zorva::meta::extract(bytes);
        // The stored size is the decoded one, before the orientation.
        const auto stored = zorva_test::run("identify -format '%w %h' " + zorva_test::shell_quote(entry.path()),
                                            zorva_test::Stderr::dropped);
        unsigned sw = 0, sh = 0;
        // The command's status is not checked here; output without two numbers ends the test at
        // this point.
        ASSERT_EQ(std::sscanf(stored.output.c_str(), "%u %u", &sw, &sh), 2);
        // Created with the stored size, so for a picture turned by a quarter aspect_of has to swap
        // the sides itself to match the oriented size.
        Photo photo = Photo::create(PhotoId{1}, zorva::catalog::model::Source::file(entry.path().string()), "p.jpg",
                                    "JPG", sw, sh, "2026-01-02T03:04:05");
        // Works on a copy of the develop settings and wraps it anew, instead of changing the
        // shared ones in place.
        auto settings = *photo.develop;
        // A file without an orientation tag counts as upright.
        settings.orientation = meta.orientation.value_or(zorva::geom::Orientation::Normal);
        photo.develop = zorva::catalog::model::SharedSettings(settings);
        const auto oriented = zorva_test::run("convert " + zorva_test::shell_quote(entry.path()) +
                                              " -auto-orient -format '%w %h' info:",
                                              zorva_test::Stderr::dropped);
        ASSERT_EQ(oriented.status, 0);
        double w = 0, h = 0;
        ASSERT_EQ(std::sscanf(oriented.output.c_str(), "%lf %lf", &w, &h), 2);
        EXPECT_NEAR(aspect_of(&photo), w / h, 1e-6);

        // A crop of 0.1 … 0.7 across and 0.25 … 0.75 down the oriented picture.
        settings.crop.geometry.rect = {0.1, 0.25, 0.7, 0.75};
        photo.develop = zorva::catalog::model::SharedSettings(settings);
        // The same crop in pixels: 0.7 - 0.1 = 0.6 of the width and 0.75 - 0.25 = 0.5 of the
        // height. The first +repage resets the canvas after the turn, so that the offsets count
        // from the oriented picture's corner. The casts cut off fractions, which would shift cw /
        // ch, so the sample sizes matter for the 1e-6 check.
        const auto cropped = zorva_test::run(fmt::format(
            "convert {} -auto-orient +repage -crop {}x{}+{}+{} +repage -format '%w %h' info:", zorva_test::shell_quote(entry.path()),
            static_cast<int>(w * 0.6), static_cast<int>(h * 0.5), static_cast<int>(w * 0.1),
            static_cast<int>(h * 0.25)),
            zorva_test::Stderr::dropped);
        ASSERT_EQ(cropped.status, 0);
        double cw = 0, ch = 0;
        ASSERT_EQ(std::sscanf(cropped.output.c_str(), "%lf %lf", &cw, &ch), 2);
        EXPECT_NEAR(aspect_of(&photo), cw / ch, 1e-6);
    }
    // Makes sure the loop ran over the full set of samples; an empty directory would otherwise
    // pass.
    EXPECT_EQ(seen, 16u);
    // Without a photo the aspect falls back to 1.5, so a layout can still reserve a cell of
    // ordinary shape.
    EXPECT_FLOAT_EQ(aspect_of(nullptr), 1.5f);
}

}  // namespace
