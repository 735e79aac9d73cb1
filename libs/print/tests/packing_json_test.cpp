// Package packing with its properties on random item lists, and the layout records' JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "print_samples.h"
#include "zorva/print/layout_json.h"
#include "zorva/print/packing.h"
#include "print_samples.h"
#include "zorva/json/json.h"
#include "zorva/json/value_dump.h"

namespace {

using namespace zorva::print::layout;
using print_samples::expect_rect;
namespace zj = zorva::json;

// On the 7.5 by 10 area a second 4 by 6 cell fails beside the first (4 + 0.25 + 4 = 8.25) and,
// turned, below it (6 + 0.25 + 4 = 10.25), so it opens page 1. An area of 8 by 10.5 has room for
// the turned one, at y = 0.25 + 6 + 0.25 = 6.5.
TEST(PrintPack, PlacesAndPages) {
    const std::vector<Item> two = {{4, 6}, {4, 6}};
    auto p = pack(two, {0.25, 0.25, 7.5, 10}, true, 0.25);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ((*p)[0], (Placement{0, {0.25, 0.25, 4, 6}, false}));
    EXPECT_EQ((*p)[1], (Placement{1, {0.25, 0.25, 4, 6}, false}));
    p = pack(two, {0.25, 0.25, 8, 10.5}, true, 0.25);
    EXPECT_EQ((*p)[1].page, 0u);
    EXPECT_TRUE((*p)[1].turned);
    expect_rect((*p)[1].rect, {0.25, 6.5, 6, 4});

    const std::vector<Item> four(4, Item{3, 3});
    p = pack(four, {0, 0, 6, 6}, true, 0);
    ASSERT_TRUE(p);
    // Equal cells fill a row from left to right before the next row starts.
    const Rect order[] = {{0, 0, 3, 3}, {3, 0, 3, 3}, {0, 3, 3, 3}, {3, 3, 3, 3}};
    for (std::size_t i = 0; i < 4; ++i) expect_rect((*p)[i].rect, order[i]);

    const std::vector<Item> whole = {{7.5, 10}};
    // Spacing separates cells from each other and is not added at the area's edge. An item as
    // large as the area therefore fits even with a spacing of 0.3.
    EXPECT_EQ(pack(whole, {0.25, 0.25, 7.5, 10}, true, 0.3)->front().rect, (Rect{0.25, 0.25, 7.5, 10})) << "as large as the area";
    const std::vector<Item> wide = {{10, 7.5}};
    p = pack(wide, {0.25, 0.25, 7.5, 10}, true, 0.1);
    EXPECT_TRUE(p->front().turned);
    expect_rect(p->front().rect, {0.25, 0.25, 7.5, 10});
    EXPECT_FALSE(pack(wide, {0.25, 0.25, 7.5, 10}, false, 0.1)) << "no turning allowed";
    // The two squares stack to 5 + 0.1 + 5 = 10.1 within 10.2. Turning a square changes nothing,
    // so the flag must stay false even though turning is allowed.
    const std::vector<Item> square = {{5, 5}, {5, 5}};
    p = pack(square, {0, 0, 5, 10.2}, true, 0.1);
    EXPECT_FALSE((*p)[0].turned || (*p)[1].turned) << "a square is never turned";
    // An empty list is a success with no placements, not a refusal.
    EXPECT_TRUE(pack({}, {0, 0, 1, 1}, true, 0)->empty());
}

TEST(PrintPack, Refusals) {
    const std::vector<Item> one = {{1, 1}};
    struct Row {
        const char* name;
        std::vector<Item> items;
        Rect area;
        double spacing;
        std::string error;
    };
    // Several rows sit just outside a limit: 60.0001 for the spacing, 0.09 for a side, 201 items,
    // a 51st full page. The bad width belongs to the second item, so checking the first alone
    // would miss it.
    const Row rows[] = {
        {"no_area", one, {0, 0, 0, 1}, 0, "no printable area to pack into"},
        {"nan_area", one, {std::nan(""), 0, 1, 1}, 0, "no printable area to pack into"},
        {"spacing_above", one, {0, 0, 100, 100}, 60.0001, "spacing must be a number from 0 to 60"},
        {"spacing_negative", one, {0, 0, 100, 100}, -0.1, "spacing must be a number from 0 to 60"},
        {"two_hundred_one", std::vector<Item>(201, Item{1, 1}), {0, 0, 100, 100}, 0, "at most 200 cells"},
        {"width", {{1, 1}, {0.09, 1}}, {0, 0, 100, 100}, 0, "cell width must be a number from 0.1 to 60"},
        {"height", {{1, 61}}, {0, 0, 100, 100}, 0, "cell height must be a number from 0.1 to 60"},
        {"too_large", {{9, 12}}, {0.25, 0.25, 8, 10.5}, 0.1, "a 9.00 x 12.00 in cell does not fit the printable area"},
        {"fifty_first_page", std::vector<Item>(51, Item{8, 10.5}), {0.25, 0.25, 8, 10.5}, 0.1, "the cells need more than 50 pages"},
        // The 51st page is refused before the item that fits no page at all is tried.
        {"fifty_first_page_before_too_large", [] {
             std::vector<Item> v(50, Item{8, 10.5});
             v.push_back({0.5, 0.5});
             v.push_back({0.5, 0.5});
             return v;
         }(), {0.25, 0.25, 8, 10.5}, 60, "the cells need more than 50 pages"},
    };
    for (const Row& row : rows) {
        const auto r = pack(row.items, row.area, true, row.spacing);
        ASSERT_FALSE(r) << row.name;
        EXPECT_EQ(r.error().message(), row.error) << row.name;
    }
    // The limits themselves are allowed: 200 items, sides of 0.1 and a spacing of 60. One item has
    // no neighbour to keep apart from, so that spacing costs it no room.
    EXPECT_TRUE(pack(std::vector<Item>(200, Item{0.1, 0.1}), {0, 0, 10, 10}, true, 0)) << "200 items of the least width";
    EXPECT_TRUE(pack(std::vector<Item>(1, Item{1, 1}), {0, 0, 10, 10}, true, 60)) << "spacing 60";
}

// Random item lists: inside the area, apart by the spacing, at most 50 pages, the same every
// time; and every occupy keeps the free list maximal and clear of placed cells.
TEST(PrintPack, PropertiesOnRandomItems) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> side(0.1, 10), gap(0, 1);
    // Sides go up to 10 and the area is 12.5 by 18.5, so any single item fits on an empty page.
    // The page limit is thus the only refusal a round may meet. Larger sides or a smaller area
    // would break that check.
    const Rect area{0.25, 0.25, 12.5, 18.5};
    for (int round = 0; round < 60; ++round) {
        std::vector<Item> items(1 + rng() % 200);
        for (Item& it : items) it = {side(rng), side(rng)};
        const double spacing = gap(rng);
        const auto placed = pack(items, area, true, spacing);
        if (!placed) {
            EXPECT_EQ(placed.error().message(), "the cells need more than 50 pages");
            continue;
        }
        EXPECT_EQ(pack(items, area, true, spacing), placed) << "deterministic";
        std::uint32_t pages = 0;
        for (std::size_t i = 0; i < placed->size(); ++i) {
            const Placement& a = (*placed)[i];
            // Page numbers count from 0, so the highest one plus 1 is the number of pages compared
            // with the limit of 50.
            pages = std::max(pages, a.page + 1);
            EXPECT_GE(a.rect.x, area.x - 1e-6);
            EXPECT_GE(a.rect.y, area.y - 1e-6);
            EXPECT_LE(a.rect.x2(), area.x2() + 1e-6);
            EXPECT_LE(a.rect.y2(), area.y2() + 1e-6);
            for (std::size_t k = i + 1; k < placed->size(); ++k) {
                const Placement& b = (*placed)[k];
                if (b.page != a.page) continue;
                // Two cells on one page are apart if a gap of at least the spacing lies between
                // them in one direction: left, right, above or below. The 1e-6 absorbs rounding in
                // the sums; without it, cells placed at exactly the spacing could fail.
                const bool apart = a.rect.x2() + spacing <= b.rect.x + 1e-6 || b.rect.x2() + spacing <= a.rect.x + 1e-6 ||
                                   a.rect.y2() + spacing <= b.rect.y + 1e-6 || b.rect.y2() + spacing <= a.rect.y + 1e-6;
                EXPECT_TRUE(apart) << "items " << i << " and " << k;
            }
        }
        EXPECT_LE(pages, 50u);
    }

