// The tools that run engine commands (masks, guided upright) and the Local places, through
// the typed runner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/detail/detail.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::demo_app;

// ---- tools that run engine commands ----

struct Recorded {
    // Holds the ids in the order the runs began. A tool command stands before the engine command
    // it runs, as `tool.brush` stands before `mask.add`, and refused commands are listed too.
    std::vector<std::string> ids;
};

// The callback shares ownership of the list, so the list lives as long as either the callback or
// the returned pointer. Each id is copied into it because the callback gets just a view.
std::shared_ptr<Recorded> record(ZorvaApp& app) {
    auto out = std::make_shared<Recorded>();
    testing_support::record_commands(app, [out](std::string_view id, const json&) { out->ids.emplace_back(id); });
    return out;
}

// A photo the engine takes no more masks on: the tools show what a refused mask leaves.
void fill_with_masks(ZorvaApp& app) {
    // The ASSERT macros return from the function they stand in, so this helper must return void,
    // and a test goes on after a failure in here.
    const auto active = app.session().active();
    ASSERT_TRUE(active);
    // The first `*` opens the result and the second reaches the settings. `auto` without a
    // reference copies them, so the loop below changes a local document until `set_develop` stores
    // it.
    auto doc = **engine::DevelopReads{app.session()}.develop_of(*active);
    // Whatever masks the demo photo has are dropped, so the count below ends at exactly 100.
    doc.masks.clear();
    // Ids 1 to 100 are distinct, and 100 is the most a photo can have: storing these is accepted,
    // and the next `mask.add` is the one refused.
    for (std::uint32_t id = 1; id <= 100; ++id) {
        develop::settings::Mask m;
        m.id = id;
        doc.masks.push_back(std::move(m));
    }
    ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(*active, std::move(doc), "Masks"));
}

// Erasing, the overlay and the view start opposite to what a successful start of the brush leaves.
// A write made before the engine answers would therefore show up in the comparison of the whole
// state.
TEST(MaskTools, ABrushMaskTheEngineRefusesChangesNothing) {
    auto app = demo_app();
    fill_with_masks(app);
    auto ran = record(app);
    app.state().brush_erase = true;
    app.state().mask_overlay = false;
    app.state().view = state::ViewMode::PhotoGrid;
    const auto before = app.state().to_value();
    auto refused = app.run_typed("tool.brush", json{{"new", true}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "invalid parameters for `mask.add`: a photo can have at most 100 masks; delete one first");
    // The engine's refusal comes through the tool command as it was made.
    EXPECT_EQ(refused.error().origin, command_error::Origin::Engine);
    EXPECT_EQ(refused.error().kind, base::ErrorKind::Invalid);
    EXPECT_EQ(app.state().to_value(), before);
    // Without `new`, the presence of `op` sends the tool to `mask.addComponent`, even with a null
    // value. Just the start of the message is checked, so the engine's reason may be reworded
    // freely.
    refused = app.run_typed("tool.brush", json{{"op", nullptr}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("invalid parameters for `mask.addComponent`: "))
        << refused.error().message;
    EXPECT_EQ(ran->ids, (std::vector<std::string>{"tool.brush", "mask.add", "tool.brush", "mask.addComponent"}));
    EXPECT_EQ(app.state().to_value(), before);
}

TEST(MaskTools, ANewBrushMaskShowsTheOverlayAndStopsErasing) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> sent;
    // The recorder also sees the outer `tool.brush`. The prefix test keeps just the engine's mask
    // commands, with the parameters they were sent.
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id.starts_with("mask.")) sent.emplace_back(id, params);
    });
    const auto active = app.session().active();
    ASSERT_TRUE(active);
    // The photo may already have masks, so the end of the test checks the growth and not a fixed
    // count.
    const auto masks_before = (*engine::DevelopReads{app.session()}.develop_of(*active))->masks.size();
    // The three fields are put back before each start, so each call shows its own effect and not
    // what the call before it left. A failed ASSERT in here leaves the lambda, not the test.
    const auto started = [&](const json& params) {
        app.state().brush_erase = true;
        app.state().mask_overlay = false;
        app.state().view = state::ViewMode::PhotoGrid;
        auto answer = app.run_typed("tool.brush", params);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(*answer, json(nullptr));
        EXPECT_EQ(app.state().tool, "brush");
        EXPECT_EQ(app.state().right, state::RightPanel::Masking);
        EXPECT_EQ(app.state().view, state::ViewMode::Detail);
    };
    // With `new` true the `op` is not passed on: the list of sent commands below has `mask.add`
    // with `kind` alone. A second call with just `op` is what adds the subtracting brush.
    started(json{{"new", true}, {"op", "subtract"}});
    EXPECT_FALSE(app.state().brush_erase);
    EXPECT_TRUE(app.state().mask_overlay);
    started(json{{"op", "subtract"}});
    EXPECT_FALSE(app.state().brush_erase);
    started(json{{"new", false}});
    EXPECT_TRUE(app.state().brush_erase) << "no mask command: erasing and the overlay stay";
    EXPECT_FALSE(app.state().mask_overlay);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, json>>{
                        {"mask.add", json{{"kind", "brush"}}},
                        {"mask.addComponent", json{{"kind", "brush"}, {"op", "subtract"}}}}));
    // One new brush mask, and a subtracting brush added to it.
    const auto& masks = (*engine::DevelopReads{app.session()}.develop_of(*active))->masks;
    // Three starts make one mask: the first adds it, the second adds a component to that same
    // mask, and the third sends nothing to the engine.
    ASSERT_EQ(masks.size(), masks_before + 1);
    ASSERT_FALSE(masks.back().components.empty());
    EXPECT_EQ(masks.back().components.back().op, develop::settings::MaskOp::Subtract);
}

