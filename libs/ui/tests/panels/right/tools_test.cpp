// The Remove and Red Eye tabs: each edge case as one row, input in the panel → the commands it
// sent (run by the engine, "spot.findDust" answered by the test), the UI state after and the
// toast shown.

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "panels/right/right_fixture.h"
#include "zorva/develop/control_keys.h"
#include "zorva/ui/panels/control_slider.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::right_tools {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;
using testing_support::Sent;

// A spot or an eye as the develop document's JSON holds it.
json spot(const char* mode, double size, double feather = 50, double opacity = 100) {
    // `size` is a fraction, and the Size slider shows it in thousandths: 0.05 reads as 50. The
    // defaults for feather and opacity serve the rows that do not look at them.
    return {{"mode", mode}, {"points", {{{"x", 0.5}, {"y", 0.5}}}}, {"size", size}, {"feather", feather},
            {"opacity", opacity}, {"source_offset", {{"x", 0.1}, {"y", 0}}}};
}
// An eye without a catchlight has no such key, rather than a null or false one. The pupil size of
// 40 is read back from the slider by a later test.
json eye(bool pet, bool catchlight = false) {
    json e = {{"center", {{"x", 0.4}, {"y", 0.4}}}, {"rx", 0.02}, {"ry", 0.015}, {"pupil_size", 40}, {"darken", 60},
              {"pet", pet}};
    if (catchlight) e["catchlight"] = {{"x", -0.35}, {"y", -0.35}};
    return e;
}

// Where a slider's track is, from its registration.
struct Track {
    // `x0` is the track's left end, `w` its width and `y` its middle, in window points. `at` turns
    // a value into a pointer position, and `value_at` goes back and snaps as the control's spec
    // says. Passing through both gives the value a drag to that position should produce, including
    // what is lost in the float position.
    float x0 = 0, w = 0, y = 0;
    const develop::controls::ControlSpec* spec = nullptr;
    float at(double value) const { return x0 + w * static_cast<float>(spec->position(value)); }
    double value_at(float x) const { return widgets::snapped(*spec, spec->value_at((x - x0) / w)); }
};
// The test's own copy of the Size control. Both the pointer positions and the expected values of
// the drag row come from it, so its range and snapping have to agree with those of the slider the
// panel draws.
const develop::controls::ControlSpec SIZE_SPEC{"ui.removeSize", "Size", develop::controls::Section::Detail, 1, 250, 20, 1, 0, {}};

// Reads the registry of the last drawn frame, so the panel must have been drawn with the Remove
// tab open; otherwise `widget` throws.
Track size_track(const Panel& f) {
    const kit::Rect r = f.widget("slider:ui.removeSize").rect;
    return {r.min.x, r.width(), r.center().y, &SIZE_SPEC};
}

