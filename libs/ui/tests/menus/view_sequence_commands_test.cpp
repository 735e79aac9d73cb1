// The "view." commands that need a sequence or the engine's view: Escape one step at a time,
// the registry against the dispatcher's arms, full screen and the slideshow, the zoom toggle to
// the focus point, the Reference view and the rating filter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/app/ui_commands.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::demo_app;

// ---- Escape, one step at a time ----

TEST(ViewBack, EachPressUndoesOneLayerInItsOrder) {
    // Every layer is put in place before the first press, so the test shows the order as well as
    // the effects. The presses must peel off the dialog, the lights, the keyword painter, full
    // screen, the tool, the panel and then the view. Moving one of these steps in the command
    // breaks the expectations between two presses.
    auto app = demo_app();
    auto& ui = app.state();
    ui.view = state::ViewMode::Detail;
    ui.right = state::RightPanel::Crop;
    ui.tool = "crop";
    ui.fullscreen = true;
    ui.runtime.library.keyword_painter = "Sky";
    ui.lights_out = state::LightsOut::Dim;
    ui.dialog = state::Dialog(state::dialogs::About{});
    // Every press answers `null`, including the last one, which has nothing left to undo. The
    // assertion returns from this lambda only, so the test goes on after a failed press.
    const auto back = [&] { ASSERT_EQ(app.run_typed("view.back", json::object()), json(nullptr)); };

    back();
    EXPECT_FALSE(ui.dialog);
    EXPECT_EQ(ui.lights_out, state::LightsOut::Dim) << "a dialog open: only it closes";
    back();
    EXPECT_EQ(ui.lights_out, state::LightsOut::On);
    EXPECT_TRUE(ui.runtime.library.keyword_painter);
    back();
    EXPECT_FALSE(ui.runtime.library.keyword_painter);
    EXPECT_TRUE(ui.fullscreen);
    back();
    EXPECT_FALSE(ui.fullscreen);
    EXPECT_EQ(ui.tool, "crop");
    back();
    // The tool and its panel are two layers. The first press empties the tool and must leave the
    // crop panel open, and only the next one closes it.
    EXPECT_EQ(ui.tool, "");
    EXPECT_EQ(ui.right, state::RightPanel::Crop);
    back();
    EXPECT_EQ(ui.right, state::RightPanel::None) << "the crop panel closes";
    ASSERT_TRUE(ui.runtime.toast);
    EXPECT_EQ(ui.runtime.toast->text, "Crop, Rotate, Geometry Off");
    EXPECT_EQ(ui.view, state::ViewMode::Detail);
    back();
    EXPECT_EQ(ui.view, state::ViewMode::PhotoGrid);
    back();
    EXPECT_EQ(ui.view, state::ViewMode::PhotoGrid) << "the grid is the bottom";
}

// One view and where a single press leads from it. Equal `from` and `to` mean that the press
// leaves the view alone.
struct BackCase {
    std::string name;
    state::ViewMode from;
    state::ViewMode to;
};

class ViewBackByView : public testing::TestWithParam<BackCase> {};

TEST_P(ViewBackByView, GoesBackFromTheView) {
    auto app = demo_app();
    // Only the view is set. The demo app starts with no dialog, tool or other layer open, so one
    // press reaches the view step at once.
    app.state().view = GetParam().from;
    ASSERT_TRUE(app.run_typed("view.back", json::object()));
    EXPECT_EQ(app.state().view, GetParam().to);
}

// Compare and Survey go back to the loupe, and the loupe goes to the photo grid. The other four
// views stay put. People stays because no person is shown here; with one shown, the press clears
// the person first, as the next test checks.
INSTANTIATE_TEST_SUITE_P(
    ViewBack, ViewBackByView,
    testing::Values(BackCase{"compare", state::ViewMode::Compare, state::ViewMode::Detail},
                    BackCase{"survey", state::ViewMode::Survey, state::ViewMode::Detail},
                    BackCase{"detail", state::ViewMode::Detail, state::ViewMode::PhotoGrid},
                    BackCase{"photo_grid", state::ViewMode::PhotoGrid, state::ViewMode::PhotoGrid},
                    BackCase{"square_grid", state::ViewMode::SquareGrid, state::ViewMode::SquareGrid},
                    BackCase{"reference", state::ViewMode::Reference, state::ViewMode::Reference},
                    BackCase{"people", state::ViewMode::People, state::ViewMode::People}),
    [](const auto& info) { return info.param.name; });