    for (int round = 0; round < 200; ++round) {
        // This part drives the free list directly, without pages or spacing. It starts as one 20
        // by 20 rectangle and stops early once nothing fits.
        Free free{{{0, 0, 20, 20}}};
        std::vector<Rect> used;
        for (int k = 0; k < 25; ++k) {
            const auto fit = free.best_fit(true, side(rng) / 2, side(rng) / 2);
            if (!fit) break;
            // The rectangle must be occupied as soon as it is chosen, since the next best_fit
            // relies on the updated list. The checks run after every single step, so a failure
            // points at the step that caused it.
            free.occupy(fit->rect);
            used.push_back(fit->rect);
            for (std::size_t i = 0; i < free.rects.size(); ++i) {
                const Rect& a = free.rects[i];
                for (std::size_t j = 0; j < free.rects.size(); ++j) {
                    if (i == j) continue;
                    const Rect& b = free.rects[j];
                    // The loops visit each pair in both orders, so either rectangle may be the
                    // inner one. Equal rectangles count as inside each other, which means
                    // duplicates in the list fail too.
                    const bool inside = a.x >= b.x - 1e-6 && a.y >= b.y - 1e-6 && a.x2() <= b.x2() + 1e-6 && a.y2() <= b.y2() + 1e-6;
                    EXPECT_FALSE(inside) << "a free rectangle inside another";
                }
                for (const Rect& u : used) {
                    // The tolerance works the other way here: rectangles that merely touch, or
                    // overlap by less than 1e-6, do not count as overlapping.
                    const bool overlap = a.x < u.x2() - 1e-6 && u.x < a.x2() - 1e-6 && a.y < u.y2() - 1e-6 && u.y < a.y2() - 1e-6;
                    EXPECT_FALSE(overlap) << "a free rectangle over a placed cell";
                }
            }
        }
    }
}

