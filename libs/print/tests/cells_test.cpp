// Editing package cells and snapping them, with restacking checked against a Python list model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "shared_tools.h"
#include "print_samples.h"
#include "zorva/print/layout.h"

namespace {

using namespace zorva::print::layout;
using print_samples::at;
using print_samples::expect_rect;
using print_samples::NaN;
using print_samples::package;

TEST(PrintCells, AddPlacesOnTheFirstPageWithRoom) {
    Layout l = package();
    ASSERT_EQ(*l.add_cell(4, 6), 1u);
    EXPECT_EQ(l.cells[0], at(1, 0, {0.25, 0.25, 4, 6}));
    // The area is 8 x 10.5 in. Side by side the two would need 4 + 0.1 + 4 = 8.1, and stacked
    // 12.1. Turned to 6 x 4 the second would fit below the first, which is what the message rules
    // out.
    ASSERT_EQ(*l.add_cell(4, 6), 2u);
    EXPECT_EQ(l.cells[1], at(2, 1, {0.25, 0.25, 4, 6})) << "never turned, so a new page";
    EXPECT_EQ(l.pages, 2u);
    // The search starts again at the first page although a second exists by now. The left edge is
    // 0.25 + 4 + 0.1 = 4.35, and the right edge 7.35 stays within 8.25.
    ASSERT_EQ(*l.add_cell(3, 3), 3u);
    EXPECT_EQ(l.cells[2].page, 0u);
    EXPECT_NEAR(l.cells[2].rect.x, 4.35, 1e-12) << "beside the first, past the spacing";
    EXPECT_EQ(l.next_id, 4u);

    // A layout without pages and with a next id of 0: the first cell still gets id 1, and the page
    // it needs is added.
    Layout zero = package(0);
    zero.next_id = 0;
    ASSERT_EQ(*zero.add_cell(1, 1), 1u);
    EXPECT_EQ(zero.next_id, 2u);
    EXPECT_EQ(zero.pages, 1u);
}

// Each row is a layout and a cell size that add_cell must refuse with the exact message.
TEST(PrintCells, AddRefusals) {
    struct Row {
        const char* name;
        Layout layout;
        double w, h;
        std::string error;
    };
    Layout single;
    Layout full = package();
    // All 200 cells lie on the same square inch, so the page has plenty of room and the refusal
    // can come only from the count.
    for (std::uint32_t i = 0; i < 200; ++i) full.cells.push_back(at(i + 1, 0, {0.25, 0.25, 1, 1}));
    Layout fifty = package(50);
    // One cell fills the whole printable area of each page, so another cell would need page 51.
    for (std::uint32_t p = 0; p < 50; ++p) fifty.cells.push_back(at(p + 1, p, {0.25, 0.25, 8, 10.5}));
    Layout bad_page = package();
    bad_page.page.paper = "x";
    const Row rows[] = {
        {"single_image", single, 1, 1, "cells exist only in the Picture Package and Custom Package styles"},
        {"page_error", bad_page, 1, 1,
         "unknown paper `x` (one of a3, a4, a5, letter, legal, tabloid, 4x6, 5x7, 8x10, 13x19 or custom)"},
        {"width", package(), 0.09, 1, "cell width must be a number from 0.1 to 60"},
        {"height", package(), 1, NaN, "cell height must be a number from 0.1 to 60"},
        {"two_hundred_first", full, 1, 1, "at most 200 cells"},
        {"larger_than_the_area", package(), 9, 12, "a 9.00 x 12.00 in cell is larger than the printable area (8.00 x 10.50 in)"},
        {"fifty_full_pages", fifty, 1, 1, "a layout holds at most 50 pages"},
    };
    for (const Row& row : rows) {
        Layout l = row.layout;
        const auto r = l.add_cell(row.w, row.h);
        ASSERT_FALSE(r) << row.name;
        EXPECT_EQ(r.error().message(), row.error) << row.name;
        // Comparing whole layouts covers the pages and next_id as well as the cells, so a refused
        // request may not leave a number used up or a page added.
        EXPECT_EQ(l, row.layout) << row.name << ": nothing changed";
    }
}

// A stuck "nextId" would hand out an id a cell has already.
TEST(PrintCells, AStuckNextIdNeverGivesATakenId) {
    Layout l = package();
    // The id 4294967295 is the largest 32-bit value, so next_id cannot be raised past it without
    // wrapping to 0. With that id and 1 taken, the search for a free one gives 2, and the next
    // call gives 3.
    l.cells = {at(4294967295u, 0, {0.25, 0.25, 1, 1}), at(1, 0, {2, 0.25, 1, 1})};
    l.next_id = 4294967295u;
    const auto id = l.add_cell(1, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 2u) << "the smallest free id";
    EXPECT_EQ(l.next_id, 4294967295u);
    EXPECT_TRUE(l.validate()) << "no two cells share an id";
    EXPECT_EQ(*l.add_cell(1, 1), 3u);
}

TEST(PrintCells, MoveResizePagePhotoAndOverlaps) {
    Layout l = package(2);
    l.cells = {at(1, 0, {0.25, 0.25, 4, 6}), at(2, 1, {1, 1, 2, 2})};
    // The move is clamped, not refused: the right limit is 8.25 - 4 = 4.25 and the top limit 0.25.
    EXPECT_EQ(*l.move_cell(1, 10, -3), (Rect{4.25, 0.25, 4, 6}));
    EXPECT_EQ(l.move_cell(1, NaN, 0).error().message(), "position must be finite");
    EXPECT_EQ(l.move_cell(9, 1, 1).error().message(), "no cell 9");
    // The size is cut to the 8 x 10.5 in of the printable area first, which leaves 0.25, 0.25 as
    // the only position that fits.
    EXPECT_EQ(*l.resize_cell(1, {3, 3, 20, 20}), (Rect{0.25, 0.25, 8, 10.5}));
    EXPECT_EQ(l.resize_cell(1, {3, 3, 0.05, 1}).error().message(), "cell width must be a number from 0.1 to 60");
    // The limits on the size apply to the request itself: 61 in is refused even though clamping
    // would have made it fit.
    EXPECT_EQ(l.resize_cell(1, {3, 3, 1, 61}).error().message(), "cell height must be a number from 0.1 to 60");
    EXPECT_EQ(l.resize_cell(1, {NaN, 3, 1, 1}).error().message(), "rectangle must be finite");
    // Pages count from 0, so in a layout of two pages the index 2 is the first one out of range.
    EXPECT_EQ(l.set_cell_page(1, 2).error().message(), "the layout has 2 pages");
    EXPECT_EQ(l.set_cell_page(7, 1).error().message(), "no cell 7");
    ASSERT_TRUE(l.set_cell_page(1, 1));
    EXPECT_EQ(l.cells[0].page, 1u);
    // Cell 1 still fills the printable area after the resize, so it covers cell 2 once both are on
    // the same page.
    EXPECT_TRUE(l.has_overlaps());
    ASSERT_TRUE(l.set_cell_photo(2, zorva::catalog::model::PhotoId{5}));
    EXPECT_EQ(l.cells[1].photo, zorva::catalog::model::PhotoId{5});
    ASSERT_TRUE(l.set_cell_photo(2, std::nullopt));
    EXPECT_FALSE(l.cells[1].photo);
    EXPECT_EQ(l.set_cell_photo(3, std::nullopt).error().message(), "no cell 3");
    Layout single;
    // The same cells under the default style: a photo can still be set, whereas moving a cell is
    // refused because of the style.
    single.cells = l.cells;
    EXPECT_TRUE(single.set_cell_photo(2, zorva::catalog::model::PhotoId{1})) << "no style check";
    EXPECT_EQ(single.move_cell(2, 1, 1).error().message(), "cells exist only in the Picture Package and Custom Package styles");

    Layout touching = package();
    touching.cells = {at(1, 0, {1, 1, 1, 1}), at(2, 0, {2, 1, 1, 1})};
    EXPECT_FALSE(touching.has_overlaps()) << "sharing an edge";
    // The cells now share a corner of 0.01 x 0.01 in, which is enough to count as an overlap.
    touching.cells[1].rect.x = 1.99;
    touching.cells[1].rect.y = 1.99;
    EXPECT_TRUE(touching.has_overlaps());
    touching.cells[1].page = 1;
    EXPECT_FALSE(touching.has_overlaps()) << "other page";
    // An intrusion of half a millionth of an inch, as rounding may leave between neighbours, still
    // counts as touching.
    touching.cells[1] = at(2, 0, {2 - 0.5e-6, 1, 1, 1});
    EXPECT_FALSE(touching.has_overlaps()) << "within the tolerance";
}

TEST(PrintCells, RestackAmongTheCellsOfOnePage) {
    Layout l = package(2);
    // The order in the list is the stacking order, with the last cell on top. The rectangles are
    // empty because restacking looks at the page and not at positions.
    l.cells = {at(1, 0, {}), at(2, 1, {}), at(3, 0, {}), at(4, 0, {})};
    const auto ids = [&] {
        std::string out;
        for (const Cell& c : l.cells) out += std::to_string(c.id);
        return out;
    };
    ASSERT_TRUE(l.restack(4, Restack::Forward));
    EXPECT_EQ(ids(), "1234") << "already on top";
    ASSERT_TRUE(l.restack(4, Restack::ToBack));
    EXPECT_EQ(ids(), "4123") << "before the other two; cell 2 of the other page keeps its order";
    ASSERT_TRUE(l.restack(4, Restack::ToFront));
    EXPECT_EQ(ids(), "1234");
    // Forward steps over the next cell of the same page, not the next in the list: cell 1 passes 3
    // and so also ends up after cell 2 of the other page.
    ASSERT_TRUE(l.restack(1, Restack::Forward));
    EXPECT_EQ(ids(), "2314");
    // Page 0 now holds 3, 1, 4 from bottom to top, so one step back puts 4 directly below 1.
    ASSERT_TRUE(l.restack(4, Restack::Backward));
    EXPECT_EQ(ids(), "2341");
    EXPECT_EQ(l.restack(9, Restack::ToBack).error().message(), "no cell 9");
}

// Restacking as a list model in Python says it (the cell taken out and put directly above or
// below the cell that held its new place), over random request sequences.
TEST(PrintCells, RestackMatchesAListModel) {
    zorva_test::require_tool("python3");
    // A fixed seed repeats the same sequences on each run, so a mismatch can be reproduced.
    std::mt19937 rng(42);
    // An input line holds the page of each cell and then requests as id:kind; the answer is the
    // order after each request. For "0,1,0 0:u" cells 0 and 2 share a page, so cell 0 is taken out
    // and put behind cell 2, which gives 1,2,0. The target is looked up after the removal because
    // its index may have moved.
    std::string script =
        "import sys\n"
        "for line in sys.stdin:\n"
        "    f = line.split()\n"
        "    pages = [int(x) for x in f[0].split(',')]\n"
        "    cells = list(range(len(pages)))\n"
        "    out = []\n"
        "    for req in f[1:]:\n"
        "        cid, kind = req.split(':')\n"
        "        cid = int(cid)\n"
        "        page = pages[cid]\n"
        "        same = [c for c in cells if pages[c] == page]\n"
        "        j = same.index(cid)\n"
        "        e = {'b': 0, 'd': max(j - 1, 0), 'u': min(j + 1, len(same) - 1), 'f': len(same) - 1}[kind]\n"
        "        if e != j:\n"
        "            target = same[e]\n"
        "            cells.remove(cid)\n"
        "            k = cells.index(target)\n"
        "            cells.insert(k + 1 if e > j else k, cid)\n"
        "        out.append(','.join(map(str, cells)))\n"
        "    print(' '.join(out))\n";
    zorva_test::TempDir dir;
    zorva_test::write_text(dir.path() / "model.py", script);
    std::string input;
    std::vector<std::string> ours;
    for (int round = 0; round < 200; ++round) {
        // One to eight cells over three pages, so some rounds have pages with a single cell or
        // none, where a request has nothing to change.
        const std::size_t n = 1 + rng() % 8;
        Layout l = package(3);
        std::string pages;
        for (std::size_t i = 0; i < n; ++i) {
            const auto page = static_cast<std::uint32_t>(rng() % 3);
            // Ids start at 0 here because the model uses a cell's id as its index in the list of
            // pages.
            l.cells.push_back(at(static_cast<std::uint32_t>(i), page, {}));
            pages += (i ? "," : "") + std::to_string(page);
        }
        input += pages;
        std::string line;
        // The ten requests build on one another, so a wrong order also shows in the steps after
        // it.
        for (int k = 0; k < 10; ++k) {
            const auto id = static_cast<std::uint32_t>(rng() % n);
            const char kinds[] = {'b', 'd', 'u', 'f'};
            const char kind = kinds[rng() % 4];
            input += " " + std::to_string(id) + ":" + kind;
            const Restack req = kind == 'b' ? Restack::ToBack : kind == 'd' ? Restack::Backward
                                : kind == 'u' ? Restack::Forward : Restack::ToFront;
            ASSERT_TRUE(l.restack(id, req));
            // The order is recorded after each request in the model's own format, commas within an
            // order and spaces between orders, so that plain text can be compared.
            std::string order;
            for (std::size_t i = 0; i < l.cells.size(); ++i) order += (i ? "," : "") + std::to_string(l.cells[i].id);
            line += (k ? " " : "") + order;
        }
        input += "\n";
        ours.push_back(line);
    }
    // All rounds go through one Python process, which is far cheaper than starting one for each of
    // them.
    zorva_test::write_text(dir.path() / "in.txt", input);
    const auto ran = zorva_test::run("/usr/bin/python3 " + zorva_test::shell_quote(dir.path() / "model.py") + " < " +
                                         zorva_test::shell_quote(dir.path() / "in.txt"),
                                     zorva_test::Stderr::dropped);
    ASSERT_EQ(ran.status, 0);
    std::istringstream theirs(ran.output);
    std::string line;
    for (const std::string& mine : ours) {
        // Fails when the model printed fewer lines than there were rounds, so a script that stops
        // early cannot pass.
        ASSERT_TRUE(std::getline(theirs, line));
        EXPECT_EQ(mine, line);
    }
}

TEST(PrintSnap, CandidatesByMode) {
    Layout l = package();
    l.cells = {at(1, 0, {1, 1, 2, 2}), at(2, 0, {4, 4, 1, 1}), at(3, 1, {5, 5, 1, 1})};
    l.pages = 2;
    auto c = l.candidates(0, 1, Snap::Cells, 0.01);
    ASSERT_TRUE(c) << "the grid size matters only in grid mode";
    // The printable edges come first, then those of cell 2. Cell 1 is the excluded one and cell 3
    // lies on the other page, so neither adds a line.
    EXPECT_EQ(c->xs, (std::vector<double>{0.25, 8.25, 4, 5}));
    EXPECT_EQ(c->ys, (std::vector<double>{0.25, 10.75, 4, 5}));
    EXPECT_TRUE(l.candidates(0, 1, Snap::Off, NaN)->xs.empty());
    EXPECT_EQ(l.candidates(0, 1, Snap::Grid, 0.01).error().message(), "grid size must be a number from 0.05 to 10");
    c = l.candidates(0, 1, Snap::Grid, 0.25);
    // 8 / 0.25 = 32 steps make 33 lines, and the far edge is the 34th. The height of 10.5 gives 42
    // steps, hence 43 + 1 = 44 lines.
    ASSERT_EQ(c->xs.size(), 34u);
    EXPECT_EQ(c->xs.front(), 0.25);
    EXPECT_EQ(c->xs[1], 0.5);
    EXPECT_EQ(c->xs[32], 8.25);
    EXPECT_EQ(c->xs[33], 8.25) << "the far edge once more";
    EXPECT_EQ(c->ys.size(), 44u);
}

TEST(PrintSnap, EdgesMovesAndResizes) {
    const std::vector<double> lines = {1, 2, 2.5};
    // These numbers are exact in binary, so both distances are truly 0.25 and the case tests the
    // tie and not a rounding error.
    EXPECT_EQ(snap_edge(lines, 2.25, 0.3), 2.0) << "equal distance: the earlier";
    EXPECT_EQ(snap_edge(lines, 2.4, 0.3), 2.5);
    EXPECT_EQ(snap_edge(lines, 3.0, 0.3), std::nullopt);
    // Even a line at distance 0 fails the comparison with -1. The methods of the layout raise a
    // negative tolerance to 0 first, which is why they behave differently.
    EXPECT_EQ(snap_edge(lines, 2.0, -1), std::nullopt) << "a negative tolerance as given snaps nothing here";

    Layout l = package();
    l.cells = {at(1, 0, {1, 1, 2, 2}), at(2, 0, {5, 5, 1, 1})};
    // The left edge 0.05 right of cell 1's right edge (3).
    auto moved = l.snap_move(2, {3.05, 5, 1, 1}, Snap::Cells, 0.25, 0.1);
    ASSERT_TRUE(moved);
    expect_rect(*moved, {3, 5, 1, 1});
    // The right edge 0.04 from the printable area's right edge at the same time: the smaller wins.
    l.cells.push_back(at(3, 0, {7.3, 8, 0.5, 0.5}));
    // The right edge is at 3.05 + 4.21 = 7.26, which is 0.04 short of cell 3's left edge. That
    // beats the 0.05 back to the line at 3, so the cell moves right and not left.
    moved = l.snap_move(2, {3.05, 5, 4.21, 1}, Snap::Cells, 0.25, 0.1);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x, 3.09, 1e-9) << "right edge 7.26 to 7.3, a shift of 0.04";
    // A negative tolerance snaps only exact positions.
    moved = l.snap_move(2, {3.0000001, 5, 1, 1}, Snap::Cells, 0.25, -0.5);
    // The left edge is a ten-millionth off the line, which a tolerance of 0 does not accept, so
    // the position comes back unchanged.
    EXPECT_EQ(moved->x, 3.0000001);
    moved = l.snap_move(2, {3, 5, 1, 1}, Snap::Cells, 0.25, -0.5);
    EXPECT_EQ(moved->x, 3.0);
    // Results are clamped into the printable area.
    moved = l.snap_move(2, {20, -4, 1, 1}, Snap::Off, 0.25, 0.1);
    // The right limit for a cell 1 in wide is 8.25 - 1 = 7.25, and the top limit is 0.25. Clamping
    // applies with snapping off as well.
    expect_rect(*moved, {7.25, 0.25, 1, 1});
    EXPECT_EQ(l.snap_move(2, {1, 1, 1, 1}, Snap::Cells, 0.25, NaN).error().message(), "rectangle must be finite");
    EXPECT_EQ(l.snap_move(8, {1, 1, 1, 1}, Snap::Cells, 0.25, 0.1).error().message(), "no cell 8");
    EXPECT_EQ(l.snap_move(2, {1, 1, 1, 1}, Snap::Grid, 11, 0.1).error().message(), "grid size must be a number from 0.05 to 10");