TEST(ViewBack, TheLoupeOpenedFromAPersonGoesBackToThatPersonWhileItsPhotoIsActive) {
    auto app = demo_app();
    const auto active = app.session().active();
    ASSERT_TRUE(active);
    app.state().view = state::ViewMode::Detail;
    // Ties the way back to the photo that is active now. The id has to match when the key is
    // pressed, not only when the loupe was opened.
    app.state().runtime.library.return_to_person = {{"Ann", active->value}};
    ASSERT_TRUE(app.run_typed("view.back", json::object()));
    EXPECT_EQ(app.state().view, state::ViewMode::People);
    EXPECT_EQ(app.state().runtime.library.shown_person, "Ann");
    // The way back is used up by one press, so a later loupe does not return to Ann by accident.
    EXPECT_FALSE(app.state().runtime.library.return_to_person);
    // From one person's photos back to everyone.
    ASSERT_TRUE(app.run_typed("view.back", json::object()));
    EXPECT_FALSE(app.state().runtime.library.shown_person);
    EXPECT_EQ(app.state().view, state::ViewMode::People);

    // Another photo active meanwhile: the grid.
    app.state().view = state::ViewMode::Detail;
    // Adding 1000 makes the id differ from the active photo's, as if the user had moved on to
    // another photo in the loupe. The press then takes the ordinary way to the grid.
    app.state().runtime.library.return_to_person = {{"Ann", active->value + 1000}};
    ASSERT_TRUE(app.run_typed("view.back", json::object()));
    EXPECT_EQ(app.state().view, state::ViewMode::PhotoGrid);
    EXPECT_FALSE(app.state().runtime.library.shown_person);
}

// ---- the registry and the arms agree ----

TEST(ViewDispatch, EveryRegistryIdOfTheseFamiliesIsTakenByAnArm) {
    std::size_t views = 0;
    for (const auto& record : commands::UI_COMMANDS) {
        const std::string_view id = record.id;
        // Ids with any other prefix are skipped, so this test says nothing about whether they are
        // handled.
        const bool family = id.starts_with("view.") || id.starts_with("panel.") || id.starts_with("section.") ||
                            id.starts_with("tool.") || id.starts_with("brush.") || id.starts_with("local.");
        if (!family) continue;
        if (id.starts_with("view.")) ++views;
        // A new app for each id, because a command may change the view or open a dialog and so
        // alter what the next one meets.
        auto app = demo_app();
        // Only whether some arm took the id counts here. The commands get no parameters and their
        // answers are not compared.
        EXPECT_TRUE(menus::run_ui_command(app, id, json::object())) << id << " would go to the engine";
    }
    // Adding or removing a `view.` id in the registry changes this count, so the number has to be
    // updated along with it.
    EXPECT_EQ(views, 70u) << "sixty view commands, and ten of soft proofing, the layout image, the sidebar and the looks";
}

// ---- leaving full screen ends the slideshow ----

TEST(ViewFullScreen, LeavingFullScreenEndsThePlayingSlideshow) {
    for (const std::string id : {"view.fullScreenPreview", "view.back"}) {
        auto app = demo_app();
        auto started = app.run_typed("view.slideshow", json{{"seed", 7}});
        ASSERT_TRUE(started) << started.error().message;
        ASSERT_TRUE(app.state().slideshow);
        // Both preconditions are asserted, since the two checks after the command would also pass
        // if no show had ever started.
        ASSERT_TRUE(app.state().fullscreen);
        ASSERT_TRUE(app.run_typed(id, json::object()));
        EXPECT_FALSE(app.state().fullscreen) << id;
        EXPECT_FALSE(app.state().slideshow) << id << " leaves the show playing";
    }
    // Turning full screen on starts no show.
    auto app = demo_app();
    ASSERT_TRUE(app.run_typed("view.fullScreenPreview", json::object()));
    EXPECT_TRUE(app.state().fullscreen);
    EXPECT_FALSE(app.state().slideshow);
}

