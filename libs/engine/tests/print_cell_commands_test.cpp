// Package cells edited by command through Session::execute: the parameter checks in their
// order, snapping by the guides' mode, and layouts left as they were by a failed edit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "print_command_samples.h"
#include "print_samples.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace layout = zorva::print::layout;
using nlohmann::json;
using print_command_samples::refusal;
using print_samples::at;
using zorva::engine::Session;

// A picture package with cell 1 at (1, 1) and cell 2 at (4, 1), both 2 x 2 in on page 0, and
// an empty second page; the next id is 3.
struct PackageSession {
    // The layout goes straight into the print settings, not through commands, so ids and positions
    // are known before the first command runs. Photo 7 is the one the print.cell.photo cases can
    // name; they use photo 8 as the one that is not there.
    PackageSession() {
        s.print_settings.layout = print_samples::package(2, {at(1, 0, {1, 1, 2, 2}), at(2, 0, {4, 1, 2, 2})}, 3);
        samples::add(s, samples::photo(7));
    }
    // Gives text for an answer and an error alike, so it suits the refusals; ok() reports a test
    // failure when the command fails, which lets setup calls drop its result.
    std::string outcome(std::string_view id, const json& params) { return print_command_samples::outcome(s, id, params); }
    json ok(std::string_view id, const json& params) { return print_command_samples::answer(s, id, params); }
    Session s;
};

TEST(PrintCellCommands, AddPlacesTheCell) {
    PackageSession p;
    // The first free spot on the first page that has one, whatever "x" alone and "page" say.
    for (const json& extra : {json::object(), json{{"x", 5}}, json{{"x", 5}, {"page", 1}}, json{{"y", 5}, {"page", 1}}}) {
        SCOPED_TRACE(zorva::json::dump_text(extra));
        // Each set of extras needs a fresh session. In a shared one the first added cell would
        // take the free spot, and the second would get id 4 instead of 3.
        PackageSession q;
        json params = {{"width", 2}, {"height", 2}};
        params.update(extra);
        const json added = q.ok("print.cell.add", params);
        EXPECT_EQ(added.at("id"), 3);
        EXPECT_EQ(added.at("pages"), 2);
        EXPECT_EQ(added.at("cell").at("page"), 0);
        // Cells 1 and 2 span x 1 to 3 and 4 to 6 from y 1 down. A 2 in square with its top at 0.25
        // reaches y 2.25, so it clears both of them only to the right of x 6.
        EXPECT_EQ(added.at("cell").at("rect").at("y"), 0.25);
        EXPECT_FALSE(added.at("cell").contains("photo"));
    }
    // With both x and y given, the position and the page are taken as they stand. Photo 9 was not
    // added to the session and is still accepted: adding a cell checks the kind of the photo id,
    // not whether the catalog has it.
    const json placed = p.ok("print.cell.add", {{"width", 2}, {"height", 3}, {"x", 2}, {"y", 5}, {"page", 1}, {"photo", 9}});
    EXPECT_EQ(placed, zorva::json::parse_text(R"({"cell": {"id": 3, "page": 1, "photo": 9,
        "rect": {"x": 2.0, "y": 5.0, "w": 2.0, "h": 3.0}}, "id": 3, "pages": 2})"));
    // A page of another kind is passed over.
    const json kept_page = p.ok("print.cell.add", {{"width", 1}, {"height", 1}, {"x", 6}, {"y", 6}, {"page", "1"}});
    // The text "1" counts as no page, so the cell lands on page 0. That differs from `x`, where
    // text is refused, as the add_x_text case below shows.
    EXPECT_EQ(kept_page.at("cell").at("page"), 0);

    PackageSession single;
    // Just the style changes and both cells stay in the layout, so the refusal depends on the
    // style and not on whether there are cells.
    single.s.print_settings.layout.style = layout::Style::SingleImage;
    EXPECT_EQ(single.outcome("print.cell.add", {{"width", 4}, {"height", 6}}),
              refusal("print.cell.add", "cells exist only in the Picture Package and Custom Package styles"));
}