// Types `value` into the slider registered as "slider:{key}" and presses Enter.
void type_into(Panel& f, std::string_view key, std::string text) {
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    const float vx = r.max.x - 32, vy = r.center().y - 18;  // the value text, above the track's right end
    // Press, release and text go in separate frames because the click on the value has to open the
    // text edit before typed characters have anywhere to go. On a fixed slider the same steps
    // change nothing, which the threshold row relies on.
    f.frame({shell::PointerMoved{vx, vy}, shell::PointerButton{vx, vy, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{vx, vy, shell::Button::primary, false, {}}});
    f.frame({shell::Text{std::move(text)}});
    // The fixture acts on the pressed event only: it holds the key down for this pass and lets it
    // go at the start of the next.
    f.frame({shell::Key{GLFW_KEY_ENTER, true, false, {}, std::nullopt}, shell::Key{GLFW_KEY_ENTER, false, false, {}, std::nullopt}});
    f.frames(2);
}

using Act = std::function<void(Panel&)>;
// The name is captured by value because the returned action is stored in a row and runs long after
// this call has ended.
Act click(std::string name) {
    return [name](Panel& f) { f.click(name); };
}

// One row of the table. The test opens `tab` on a fresh panel with `settings` and `state` applied,
// runs `act`, then compares the commands, the state and the toast.
struct ToolCase {
    const char* name;
    RightPanel tab;
    json settings;  // merged into the photo's document
    // Counts from 0; empty means that no spot is selected.
    std::optional<std::size_t> active_spot;
    json state;  // "ui.set" before the panel is drawn
    Act act;
    // A function, not a list, because the size drag can work out its values only from where the
    // drawn slider lies. Rows with fixed commands wrap them with `sends`.
    std::function<std::vector<Sent>(const Panel&)> want;  // given the panel before `act`
    // Only the members named here are compared, so an empty object checks nothing.
    json state_after;  // members of the UI state's JSON
    // When empty the toast is not looked at, which is not the same as expecting none.
    std::optional<std::string> toast;
    // Two layers: an empty optional leaves the command to the engine, while a filled one holds
    // either the JSON result or the error message to fail with.
    std::optional<std::expected<json, std::string>> dust;  // the answer of "spot.findDust"
};

std::function<std::vector<Sent>(const Panel&)> sends(std::vector<Sent> s) {
    return [s](const Panel&) { return s; };
}
// The search is sent without parameters. The dust rows differ only in the answer: `added` has to
// be a positive whole number to be reported, with 1 worded in the singular. 0, -1, 2.5 and a
// missing member all end in "No dust spots found", and a failure shows its own message.
Sent dust_sent() { return {"spot.findDust", json::object()}; }

// Sizes typed into the slider are thousandths, so "35" leaves `removeSize` at 0.035. In the eye
// row the state asks for index 7 of three eyes, so the panel works on index 2: the slider is
// registered as `redEye.darken`, but the command names `redEye.2.darken`.
std::vector<ToolCase> cases() {
    // Shared by the delete-all row and the refresh-and-delete row. Delete all expects the indices
    // 2, 1, 0: removing from the end leaves the places of the remaining spots unchanged, while
    // starting at 0 would shift the others down under the next index.
    const json three_spots = {{"spots", {spot("heal", 0.01), spot("clone", 0.02), spot("remove", 0.03)}}};
    return {
        {"size_35_without_a_spot_only_sets_the_new_spots_size", RightPanel::Remove, json::object(), std::nullopt, {},
         [](Panel& f) { type_into(f, "ui.removeSize", "35"); }, sends({}), {{"removeSize", 0.035}}},
        {"a_size_drag_on_the_selected_spot_is_one_gesture", RightPanel::Remove, {{"spots", {spot("heal", 0.05)}}}, 0, {},
         [](Panel& f) {
             // The selected spot's size of 0.05 puts the slider at 50, so the press lands on the
             // current value and no update is expected for it.
             const Track t = size_track(f);
             f.frame({shell::PointerMoved{t.at(50), t.y}});
             f.frame({shell::PointerButton{t.at(50), t.y, shell::Button::primary, true, {}}});
             f.frame({shell::PointerMoved{t.at(90), t.y}});
             // The pointer rests at 90 for a second frame. The expected list has one update for
             // 90, so a held pointer must not send the same size again.
             f.frame({shell::PointerMoved{t.at(90), t.y}});
             f.frame({shell::PointerMoved{t.at(140), t.y}});
             // The release comes at 140, where the last move already was, so it ends the gesture
             // without another update.
             f.frame({shell::PointerButton{t.at(140), t.y, shell::Button::primary, false, {}}});
             f.frames(2);
         },
         [](const Panel& f) {
             const Track t = size_track(f);
             // The expected sizes take the same way as the drag, from value to position and back,
             // then are divided by 1000 into the document's fraction. A plain 0.09 could differ in
             // its last digits, and the commands are compared exactly.
             return std::vector<Sent>{{"develop.beginInteraction", {{"label", "Size"}}},
                                      {"spot.update", {{"size", t.value_at(t.at(90)) / 1000}}},
                                      {"spot.update", {{"size", t.value_at(t.at(140)) / 1000}}},
                                      {"develop.endInteraction", json::object()}};
         },
         {{"removeSize", 0.14}}},
        {"selecting_a_spot_copies_its_values", RightPanel::Remove, {{"spots", {spot("fill", 0.05, 30, 70)}}}, 0, {},
         [](Panel& f) { f.frames(1); }, sends({}), {{"removeSize", 0.05}, {"removeFeather", 30}, {"removeOpacity", 70}}},
        {"delete_all_goes_from_the_last_spot", RightPanel::Remove, three_spots, std::nullopt, {}, click("button:removeClear"),
         sends({{"spot.delete", {{"index", 2}}}, {"spot.delete", {{"index", 1}}}, {"spot.delete", {{"index", 0}}}}),
         json::object()},
        {"refresh_and_delete_act_on_the_selected_spot", RightPanel::Remove, three_spots, 1, {},
         [](Panel& f) {
             // Neither command carries an index: both act on the session's active spot, here the
             // second of three.
             f.click("button:spotRefresh");
             f.click("button:spotDelete");
         },
         sends({{"spot.refreshSource", json::object()}, {"spot.delete", json::object()}}), json::object()},
        {"a_mode_button_sets_the_tool", RightPanel::Remove, json::object(), std::nullopt, {{"tool", "remove"}},
         click("button:removeMode-fill"), sends({}), {{"tool", "fill"}}},
        {"visualize_spots_is_a_check_box", RightPanel::Remove, json::object(), std::nullopt, {},
         click("check:visualizeSpots"), sends({}), {{"visualizeSpots", true}}},
        {"threshold_is_fixed_while_spots_are_not_visualised", RightPanel::Remove, json::object(), std::nullopt,
         {{"visualizeSpots", false}}, [](Panel& f) { type_into(f, "ui.spotsThreshold", "80"); }, sends({}),
         {{"spotsThreshold", 50}}},
        {"threshold_moves_while_spots_are_visualised", RightPanel::Remove, json::object(), std::nullopt,
         {{"visualizeSpots", true}}, [](Panel& f) { type_into(f, "ui.spotsThreshold", "80"); }, sends({}),
         {{"spotsThreshold", 80}}},
        {"dust_added_1", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "Healed 1 dust spot", json{{"added", 1}, {"spots", json::array()}}},
        {"dust_added_3", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "Healed 3 dust spots", json{{"added", 3}}},
        {"dust_added_0", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "No dust spots found", json{{"added", 0}}},
        {"dust_added_negative", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "No dust spots found", json{{"added", -1}}},
        {"dust_added_fractional", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "No dust spots found", json{{"added", 2.5}}},
        {"dust_without_added", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "No dust spots found", json{{"spots", json::array()}}},
        {"dust_failure_shows_its_message", RightPanel::Remove, json::object(), std::nullopt, {}, click("button:findDust"),
         sends({dust_sent()}), json::object(), "the photo could not be rendered",
         std::unexpected(std::string("the photo could not be rendered"))},

        {"eye_7_of_3_is_clamped_and_stored", RightPanel::RedEye, {{"red_eye", {eye(false), eye(false), eye(true)}}},
         std::nullopt, {{"eye", 7}}, [](Panel& f) { type_into(f, "redEye.darken", "30"); },
         sends({{"develop.beginInteraction", {{"label", "Darken"}}},
                {"develop.set", {{"control", "redEye.2.darken"}, {"value", 30.0}}},
                {"develop.endInteraction", json::object()}}),
         {{"eye", 2}}},
        {"delete_all_eyes_goes_from_the_last", RightPanel::RedEye, {{"red_eye", {eye(false), eye(true)}}}, std::nullopt,
         {}, click("button:eyeDeleteAll"), sends({{"redeye.delete", {{"index", 1}}}, {"redeye.delete", {{"index", 0}}}}),
         json::object()},
        {"catchlight_toggled_off_on_a_pet_eye_that_has_one", RightPanel::RedEye, {{"red_eye", {eye(true, true)}}},
         std::nullopt, {}, click("check:catchlight"), sends({{"redeye.catchlight", {{"index", 0}, {"on", false}}}}),
         json::object()},
        {"catchlight_toggled_on", RightPanel::RedEye, {{"red_eye", {eye(true)}}}, std::nullopt, {},
         click("check:catchlight"), sends({{"redeye.catchlight", {{"index", 0}, {"on", true}}}}), json::object()},
        {"pet_mode_button", RightPanel::RedEye, json::object(), std::nullopt, {{"eyePet", false}},
         click("button:eyeMode-pet"), sends({}), {{"eyePet", true}}},
        {"red_mode_button", RightPanel::RedEye, json::object(), std::nullopt, {{"eyePet", true}},
         click("button:eyeMode-red"), sends({}), {{"eyePet", false}}},
    };
}

TEST(RightPanelTools, EachEdgeCaseSendsItsCommandsAndLeavesItsState) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new panel and session for each row keep spots, tool state and toasts from leaking into
        // the next one.
        Panel f(session_of(1));
        if (!c.settings.empty()) ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", c.settings}}));
        f.app.session().library.active_spot = c.active_spot;
        f.app.state().right = c.tab;
        // Rows that give `{}` hold a null JSON here and keep the default UI state.
        if (!c.state.is_null()) ASSERT_TRUE(f.app.state().set(c.state));
        // Returning nullopt passes a command on to the engine, so only the dust search is ever
        // answered here. The row is captured by reference, which holds because the panel is
        // destroyed before the loop leaves the row.
        testing_support::answer_commands(f.app, [&c](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id != "spot.findDust" || !c.dust) return std::nullopt;
            // `*c.dust` is the expected inside the optional, so this tests for the error case. The
            // double dereference below then reaches the JSON.
            if (!*c.dust) return std::unexpected(CommandError(c.dust->error()));
            return **c.dust;
        });
        // The widgets have to be drawn and registered before `want` and `act` can look up their
        // places.
        f.frames(2);
        // Drops what was sent during the setup frames, so that the comparison covers the action
        // alone.
        f.sent.clear();
        // Must come before `act`, since the row computes its expectation from the panel as it
        // stood before the input.
        const auto want = c.want(f);
        c.act(f);
        EXPECT_EQ(f.sent, want);
        const json after = f.app.state().to_value();
        for (const auto& [key, value] : c.state_after.items()) {
            // Fractions such as 0.035 have passed through slider arithmetic and are compared with
            // a tolerance. Whole numbers are compared exactly, and JSON equality treats 30 and
            // 30.0 as the same.
            if (value.is_number_float()) {
                EXPECT_NEAR(after.at(key).get<double>(), value.get<double>(), 1e-6) << key;
            } else {
                EXPECT_EQ(after.at(key), value) << key;
            }
        }
        if (c.toast) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            EXPECT_EQ(f.app.state().runtime.toast->text, *c.toast);
        }
    }
}