// ---- the zoom toggle to the focus point ----

TEST(ViewZoomToggle, ZoomToFocusPansToTheActivePhotosFocusPoint) {
    using catalog::model::Photo;
    using catalog::model::PhotoId;
    engine::Session session;
    Photo with = Photo::create(PhotoId{1}, catalog::model::Source::demo(1), "f.jpg", "JPEG", 600, 400,
                               "2026-01-01T00:00:00");
    // The four numbers act as left, top, right and bottom. The middle is (0.1 + 0.3) / 2 = 0.2
    // across and (0.2 + 0.4) / 2 = 0.3 down, which is the pan expected below.
    with.meta.focus = meta::focus::FocusPoint{{0.1, 0.2, 0.3, 0.4}, std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{with}));
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{Photo::create(
        PhotoId{2}, catalog::model::Source::demo(2), "g.jpg", "JPEG", 600, 400, "2026-01-01T00:00:00")}));
    // The session is moved into the app, so both photos have to be added before this line.
    ZorvaApp app(std::move(session), Services{});
    auto& ui = app.state();
    ui.click_zoom = 200;
    ui.pan = {0.5f, 0.5f};
    const auto toggle = [&] {
        // The lambda returns a value, so a fatal assertion is not possible here. A failed command
        // is recorded and gives the text "failed", which matches none of the expected answers.
        auto answered = app.run_typed("view.zoomToggle", json::object());
        EXPECT_TRUE(answered) << answered.error().message;
        return answered.value_or(json("failed"));
    };

    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({1})}}));
    ui.settings.zoom_to_focus = true;
    EXPECT_EQ(toggle(), zorva::json::parse_text(R"({"focus": [0.2, 0.3]})"));
    EXPECT_EQ(ui.zoom, state::Zoom::with_percent(200));
    EXPECT_EQ(ui.pan, (std::array<float, 2>{0.2f, 0.3f}));
    EXPECT_EQ(toggle(), json(nullptr)) << "back to fit";
    EXPECT_EQ(ui.zoom, state::Zoom::fit());
    // Going back to fit resets the zoom only; the pan keeps the focus point.
    EXPECT_EQ(ui.pan, (std::array<float, 2>{0.2f, 0.3f}));

    // Zoom to focus off, or a photo without a focus point: the pan stays.
    ui.pan = {0.5f, 0.5f};
    ui.settings.zoom_to_focus = false;
    EXPECT_EQ(toggle(), json(nullptr));
    EXPECT_EQ(ui.pan, (std::array<float, 2>{0.5f, 0.5f}));
    // The toggle above left the zoom at 200. Without this reset the next toggle would go back to
    // fit and never try the photo without a focus point.
    ui.zoom = state::Zoom::fit();
    ui.settings.zoom_to_focus = true;
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({2})}}));
    EXPECT_EQ(toggle(), json(nullptr));
    EXPECT_EQ(ui.zoom, state::Zoom::with_percent(200));
    EXPECT_EQ(ui.pan, (std::array<float, 2>{0.5f, 0.5f}));
}

// ---- the Reference view ----