std::string text_of(const Layout& l) { return zorva::json::dump_text(zj::to_value(l)); }

// The exact text is pinned: keys in alphabetical order, camel case names, and whole doubles
// written with a decimal point, such as 11.0. Changing a default, a key or the number format
// changes these strings.
TEST(PrintLayoutJson, GoldenTexts) {
    EXPECT_EQ(text_of(Layout{}),
              R"({"cells":[],"grid":{"columns":3,"keepSquare":false,"rows":4,"spacingX":0.1,"spacingY":0.1},)"
              R"("nextId":1,"page":{"customHeight":11.0,"customWidth":8.5,"margins":{"bottom":0.25,"left":0.25,"right":0.25,)"
              R"("top":0.25},"orientation":"portrait","paper":"letter"},"pages":1,"spacing":0.1,"style":"singleImage"})");
    Layout package;
    package.style = Style::CustomPackage;
    package.pages = 2;
    package.next_id = 3;
    package.cells = {Cell{1, 0, {0.25, 0.25, 4, 6}, zorva::catalog::model::PhotoId{12}}, Cell{2, 1, {1, 2, 3.5, 5}, std::nullopt}};
    // A cell without a photo leaves the key out instead of writing null, as the second cell shows.
    EXPECT_EQ(zorva::json::dump_text(zj::to_value(package)["cells"]),
              R"([{"id":1,"page":0,"photo":12,"rect":{"h":6.0,"w":4.0,"x":0.25,"y":0.25}},)"
              R"({"id":2,"page":1,"rect":{"h":5.0,"w":3.5,"x":1.0,"y":2.0}}])");
    EXPECT_EQ(zorva::json::dump_text(zj::to_value(Guides{})),
              R"({"gridSize":0.25,"showBleed":false,"showCells":true,"showDimensions":false,"showMargins":true,)"
              R"("showPageGrid":false,"showRulers":true,"snap":"cells","units":"in"})");
}

TEST(PrintLayoutJson, ReadingDefaultsAndForms) {
    auto page = zj::from_text<PageSetup>(R"({"paper":"a4"})");
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, (PageSetup{"a4", 8.5, 11, Orientation::Portrait, {}}));
    // Defaults apply inside nested records too: giving only the top margin leaves the other three
    // at 0.25.
    page = zj::from_text<PageSetup>(R"({"margins":{"top":1}})");
    EXPECT_EQ(page->margins, (Margins{1, 0.25, 0.25, 0.25}));
    // Array values are taken in field order: paper, width, height, orientation. The fifth field,
    // the margins, is absent and takes its default.
    page = zj::from_text<PageSetup>(R"(["a5", 2, 3, {"landscape": null}])");
    EXPECT_EQ(*page, (PageSetup{"a5", 2, 3, Orientation::Landscape, {}})) << "array form, enumeration as an object";
    auto layout = zj::from_text<Layout>(R"({"style":"contactSheet"})");
    Layout want;
    want.style = Style::ContactSheet;
    EXPECT_EQ(*layout, want);
    // A null photo reads as no photo, the same as a missing key, although the writer does not
    // produce null for it.
    auto cell = zj::from_text<Cell>(R"({"id":4,"photo":null})");
    EXPECT_FALSE(cell->photo);
    cell = zj::from_text<Cell>(R"({"id":4,"photo":12})");
    EXPECT_EQ(cell->photo, zorva::catalog::model::PhotoId{12});
    EXPECT_FALSE(zj::to_value(Cell{}).contains("photo"));
}