TEST(RightPanelTools, RemoveTabCountsAndTitlesTheSelectedSpot) {
    Panel f(session_of(1));
    f.app.state().right = RightPanel::Remove;
    f.frames(2);
    EXPECT_TRUE(f.shows_label("0 spot(s) on this photo"));
    EXPECT_FALSE(f.has("button:removeClear"));
    EXPECT_FALSE(f.has("button:spotDelete"));

    ASSERT_TRUE(f.app.session().execute("develop.merge",
                                      {{"settings", {{"spots", {spot("heal", 0.01), spot("fill", 0.05)}}}}}));
    // Index 1 is the second spot, which the title counts from 1 as "2 of 2". Its mode `fill` is
    // titled "Content-Aware".
    f.app.session().library.active_spot = 1;
    f.frames(2);
    EXPECT_TRUE(f.shows_label("2 spot(s) on this photo"));
    EXPECT_TRUE(f.shows_label("Content-Aware spot 2 of 2"));
    const kit::WidgetInfo* size = f.listed(kit::Role::Slider, "Size");
    ASSERT_NE(size, nullptr);
    // The document's 0.05 shown in thousandths.
    EXPECT_EQ(size->value, "50");
    EXPECT_TRUE(f.has("button:removeClear"));
    EXPECT_TRUE(f.listed(kit::Role::Button, "Delete (Backspace)"));
    EXPECT_TRUE(f.has("dropdown:toolOverlay"));

    // An index beyond the spots is no selection.
    f.app.session().library.active_spot = 2;
    // With two spots, index 2 is one past the end. It must neither offer Delete nor produce a
    // title such as "3 of 2".
    f.frames(2);
    EXPECT_FALSE(f.has("button:spotDelete"));
    EXPECT_FALSE(f.shows_label("Content-Aware spot 3 of 2"));
}