    auto resized = l.snap_resize(2, {5, 5, 2.27, 1}, Snap::Cells, 0.25, 0.1);
    ASSERT_TRUE(resized);
    // The right edge at 5 + 2.27 = 7.27 is 0.03 from cell 3's left edge at 7.3, so the width
    // becomes 2.3.
    EXPECT_NEAR(resized->w, 7.3 - 5, 1e-12) << "the right edge reaches the candidate exactly";
    resized = l.snap_resize(2, {5, 5, -3, -3}, Snap::Off, 0.25, 0.1);
    // Both far edges end up left of and above the fixed corner, and the minimum size replaces the
    // negative one.
    EXPECT_EQ(*resized, (Rect{5, 5, 0.1, 0.1}));
    resized = l.snap_resize(2, {7, 9, 30, 1}, Snap::Off, 0.25, 0.1);
    EXPECT_EQ(resized->w, 30) << "not clamped: the resize does that";
}

// Random drags in every mode: a snapped edge lands on a candidate, no further than the
// tolerance, and the moved cell stays in the printable area.
TEST(PrintSnap, Properties) {
    std::mt19937 rng(7);
    // Positions reach beyond the printable area on each side, so the clamp is exercised along with
    // the snap.
    std::uniform_real_distribution<double> pos(-2, 11), size(0.1, 5), tol(0, 0.5);
    for (int round = 0; round < 3000; ++round) {
        Layout l = package();
        for (std::uint32_t i = 1; i <= 4; ++i) l.cells.push_back(at(i, 0, {pos(rng), pos(rng), size(rng), size(rng)}));
        // The rounds take turns, so each of the three modes gets a thousand of them.
        const Snap mode = round % 3 == 0 ? Snap::Off : round % 3 == 1 ? Snap::Cells : Snap::Grid;
        const Rect proposed{pos(rng), pos(rng), size(rng), size(rng)};
        const double t = tol(rng);
        // The same page and excluded cell that snap_move uses for cell 1, so the lines checked
        // below are those it chose from.
        const auto lines = *l.candidates(0, 1, mode, 0.25);
        const auto moved = l.snap_move(1, proposed, mode, 0.25, t);
        ASSERT_TRUE(moved);
        const Rect p = *l.printable();
        EXPECT_GE(moved->x, p.x - 1e-12);
        EXPECT_GE(moved->y, p.y - 1e-12);
        if (proposed.w <= p.w) EXPECT_LE(moved->x2(), p.x2() + 1e-9);
        if (proposed.h <= p.h) EXPECT_LE(moved->y2(), p.y2() + 1e-9);
        // Clamping may push a cell further than the tolerance and off its line, so the checks on
        // the shift apply only to cells strictly inside the area's left and right edges.
        const bool clamped_x = !(moved->x > p.x && moved->x2() < p.x2());
        if (!clamped_x) {
            EXPECT_LE(std::fabs(moved->x - proposed.x), t + 1e-12);
            if (moved->x != proposed.x) {
                // Either edge may be the one that snapped, and adding the shift rounds a little,
                // hence the comparison of both with a small margin.
                const bool on_line = std::any_of(lines.xs.begin(), lines.xs.end(), [&](double c) {
                    return std::fabs(c - moved->x) < 1e-9 || std::fabs(c - moved->x2()) < 1e-9;
                });
                EXPECT_TRUE(on_line) << "a shifted cell has an edge on a candidate";
            }
        }
        const auto resized = l.snap_resize(1, proposed, mode, 0.25, t);
        const double right = proposed.x2();
        if (const auto edge = snap_edge(lines.xs, right, t)) {
            EXPECT_LE(std::fabs(*edge - right), t);
            // When the line found is less than 0.1 from the left edge, the minimum width wins and
            // the right edge does not reach it.
            if (*edge - proposed.x >= 0.1) EXPECT_NEAR(resized->x2(), *edge, 1e-9);
        } else {
            // With no line in reach the proposed width must come back. Taking x from the right
            // edge again costs some rounding, which the margin allows for.
            EXPECT_NEAR(resized->w, std::max(proposed.w, 0.1), 1e-12);
        }
    }
}

}  // namespace