TEST(ViewReference, TheActivePhotoBecomesTheReferenceAndTheNextOneTheOtherSide) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    ASSERT_GE(visible.size(), 3u);
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({visible[0].value})}}));
    auto answered = app.run_typed("view.reference", json::object());
    ASSERT_TRUE(answered) << answered.error().message;
    // With no reference yet, the active photo takes that side and the next visible one becomes
    // active.
    EXPECT_EQ(*answered, (json{{"reference", visible[0].value}, {"active", visible[1].value}}));
    EXPECT_EQ(app.state().view, state::ViewMode::Reference);
    EXPECT_EQ(app.state().runtime.library.reference, visible[0]);

    // The reference stays while it exists; another active photo keeps its selection.
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({visible[2].value})}}));
    answered = app.run_typed("view.reference", json::object());
    // The third photo already differs from the reference, so it stays active and is not replaced
    // by the second.
    EXPECT_EQ(*answered, (json{{"reference", visible[0].value}, {"active", visible[2].value}}));

    // The last photo as the reference: the one before it.
    app.state().runtime.library.reference.reset();
    // The reference was cleared just above, otherwise the first photo would keep its place. The
    // last photo has no next one, so the one before it fills the other side.
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({visible.back().value})}}));
    answered = app.run_typed("view.reference", json::object());
    EXPECT_EQ(*answered, (json{{"reference", visible.back().value}, {"active", visible[visible.size() - 2].value}}));

    // A reference the catalog no longer holds gives way to the active photo.
    app.state().runtime.library.reference = catalog::model::PhotoId{987654};
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({visible[1].value})}}));
    answered = app.run_typed("view.reference", json::object());
    EXPECT_EQ((*answered)["reference"], visible[1].value);
}

TEST(ViewReference, OneVisiblePhotoChangesNoSelectionAndNoPhotoFails) {
    engine::Session session;
    engine::demo::load(session);
    auto app = ZorvaApp(std::move(session), Services{});
    const auto first = app.session().visible_cloned().front();
    // Only the first photo in view.
    const auto photo = app.session().library.catalog.photo(first);
    ASSERT_TRUE(photo);
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({first.value})}}));
    ASSERT_TRUE(app.run_typed("library.filter", json{{"text", photo->file_name}}));
    // The filter text must leave exactly one photo, or the command would find a neighbour to
    // select.
    ASSERT_EQ(app.session().visible_cloned(), std::vector{first});
    const auto selection = app.session().library.view.selection;
    auto answered = app.run_typed("view.reference", json::object());
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_EQ(*answered, (json{{"reference", first.value}, {"active", first.value}}));
    EXPECT_EQ(app.session().library.view.selection, selection);

    auto empty = ZorvaApp(engine::Session{}, Services{});
    // A snapshot to show that a refused command changes nothing, the view included. The reference
    // sits in the runtime state and is checked separately.
    const auto before = empty.state().to_value();
    auto refused = empty.run_typed("view.reference", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "select a photo to use as the reference");
    EXPECT_EQ(empty.state().to_value(), before);
    EXPECT_FALSE(empty.state().runtime.library.reference);
}

// ---- the rating filter through the engine ----

TEST(ViewFilterStars, SendsTheRatingOrSwitchesItOff) {
    auto app = demo_app();
    std::vector<json> sent;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        // Records what reaches `library.filter`, whether a star command sent it or the test called
        // it directly.
        if (id == "library.filter") sent.push_back(params);
    });
    ASSERT_TRUE(app.run_typed("view.filterStars3", json::object()));
    ASSERT_TRUE(app.run_typed("view.filterStars3", json::object()));
    ASSERT_TRUE(app.run_typed("library.filter", json{{"rating", 3}, {"ratingOp", "exactly"}}));
    ASSERT_TRUE(app.run_typed("view.filterStars3", json::object()));
    ASSERT_TRUE(app.run_typed("view.filterStars5", json::object()));
    // The first press sets at least 3 and the second, finding that same filter, sends 0 to switch
    // it off. After "exactly 3" the press sends "at least 3" instead of 0, because the rating
    // alone is not enough to count as the same filter. A different star count simply replaces the
    // old one.
    EXPECT_EQ(sent, (std::vector<json>{json{{"rating", 3}, {"ratingOp", "atLeast"}},
                                       json{{"rating", 0}, {"ratingOp", "atLeast"}},
                                       json{{"rating", 3}, {"ratingOp", "exactly"}},
                                       json{{"rating", 3}, {"ratingOp", "atLeast"}},
                                       json{{"rating", 5}, {"ratingOp", "atLeast"}}}));
    EXPECT_EQ(app.session().library.view.filter.rating, 5);
    // Ids past the five are no UI command: the engine answers them.
    auto other = app.run_typed("view.filterStars6", json::object());
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, "unknown command `view.filterStars6`");
}


}  // namespace
}  // namespace zorva::ui