TEST(RightPanelTools, RedEyeTabShowsOneCorrectionAndClampsItsIndex) {
    Panel f(session_of(1));
    f.app.state().right = RightPanel::RedEye;
    f.frames(2);
    // Without corrections only the mode row and the hint.
    EXPECT_TRUE(f.has("button:eyeMode-red"));
    EXPECT_TRUE(f.shows_label("Drag over an eye on the photo; the pupil inside is found automatically."));
    EXPECT_FALSE(f.has("button:eyeDelete"));
    EXPECT_EQ(f.listed(kit::Role::Slider, "Darken"), nullptr);

    ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"red_eye", {eye(false), eye(false), eye(true)}}}}}));
    // Far beyond the three eyes: drawing the tab shows the last one and writes index 2 back into
    // the state.
    f.app.state().eye = 7;
    f.frames(2);
    EXPECT_TRUE(f.shows_label("Pet Eye 3 of 3"));
    EXPECT_EQ(f.app.state().eye, 2u);
    // The third eye is the pet eye, which is why the catchlight box appears.
    EXPECT_TRUE(f.has("check:catchlight"));
    EXPECT_TRUE(f.has("button:eyeDeleteAll"));
    const kit::WidgetInfo* pupil = f.listed(kit::Role::Slider, "Pupil Size");
    ASSERT_NE(pupil, nullptr);
    EXPECT_EQ(pupil->value, "40");

    // Deleting the shown last correction leaves the index for the next frame to clamp.
    f.press("button:eyeDelete");
    // `press` stops at the frame of the release, whereas `click` would draw one more and hide this
    // moment. Two eyes are left, so index 2 is out of range until the next frame brings it to 1.
    EXPECT_EQ(f.app.state().eye, 2u);
    f.frame();
    EXPECT_EQ(f.app.state().eye, 1u);
    EXPECT_TRUE(f.shows_label("Red Eye 2 of 2"));
    EXPECT_FALSE(f.has("check:catchlight")) << "catchlights are for pet eyes";

    // One correction left: no Delete all.
    f.click("button:eyeDelete");
    // The second delete removes index 1 of two, so the remaining eye is reached only after the
    // index is clamped once more, to 0.
    f.frames(1);
    EXPECT_FALSE(f.has("button:eyeDeleteAll"));
    EXPECT_TRUE(f.has("button:eyeDelete"));
}

