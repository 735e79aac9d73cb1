// The print view's package cells over the application's frames: the inspector's buttons and
// fields send their commands (lengths in inches whatever unit is shown), Delete clears the
// selection at once, and adding a cell selects it and shows its page.

#include <gtest/gtest.h>

#include <imgui.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/print_frames.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace layout = print::layout;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

// The Print dialog open on a package of one cell (id 1, 2 x 3 in at 1, 1), selected.
class PrintFrames : public testing_support::PrintDialogFrames {
public:
    explicit PrintFrames(layout::Style style, std::optional<catalog::model::PhotoId> photo = std::nullopt)
        : PrintDialogFrames([&](ZorvaApp& app) {
              auto& l = app.session().print_settings.layout;
              l.style = style;
              l.cells = {{1, 0, {1, 1, 2, 3}, photo}};
              // Kept above the id already in use, so that a cell added later does not get id 1
              // again.
              l.next_id = 2;
              // The inspector's buttons and the resize handle belong to the selected cell, so the
              // tests below depend on this selection.
              app.state().runtime.print_view.selected_cell = 1;
          }) {}
};

// The style is decisive: a Picture Package cell shows neither photo button although it holds a
// photo. In the Custom Package the first button is there with or without a photo, the clearing one
// only when there is a photo to clear.
TEST(PrintViewCells, PhotoButtonsOnlyInTheCustomPackage) {
    const struct {
        const char* name;
        layout::Style style;
        std::optional<catalog::model::PhotoId> photo;
        bool use_active, clear;
    } cases[] = {
        {"picture_package", layout::Style::PicturePackage, catalog::model::PhotoId{1}, false, false},
        {"custom_without_photo", layout::Style::CustomPackage, std::nullopt, true, false},
        {"custom_with_photo", layout::Style::CustomPackage, catalog::model::PhotoId{1}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintFrames f(c.style, c.photo);
        EXPECT_TRUE(f.find("print:cell:1"));
        EXPECT_TRUE(f.find("print:resize:1"));
        EXPECT_TRUE(f.find("button:printCellDelete"));
        EXPECT_EQ(f.find("button:printCellPhoto") != nullptr, c.use_active);
        EXPECT_EQ(f.find("button:printCellPhotoClear") != nullptr, c.clear);
    }
}

TEST(PrintViewCells, UseActivePhotoWithoutOneSendsNull) {
    PrintFrames f(layout::Style::CustomPackage, catalog::model::PhotoId{1});
    // Both are emptied, so neither an active nor a selected photo is left to use. The command must
    // then carry an explicit null instead of leaving `photo` out or not being sent.
    f.app.session().library.view.active.reset();
    f.app.session().library.view.selection.clear();
    f.click("button:printCellPhoto");
    EXPECT_EQ(f.sent_of("print.cell.photo"),
              (std::vector<std::pair<std::string, json>>{{"print.cell.photo", {{"id", 1}, {"photo", nullptr}}}}));
}

TEST(PrintViewCells, DeleteClearsTheSelectionAtOnce) {
    PrintFrames f(layout::Style::PicturePackage);
    f.click("button:printCellDelete");
    EXPECT_EQ(f.sent_of("print.cell.delete"),
              (std::vector<std::pair<std::string, json>>{{"print.cell.delete", {{"id", 1}}}}));
    EXPECT_EQ(f.app.state().runtime.print_view.selected_cell, std::nullopt);
    // The handle is drawn for the selected cell, so it disappears together with the selection.
    EXPECT_FALSE(f.find("print:resize:1"));
}

TEST(PrintViewCells, LengthsInMillimetresAreSentInInches) {
    PrintFrames f(layout::Style::PicturePackage);
    f.app.session().print_settings.guides.units = layout::Unit::Mm;
    // The unit changed after the dialog was drawn; this frame lays the field out in millimetres
    // before its rectangle is looked up.
    f.frame();
    const NamedRect* field = f.find("drag:printCellX");
    ASSERT_TRUE(field);
    // The centre is copied out now, since the frames below draw the field again.
    const float x = field->x + field->width / 2, y = field->y + field->height / 2;
    f.frame({move(x, y)});
    f.frame({press(x, y)});
    // Ten steps of 5 points make a drag over several frames, ending at the x + 50 where the button
    // is released.
    for (int step = 1; step <= 10; ++step) f.frame({move(x + 5.0f * static_cast<float>(step), y)});
    f.frame({release(x + 50, y)});
    const auto moves = f.sent_of("print.cell.move");
    ASSERT_FALSE(moves.empty());
    // A drag may send several moves; the last one holds the final position.
    const json& last = moves.back().second;
    EXPECT_EQ(last.at("id"), 1);
    // The move carries both coordinates, so the one that was not dragged must arrive unchanged.
    EXPECT_EQ(last.at("y"), 1.0);
    // 0.254 mm a point: 50 points are 12.7 mm, half an inch.
    EXPECT_GT(last.at("x").get<double>(), 1.0);
    // The cell starts at 1 inch and gains 12.7 / 25.4 = 0.5. A value sent in millimetres would be
    // near 38.1. The tolerance of 0.05 inch is 1.27 mm, or 5 points of dragging.
    EXPECT_NEAR(last.at("x").get<double>(), 1.5, 0.05);
}

// The answer decides what the view shows: its id becomes the selection and the cell's page the
// current page, with page 0 when the answer names none. A refusal leaves both as they were.
TEST(PrintViewCells, AddingACellSelectsItAndShowsItsPage) {
    struct Case {
        const char* name;
        std::expected<json, CommandError> answer;
        std::optional<std::uint32_t> selected;
        std::uint64_t page;
    };
    const Case cases[] = {
        {"on_page_two", json{{"id", 7}, {"cell", {{"page", 2}}}, {"pages", 3}}, 7u, 2},
        {"without_a_page", json{{"id", 8}}, 8u, 0},
        {"id_beyond_32_bits", json{{"id", 4294967296}, {"cell", {{"page", 1}}}}, std::nullopt, 1},
        {"refused", std::unexpected(CommandError("cells exist only in the Picture Package and Custom Package styles")),
         4u, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvaApp app = testing_support::demo_app();
        std::vector<json> asked;
        testing_support::answer_commands(app, [&](std::string_view id, const json& params) -> std::optional<std::expected<json, CommandError>> {
            // An empty optional means that this stub has no answer for the command.
            if (id != "print.cell.add") return std::nullopt;
            asked.push_back(params);
            return c.answer;
        });
        state::PrintView view;
        // Cell 4 and page 5 appear in none of the successful answers, so a value left untouched
        // cannot pass for one that was set.
        view.selected_cell = 4;
        view.page = 5;
        panels::print_view::add_cell(app, view, 4, 6);
        // Comparing the whole list also proves that the command was sent exactly once.
        EXPECT_EQ(asked, std::vector<json>{json({{"width", 4.0}, {"height", 6.0}})});
        EXPECT_EQ(view.selected_cell, c.selected);
        EXPECT_EQ(view.page, c.page);
    }
}

}  // namespace
}  // namespace zorva::ui