// Several rows carry two wrong parameters, and the error they expect shows which check comes
// first. With id 9 and photo 8, print.cell.photo names the photo, so the photo is looked up before
// the cell; with id 9 and a text `snap`, print.cell.move names the cell.
TEST(PrintCellCommands, RefusalsInTheirOrder) {
    const struct {
        const char* name;
        const char* id;
        // The value 4294967296 is 2^32, one more than a 32-bit unsigned number holds. Narrowed
        // without a range check it would become 0, which is a page that exists, and the add would
        // pass.
        json params;
        std::string error;
    } cases[] = {
        {"add_without_width", "print.cell.add", {{"height", 2}, {"width", "2"}},
         refusal("print.cell.add", "missing number `width`")},
        {"add_page_too_large", "print.cell.add", {{"width", 2}, {"height", 2}, {"x", 1}, {"y", 5}, {"page", 4294967296}},
         refusal("print.cell.add", "`page` is too large")},
        {"add_page_missing", "print.cell.add", {{"width", 2}, {"height", 2}, {"x", 1}, {"y", 5}, {"page", 2}},
         refusal("print.cell.add", "the layout has 2 pages")},
        {"add_photo_text", "print.cell.add", {{"width", 2}, {"height", 2}, {"photo", "7"}},
         refusal("print.cell.add", "`photo` must be a photo id")},
        {"add_x_text", "print.cell.add", {{"width", 2}, {"height", 2}, {"x", "1"}}, refusal("print.cell.add", "`x` must be a number")},
        {"move_no_id", "print.cell.move", {{"id", -1}, {"x", "a"}}, refusal("print.cell.move", "missing cell `id`")},
        {"move_id_too_large", "print.cell.move", {{"id", 4294967296}, {"x", 1}, {"y", 1}},
         refusal("print.cell.move", "missing cell `id`")},
        {"move_no_y", "print.cell.move", {{"id", 1}, {"x", 1}}, refusal("print.cell.move", "missing number `y`")},
        {"move_no_cell", "print.cell.move", {{"id", 9}, {"x", 1}, {"y", 1}, {"snap", "true"}},
         refusal("print.cell.move", "no cell 9")},
        {"move_snap_text", "print.cell.move", {{"id", 1}, {"x", 1}, {"y", 1}, {"snap", "true"}},
         refusal("print.cell.move", "`snap` must be true or false")},
        {"move_threshold_text", "print.cell.move", {{"id", 1}, {"x", 1}, {"y", 1}, {"snap", true}, {"threshold", "1"}},
         refusal("print.cell.move", "`threshold` must be a number")},
        {"resize_no_cell", "print.cell.resize", {{"id", 9}, {"width", "x"}}, refusal("print.cell.resize", "no cell 9")},
        {"resize_width_text", "print.cell.resize", {{"id", 1}, {"width", "3"}},
         refusal("print.cell.resize", "`width` must be a number")},
        {"resize_too_small", "print.cell.resize", {{"id", 1}, {"height", 0.05}},
         refusal("print.cell.resize", "cell height must be a number from 0.1 to 60")},
        {"delete_no_cell", "print.cell.delete", {{"id", 9}}, refusal("print.cell.delete", "no cell 9")},
        {"stack_order_case", "print.cell.stack", {{"id", 1}, {"order", "tofront"}},
         refusal("print.cell.stack", "`order` must be toBack, backward, forward or toFront")},
        {"stack_no_order", "print.cell.stack", {{"id", 1}},
         refusal("print.cell.stack", "`order` must be toBack, backward, forward or toFront")},
        {"stack_no_cell", "print.cell.stack", {{"id", 9}, {"order", "toBack"}}, refusal("print.cell.stack", "no cell 9")},
        {"photo_not_in_catalog", "print.cell.photo", {{"id", 9}, {"photo", 8}}, refusal("print.cell.photo", "no photo 8")},
        {"photo_text", "print.cell.photo", {{"id", 1}, {"photo", "7"}},
         refusal("print.cell.photo", "`photo` must be a photo id or null")},
        {"photo_no_cell", "print.cell.photo", {{"id", 9}, {"photo", 7}}, refusal("print.cell.photo", "no cell 9")},
        {"page_negative", "print.cell.page", {{"id", 1}, {"page", -1}}, refusal("print.cell.page", "missing zero-based `page`")},
        {"page_fraction", "print.cell.page", {{"id", 1}, {"page", 1.5}}, refusal("print.cell.page", "missing zero-based `page`")},
        {"page_beyond_layout", "print.cell.page", {{"id", 1}, {"page", 2}}, refusal("print.cell.page", "the layout has 2 pages")},
        {"page_no_cell", "print.cell.page", {{"id", 9}, {"page", 1}}, refusal("print.cell.page", "no cell 9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSession p;
        // A copy of the whole settings, not just the cells, so a refused command that had already
        // used up an id or added a page would show as a difference.
        const auto before = p.s.print_settings;
        EXPECT_EQ(p.outcome(c.id, c.params), c.error);
        EXPECT_EQ(p.s.print_settings, before);
    }
}

// Snapping needs both `snap` true in the command and a mode other than Off in the guides. The gap
// to cell 2 is 0.05 in, which the default threshold covers and a threshold of 0.01 does not.
TEST(PrintCellCommands, MoveSnapsOnlyWhenAskedAndTheGuidesSnap) {
    // Cell 1 moved to x 2.05 brings its right edge to 4.05, beside cell 2's left edge at 4.
    const struct {
        const char* name;
        layout::Snap mode;
        // Merged over the common parameters below. In the snap_false row the threshold is text and
        // still passes, as it is read only when snapping is asked for; with `snap` true the same
        // kind of value is refused.
        json extra;
        double x;
    } cases[] = {
        {"snap_mode_off", layout::Snap::Off, {{"snap", true}}, 2.05},
        {"snap_false", layout::Snap::Cells, {{"snap", false}, {"threshold", "ignored"}}, 2.05},
        {"snap_null", layout::Snap::Cells, {{"snap", nullptr}}, 2.05},
        {"to_the_neighbour", layout::Snap::Cells, {{"snap", true}}, 2.0},
        {"outside_the_threshold", layout::Snap::Cells, {{"snap", true}, {"threshold", 0.01}}, 2.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSession p;
        p.s.print_settings.guides.snap = c.mode;
        // At y 6 the cell spans 6 to 8, at least 3 in from cell 2's edges at 1 and 3, so y has
        // nothing near to snap to and must come back unchanged.
        json params = {{"id", 1}, {"x", 2.05}, {"y", 6}};
        params.update(c.extra);
        const json moved = p.ok("print.cell.move", params);
        EXPECT_EQ(moved.at("id"), 1);
        const json& rect = moved.at("rect");
        EXPECT_NEAR(rect.at("x").get<double>(), c.x, 1e-12);
        EXPECT_EQ(rect.at("y"), 6.0);
        EXPECT_EQ(rect.at("w"), 2.0);
        // Compared exactly, unlike the check against the table: the answer must carry the very
        // number that was stored.
        EXPECT_EQ(p.s.print_settings.layout.cell(1)->rect.x, rect.at("x").get<double>());
    }
}

TEST(PrintCellCommands, ResizeKeepsWhatIsNotGiven) {
    PackageSession p;
    EXPECT_EQ(p.ok("print.cell.resize", {{"id", 2}, {"width", 3}}),
              json({{"id", 2}, {"rect", {{"x", 4.0}, {"y", 1.0}, {"w", 3.0}, {"h", 2.0}}}}));
    // The calls in this test build on each other. The width of 3 is not given here; it comes from
    // the resize before.
    EXPECT_EQ(p.ok("print.cell.resize", {{"id", 2}, {"x", 5}, {"y", 2}, {"height", 1}}).at("rect"),
              json({{"x", 5.0}, {"y", 2.0}, {"w", 3.0}, {"h", 1.0}}));
    // Its bottom edge snaps to cell 1's at 3 in.
    p.s.print_settings.guides.snap = layout::Snap::Cells;
    // Cell 2 now starts at y 2, so a height of 0.97 puts its bottom edge at 2.97, 0.03 from cell
    // 1's bottom at 3. Snapping moves that edge and leaves the top, which makes the height 1.
    EXPECT_EQ(p.ok("print.cell.resize", {{"id", 2}, {"height", 0.97}, {"snap", true}}).at("rect"),
              json({{"x", 5.0}, {"y", 2.0}, {"w", 3.0}, {"h", 1.0}}));
    // The bottom edge would be at 3.05, and 0.05 is more than the threshold of 0.01, so the height
    // stays as asked.
    const json unsnapped = p.ok("print.cell.resize", {{"id", 2}, {"height", 1.05}, {"snap", true}, {"threshold", 0.01}});
    EXPECT_NEAR(unsnapped.at("rect").at("h").get<double>(), 1.05, 1e-12);
}

TEST(PrintCellCommands, DeleteStackPhotoAndPage) {
    PackageSession p;
    // Cell 3 joins the two others at the end of the order, which makes it 1, 2, 3 before the first
    // stack command.
    p.ok("print.cell.add", {{"width", 1}, {"height", 1}, {"x", 1}, {"y", 8}});
    // The rows run on one session and each starts from the order the row before left, so they
    // can't be reordered. The last id is the front: toFront turns 1, 2, 3 into 2, 3, 1, then
    // backward swaps cell 1 with its neighbour to give 2, 1, 3.
    const struct {
        const char* order;
        std::vector<std::uint32_t> want;
    } stacks[] = {
        {"toFront", {2, 3, 1}},
        {"backward", {2, 1, 3}},
        {"toBack", {1, 2, 3}},
        {"forward", {2, 1, 3}},
    };
    for (const auto& c : stacks) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(p.ok("print.cell.stack", {{"id", 1}, {"order", c.order}}), json({{"order", c.want}}));
    }

    EXPECT_EQ(p.ok("print.cell.photo", {{"id", 3}, {"photo", 7}}), json({{"id", 3}, {"photo", 7}}));
    EXPECT_EQ(p.s.print_settings.layout.cell(3)->photo, zorva::catalog::model::PhotoId{7});
    EXPECT_EQ(p.ok("print.cell.photo", {{"id", 3}, {"photo", nullptr}}), json({{"id", 3}, {"photo", nullptr}}));
    EXPECT_EQ(p.s.print_settings.layout.cell(3)->photo, std::nullopt);
    // The photo is set again so that the next call has something to clear; leaving `photo` out
    // works as null does.
    p.ok("print.cell.photo", {{"id", 3}, {"photo", 7}});
    EXPECT_EQ(p.ok("print.cell.photo", {{"id", 3}}), json({{"id", 3}, {"photo", nullptr}}));

    EXPECT_EQ(p.ok("print.cell.page", {{"id", 1}, {"page", 1}}), json({{"id", 1}, {"page", 1}}));
    EXPECT_EQ(p.s.print_settings.layout.cell(1)->page, 1u);

    for (std::uint32_t id : {2u, 1u}) p.ok("print.cell.delete", {{"id", id}});
    EXPECT_EQ(p.ok("print.cell.delete", {{"id", 3}}), json({{"deleted", 3}, {"cells", 0}}));
    // Deleting the last cell drops no page and frees no id: both pages stay, and the next id is
    // still 4 after cell 3 took 3.
    EXPECT_EQ(p.s.print_settings.layout.pages, 2u);
    EXPECT_EQ(p.s.print_settings.layout.next_id, 4u);
}

}  // namespace