TEST(RightPanelTools, ClickingRedEyeDrawsPetEyeUnselectedInTheSameFrame) {
    Panel f(session_of(1));
    f.app.state().right = RightPanel::RedEye;
    f.app.state().eye_pet = true;
    f.frames(2);
    // `press` and not `click`: an extra frame would let a button that lags one frame behind the
    // state pass the check.
    f.press("button:eyeMode-red");
    const kit::WidgetInfo* pet = f.listed(kit::Role::Button, "Pet Eye");
    ASSERT_NE(pet, nullptr);
    EXPECT_FALSE(pet->selected);
    EXPECT_FALSE(f.app.state().eye_pet);
}

TEST(RightPanelTools, ToolOverlayMenuSendsEveryChoiceTheCurrentOneToo) {
    for (const char* name : {"auto", "always", "selected", "never"}) {
        SCOPED_TRACE(name);
        // Each choice gets its own panel, so the menu starts closed and set to Auto. That makes
        // the `auto` round the one that picks the current choice again.
        Panel f(session_of(1));
        f.app.state().right = RightPanel::Remove;
        f.app.state().tool_overlay = state::ToolOverlay::Auto;
        f.frames(2);
        EXPECT_FALSE(f.has(fmt::format("toolOverlay:{}", name)));
        f.click("dropdown:toolOverlay");
        // The entries are registered only while the popup is drawn. `click` ends with a further
        // frame, which is the one that shows them.
        for (const char* each : {"auto", "always", "selected", "never"}) EXPECT_TRUE(f.has(fmt::format("toolOverlay:{}", each)));
        f.sent.clear();
        f.click(fmt::format("toolOverlay:{}", name));
        // The whole list is compared, so exactly one command is allowed, and choosing the current
        // mode must still send it.
        EXPECT_EQ(f.sent, (std::vector<Sent>{{"view.toolOverlay", {{"mode", name}}}}));
        EXPECT_EQ(state::text_of(f.app.state().tool_overlay), name);
        f.frames(2);
        EXPECT_FALSE(f.has(fmt::format("toolOverlay:{}", name))) << "the popup closed";
    }
}

}  // namespace
}  // namespace zorva::ui::right_tools