// This is the opposite order to the brush: the gradient tools set the panel, view and tool first
// and then ask the engine, so a refusal leaves those three changed.
TEST(MaskTools, AGradientTheEngineRefusesKeepsTheToolItSet) {
    auto app = demo_app();
    auto ran = record(app);
    app.state().view = state::ViewMode::PhotoGrid;
    // A mark is set by hand so that the end of the test can tell whether a refused gradient clears
    // it.
    app.panel_state().loupe.fresh_gradient = FreshGradient{};
    // Taken before the photo is filled with masks. The comparison below still holds because the
    // masks are stored in the session's settings and do not appear in this value.
    auto before = app.state().to_value();
    fill_with_masks(app);
    auto refused = app.run_typed("tool.radial", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "invalid parameters for `mask.add`: a photo can have at most 100 masks; delete one first");
    EXPECT_EQ(ran->ids, std::vector<std::string>{"tool.radial"}) << "the engine directly, not the typed runner";
    // The merge patch replaces these three keys in the snapshot and keeps the others, so the next
    // check also demands that nothing else changed.
    before.merge_patch(json{{"right", "masking"}, {"view", "detail"}, {"tool", "radial"}});
    EXPECT_EQ(app.state().to_value(), before);
    EXPECT_TRUE(app.panel_state().loupe.fresh_gradient) << "kept until a gradient is added";
    ASSERT_FALSE(app.run_typed("tool.linear", json::object()));
    EXPECT_EQ(app.state().tool, "linear");
}

TEST(MaskTools, TheFreshGradientIsTheSelectedMasksLastGradient) {
    auto app = demo_app();
    const auto active = app.session().active();
    ASSERT_TRUE(active);
    auto settings = **engine::DevelopReads{app.session()}.develop_of(*active);
    develop::settings::Mask mask;
    mask.id = 7;
    develop::settings::MaskComponent brush, linear;
    brush.shape.value = develop::settings::MaskShape::Brush{};
    linear.shape.value = develop::settings::LinearShape{{0.1, 0.2}, {0.3, 0.4}};
    // The brush gets index 0 and the gradient index 1, which is the component number expected
    // below.
    mask.components = {brush, linear};
    settings.masks.push_back(mask);
    ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(*active, settings, "Masks"));

    // The selection names the mask by its id, 7, and not by its place in the list.
    app.session().library.active_mask = 7;
    panels::detail::mark_fresh_gradient(app, app.panel_state().loupe);
    ASSERT_TRUE(app.panel_state().loupe.fresh_gradient);
    EXPECT_EQ(app.panel_state().loupe.fresh_gradient->mask, 7u);
    EXPECT_EQ(app.panel_state().loupe.fresh_gradient->component, 1u);
    EXPECT_EQ(app.panel_state().loupe.fresh_gradient->shape, linear.shape);

    // A mask ending in a brush, or no mask selected: none.
    settings.masks.back().components = {linear, brush};
    // The mask still has a gradient, now at index 0, so this shows that just the last component is
    // looked at. The mark left by the first call must be cleared, not kept.
    ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(*active, settings, "Masks"));
    panels::detail::mark_fresh_gradient(app, app.panel_state().loupe);
    EXPECT_FALSE(app.panel_state().loupe.fresh_gradient);
    // The call above already cleared the mark. Without setting one again, the last check would
    // pass even if the call did nothing.
    app.panel_state().loupe.fresh_gradient = FreshGradient{};
    app.session().library.active_mask.reset();
    panels::detail::mark_fresh_gradient(app, app.panel_state().loupe);
    EXPECT_FALSE(app.panel_state().loupe.fresh_gradient);
}