TEST(PrintLayoutJson, WhatTheReaderRefuses) {
    struct Row {
        const char* text;
        std::string contains;
    };
    // Reading is strict about names but lenient about gaps: a missing key takes its default, while
    // an unknown, repeated or wrongly typed one is an error. Variants are case sensitive, and null
    // stands in for no number.
    const Row page_rows[] = {
        {R"({"paper":"a4","colour":1})", "unknown field `colour`, expected one of `paper`, `customWidth`, `customHeight`, `orientation`, `margins`"},
        {R"({"paper":"a4","paper":"a3"})", "duplicate field `paper`"},
        {R"({"paper":4})", "invalid type"},
        {R"({"customWidth":"8"})", "invalid type"},
        {R"({"customWidth":null})", "invalid type"},
        {R"({"orientation":"Landscape"})", "unknown variant `Landscape`, expected `portrait` or `landscape`"},
        {R"({"margins":{"top":1,"inner":2}})", "unknown field `inner`"},
        {R"(["a4", 1, 2, "portrait", {}, 6])", "trailing characters"},  // more values than fields
    };
    for (const Row& row : page_rows) {
        const auto r = zj::from_text<PageSetup>(row.text);
        ASSERT_FALSE(r) << row.text;
        EXPECT_NE(r.error().message().find(row.contains), std::string::npos) << row.text << ": " << r.error().message();
    }
    // Negative and oversized integers must be refused, not wrapped: 4294967296 is 2^32, one more
    // than a 32-bit count holds, and would otherwise read as 0 pages. Key names are case sensitive
    // as well, so nextid is not nextId.
    const Row layout_rows[] = {
        {R"({"style":"poster"})", "unknown variant `poster`"},
        {R"({"cells":[{"id":1,"photo":-3}]})", "invalid value"},
        {R"({"cells":[{"id":-1}]})", "invalid value"},
        {R"({"pages":4294967296})", "invalid value"},
        {R"({"grid":{"columns":-1}})", "invalid value"},
        {R"({"grid":{"keepSquare":1}})", "invalid type"},
        {R"({"cells":[{"rect":{"x":1,"z":2}}]})", "unknown field `z`, expected one of `x`, `y`, `w`, `h`"},
        {R"({"nextid":2})", "unknown field `nextid`"},
    };
    for (const Row& row : layout_rows) {
        const auto r = zj::from_text<Layout>(row.text);
        ASSERT_FALSE(r) << row.text;
        // Only a part of the message is compared, so the reader may add details around it without
        // breaking the rows.
        EXPECT_NE(r.error().message().find(row.contains), std::string::npos) << row.text << ": " << r.error().message();
    }
    EXPECT_FALSE(zj::from_text<Guides>(R"({"units":"km"})"));
    EXPECT_FALSE(zj::from_text<Guides>(R"({"snap":"Grid"})"));
}

TEST(PrintLayoutJson, WriteThenReadGivesTheSameLayout) {
    std::mt19937 rng(99);
    // Lengths may be negative, and cells may name pages beyond the page count. The reader must
    // take such layouts back unchanged, so a range check added to it would break this test.
    std::uniform_real_distribution<double> len(-5, 30);
    for (int round = 0; round < 300; ++round) {
        Layout l;
        // The numbers 0 to 3 are cast straight to a style, so each needs a name that both writer
        // and reader know. The same holds for 0 and 1 as orientations.
        l.style = static_cast<Style>(rng() % 4);
        l.page.paper = std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 26));
        l.page.custom_width = len(rng);
        l.page.orientation = static_cast<Orientation>(rng() % 2);
        l.page.margins = {len(rng), len(rng), len(rng), len(rng)};
        l.grid = {static_cast<std::uint32_t>(rng() % 30), static_cast<std::uint32_t>(rng()), len(rng), len(rng), rng() % 2 == 0};
        l.spacing = len(rng);
        l.pages = static_cast<std::uint32_t>(rng());
        l.next_id = static_cast<std::uint32_t>(rng());
        for (std::size_t k = rng() % 5; k > 0; --k) {
            Cell c{static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng() % 60), {len(rng), len(rng), len(rng), len(rng)}, std::nullopt};
            // About half the cells get a photo, so both the written and the omitted key are
            // covered.
            if (rng() % 2) c.photo = zorva::catalog::model::PhotoId{rng()};
            l.cells.push_back(c);
        }
        const auto back = zj::from_value<Layout>(zj::to_value(l));
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, l);
        // Going through text also tests the number format: a double must be written with enough
        // digits to read back as the identical value, since the layouts are compared without
        // tolerance.
        EXPECT_EQ(zj::from_text<Layout>(zj::to_text(l)).value(), l);
    }
}

}  // namespace