TEST(GuidedUpright, RunsTheUprightCommandOnlyWhenTheModeIsNotGuidedYet) {
    auto app = demo_app();
    auto ran = record(app);
    ASSERT_TRUE(app.run_typed("tool.guidedUpright", json::object()));
    EXPECT_EQ(ran->ids, (std::vector<std::string>{"tool.guidedUpright", "geometry.upright"}));
    EXPECT_EQ(app.state().tool, "guidedUpright");
    EXPECT_EQ(app.state().right, state::RightPanel::Crop);
    // Clearing the tool makes the second run prove that it sets the tool again, even though it has
    // no engine command to run.
    app.state().tool.clear();
    ASSERT_TRUE(app.run_typed("tool.guidedUpright", json::object()));
    // The list grows from 2 to 3 by the tool's own id; a second `geometry.upright` would make it
    // 4.
    EXPECT_EQ(ran->ids.size(), 3u) << "already guided: no engine command";
    EXPECT_EQ(app.state().tool, "guidedUpright");

    // Without a photo the upright command fails: the panel and view are set, the tool is not.
    auto empty = ZorvaApp(engine::Session{}, Services{});
    auto refused = empty.run_typed("tool.guidedUpright", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(empty.state().right, state::RightPanel::Crop);
    EXPECT_EQ(empty.state().tool, "");
}

// ---- Local places ----

struct PlacesFolder {
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // get the same path, so each must remove the folder before the next one makes it.
    fs::path path = fs::temp_directory_path() / fs::path("zorva-local-" + std::to_string(::getpid()));
    PlacesFolder() { fs::create_directories(path / "trip"); }
    ~PlacesFolder() { fs::remove_all(path); }
};

TEST(LocalPlaces, HiddenPlacesCompareAsFoldersAndAnAddedRootIsShownAgain) {
    PlacesFolder dir;
    const std::string trip = (dir.path / "trip").string();
    auto app = demo_app();
    auto hidden = app.run_typed("local.hide", json{{"path", trip}});
    ASSERT_TRUE(hidden);
    EXPECT_EQ(*hidden, (json{{"hidden", {trip}}}));
    hidden = app.run_typed("local.hide", json{{"path", trip + "/"}});
    EXPECT_EQ(*hidden, (json{{"hidden", {trip}}})) << "the same folder with a trailing /";
    ASSERT_TRUE(app.run_typed("local.hide", json{{"path", "/not/there"}})) << "no check that it exists";
    EXPECT_EQ(app.state().hidden_locations, (std::vector<std::string>{trip, "/not/there"}));

    // The folder is hidden at this point, and the path has two slashes at its end. It is stored
    // without them, and the matching hidden entry goes while `/not/there` stays.
    auto added = app.run_typed("local.addRoot", json{{"path", trip + "//"}});
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(*added, (json{{"roots", {trip}}}));
    EXPECT_EQ(app.state().hidden_locations, std::vector<std::string>{"/not/there"});
    added = app.run_typed("local.addRoot", json{{"path", trip}});
    EXPECT_EQ(*added, (json{{"roots", {trip}}})) << "added once";

    auto restored = app.run_typed("local.restoreHidden", json{{"path", "/not/there/"}});
    EXPECT_EQ(*restored, (json{{"hidden", json::array()}}));
    ASSERT_TRUE(app.run_typed("local.hide", json{{"path", "/a"}}));
    ASSERT_TRUE(app.run_typed("local.hide", json{{"path", "/b"}}));
    // Without a path every hidden place is restored. Two are hidden first, so restoring just one
    // would fail the check.
    restored = app.run_typed("local.restoreHidden", json::object());
    EXPECT_EQ(*restored, (json{{"hidden", json::array()}}));
}

TEST(LocalPlaces, ARelativeFolderIsMadeAbsoluteAndOthersAreRefused) {
    PlacesFolder dir;
    auto app = demo_app();
    const auto old = fs::current_path();
    // The relative path is resolved against the working directory, which belongs to the whole
    // process. It is put back right after the call, before an ASSERT could leave the test inside a
    // folder that is about to be deleted.
    fs::current_path(dir.path);
    auto added = app.run_typed("local.addRoot", json{{"path", "trip/"}});
    fs::current_path(old);
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(*added, (json{{"roots", {(dir.path / "trip").string()}}}));

    const auto before = app.state().to_value();
    // Returns the refusal's message, or an empty text if the folder was accepted, so an unexpected
    // success is reported without reading an error that is not there.
    const auto refused = [&](const json& params) {
        auto out = app.run_typed("local.addRoot", params);
        EXPECT_FALSE(out);
        return out ? std::string() : out.error().message;
    };
    const std::string file = (dir.path / "file.txt").string();
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the command looks at it.
    std::ofstream(file) << "x";
    EXPECT_EQ(refused(json{{"path", file}}), file + ": not a folder");
    // The message names the path as it was given, not the absolute one made from it.
    EXPECT_EQ(refused(json{{"path", "no such folder"}}), "no such folder: not a folder");
    EXPECT_EQ(refused(json{{"path", ""}}), ": not a folder");
    EXPECT_EQ(refused(json::object()), "local.addRoot needs a path");
    EXPECT_EQ(refused(json{{"path", 3}}), "local.addRoot needs a path");
    auto hide = app.run_typed("local.hide", json{{"path", nullptr}});
    ASSERT_FALSE(hide);
    EXPECT_EQ(hide.error().message, "local.hide needs a path");
    // The snapshot was taken after the one accepted folder, so none of the refusals, including the
    // one from `local.hide`, may have changed the state.
    EXPECT_EQ(app.state().to_value(), before);
}


}  // namespace
}  // namespace zorva::ui
