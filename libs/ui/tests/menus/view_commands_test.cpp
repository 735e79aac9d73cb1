// The "view." commands that switch views, zoom, choose before/after modes, turn overlays on
// and off, filter by rating, show panels and drive full screen and lights out: one table
// through the typed runner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;

// The class adds nothing to the gtest base. It exists so that the three tables below, Views, Zoom
// and Overlays, can feed one test body. A row shows up in the results under its table's prefix and
// its own first text, as in `Zoom/ViewCommands.AnswerAndChangeOnlyTheirState/in_from_fit`. That
// text must therefore be unique within its table and use only letters, digits and underscores,
// because gtest rejects a duplicate or malformed parameter name when it registers the tests.
class ViewCommands : public testing::TestWithParam<CommandCase> {};

// A row reads from left to right: case name, command id, parameters as JSON text, the UI state set
// beforehand, the expected answer, the expected error, the state expected to change, then an
// optional setup, an optional check and a message text. In `in_from_300` the state starts at
// percent 300, the answer is `null`, the error is empty and the zoom ends at 400. A refused
// command has an empty answer and a filled error, as `person_blank` has. A `?` stands in place of
// an exact answer, as in `view.compare`.
TEST_P(ViewCommands, AnswerAndChangeOnlyTheirState) {
    // Each row gets an app of its own, so rows can run in any order, alone or filtered. This
    // matters because the hooks and commands write straight into the state: `slideshow_options`
    // leaves a dialog open, and `lights_out_steps_from_off_to_on` starts from a mode it sets
    // itself. A state column of `{}` means the demo defaults, under which the loupe is the view
    // and the zoom is fit, and many rows build on those defaults.
    auto app = demo_app();
    // The app goes in by reference, so the command, the setup and the check work on the same
    // object. The state column matters as much for what it leaves out. `full_screen_preview_on`
    // starts at percent 200 with the brush and lists three changes: full screen on, zoom to fit,
    // tool emptied. `full_screen_preview_off` also starts with a brush but lists full screen
    // alone, so leaving the preview must not touch the tool. Nothing follows this call, so a fatal
    // assertion that returns early inside it skips no later step of the test.
    testing_support::run_case(GetParam(), app);
}

// Builds the check for the lights-out rows. Those rows leave the state column at `{}` even where
// the mode changes, so this comparison is what pins the resulting mode. The rows cover a step from
// On to Dim, and one from Off round to On where the parameter is the number 3: a number is no mode
// name, so it steps as if no mode were given. A text that is not a known name, such as `DIM` in
// capitals, is refused and the mode stays On.
const auto lights = [](state::LightsOut mode) {
    // The mode is captured by value because the returned lambda is stored in the table row and
    // runs long after `lights` has returned. A capture by reference would then read a parameter
    // that no longer exists. The app comes in as an argument instead, since it is created only
    // when the row runs.
    return [mode](ZorvaApp& app) { EXPECT_EQ(app.state().lights_out, mode); };
};

// A show playing over the demo library.
const auto start_show = [](ZorvaApp& app) {
    // Used as the setup of the `slideshow.` rows, which need a show before their own command runs:
    // without one, `slideshow.next` answers "no slideshow is playing". Starting a show also turns
    // full screen on. That is why `slideshow_end` expects `fullscreen` to become false, while
    // `slideshow_next` and `slideshow_pause` list no state change at all. The assertion stops this
    // hook only, not the test that called it, but it still records why the later steps fail.
    ASSERT_TRUE(app.run_typed("view.slideshow", json::object()));
};
// Ending a show must do two things, and the row's state column covers only full screen. This check
// covers the other one: the show itself is gone from the state, and not merely paused or left at
// its last photo.
const auto show_dropped = [](ZorvaApp& app) { EXPECT_FALSE(app.state().slideshow); };

// clang-format off
INSTANTIATE_TEST_SUITE_P(Views, ViewCommands, testing::Values(
    CommandCase{"photo_grid", "view.photoGrid", "{}", "{}", "null", "", R"({"view": "photoGrid"})"},
    CommandCase{"square_grid", "view.squareGrid", "{}", "{}", "null", "", R"({"view": "squareGrid"})"},
    CommandCase{"grid_toggle_from_the_photo_grid", "view.gridToggle", "{}", R"({"view": "photoGrid"})", "null", "",
                R"({"view": "squareGrid"})"},
    CommandCase{"grid_toggle_from_the_square_grid", "view.gridToggle", "{}", R"({"view": "squareGrid"})", "null", "",
                R"({"view": "photoGrid"})"},
    CommandCase{"grid_toggle_from_the_loupe", "view.gridToggle", "{}", "{}", "null", "", R"({"view": "photoGrid"})"},
    CommandCase{"grid_toggle_from_people", "view.gridToggle", "{}", R"({"view": "people"})", "null", "",
                R"({"view": "photoGrid"})"},
    CommandCase{"detail", "view.detail", "{}", R"({"view": "squareGrid"})", "null", "", R"({"view": "detail"})"},
    CommandCase{"compare_enters_its_view", "view.compare", "{}", "{}", "?", "", R"({"view": "compare"})"},
    CommandCase{"survey_of_the_active_photo", "view.survey", "{}", "{}", R"({"photos": 1})", "", R"({"view": "survey"})"},
    CommandCase{"people_remembers_the_person_shown", "view.people", "{}", "{}", "?", "", R"({"view": "people"})",
                [](ZorvaApp& app) {
                    // Puts the app on one person's photos before `view.people` runs. The command
                    // is expected to go to the page of all people, so a person must be shown
                    // first, or the check that the name is cleared would pass without the command
                    // doing anything.
                    app.state().runtime.library.shown_person = "Ann";
                    // The outer braces fill the optional and the inner ones the pair of a person's
                    // name and a photo id. The pair marks a loupe that was opened from that
                    // person's photos: `view.back` returns to the person only while the photo with
                    // that id is the active one. The command under test never reads the 3 back, it
                    // only has to drop the pair.
                    app.state().runtime.library.return_to_person = {{"Ann", 3}};
                },
                [](ZorvaApp& app) {
                    // An empty name means that everyone is shown. Had the name stayed, the People
                    // view would open on Ann's photos again instead of on the whole list.
                    EXPECT_FALSE(app.state().runtime.library.shown_person);
                    // The name is moved rather than lost: clearing `shown_person` and filling
                    // `last_person` belong together, and a change that clears first and copies
                    // afterwards would leave nothing to remember here.
                    EXPECT_EQ(app.state().runtime.library.last_person, "Ann");
                    // Going to People by command also ends the pending way back. If the pair
                    // survived, a later `view.back` from the loupe could jump to Ann's photos
                    // although the user had since left them, provided photo 3 was active at that
                    // moment.
                    EXPECT_FALSE(app.state().runtime.library.return_to_person);
                }},
    CommandCase{"person_trimmed", "view.person", R"({"name": " \u00a0Ann Lee\t"})", "{}", R"({"person": "Ann Lee"})", "",
                R"({"view": "people"})", {}, [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.shown_person, "Ann Lee"); }},
    CommandCase{"person_blank", "view.person", R"({"name": "  "})", "{}", "", "view.person: missing `name`"},
    CommandCase{"person_not_a_text", "view.person", R"({"name": 5})", "{}", "", "view.person: missing `name`"},
    CommandCase{"person_missing", "view.person", "{}", "{}", "", "view.person: missing `name`"},
    CommandCase{"focus_search", "view.focusSearch", "{}", "{}", "null", "", "{}", {},
                [](ZorvaApp& app) { EXPECT_TRUE(app.state().runtime.search_focus_request); }},
    CommandCase{"slideshow_plays_full_screen", "view.slideshow", R"({"seed": 7})", "{}", "?", "",
                R"({"fullscreen": true})", {}, [](ZorvaApp& app) { EXPECT_TRUE(app.state().slideshow); },
                "Slideshow · Space pauses · Esc ends"},
    CommandCase{"slideshow_step_without_a_show", "slideshow.next", "{}", "{}", "", "no slideshow is playing"},
    CommandCase{"slideshow_next", "slideshow.next", "{}", "{}", "?", "", "{}", start_show,
                [](ZorvaApp& app) {
                    // A fatal assertion, because the next line looks inside the show. Reading
                    // through an empty optional is undefined behaviour, so a show that had ended
                    // on the step must stop the check here with a readable failure.
                    ASSERT_TRUE(app.state().slideshow);
                    // The setup starts the show and the row's command steps it once, so the
                    // position is one step along. The suffix keeps both sides of the comparison
                    // unsigned, which avoids a sign-compare warning from the template.
                    EXPECT_EQ(app.state().slideshow->playback.position, 1u);
                }},
    CommandCase{"slideshow_pause", "slideshow.togglePause", "{}", "{}", "?", "", "{}", start_show,
                [](ZorvaApp& app) { EXPECT_TRUE(app.state().slideshow->playback.paused); }},
    CommandCase{"slideshow_end", "slideshow.end", "{}", "{}", "null", "", R"({"fullscreen": false})", start_show,
                show_dropped},
    CommandCase{"slideshow_options", "view.slideshowOptions", "{}", "{}", "null", "", "{}",
                [](ZorvaApp& app) { app.state().dialog = state::Dialog(state::dialogs::About{}); },
                [](ZorvaApp& app) {
                    // The setup left an About dialog open, so an open dialog proves little by
                    // itself. The assertion guards the two lines below, which reach through the
                    // optional.
                    ASSERT_TRUE(app.state().dialog);
                    // Shows that the About dialog was replaced and not kept: asked for a kind it
                    // does not hold, the dialog gives a result that tests false. It has to be
                    // fatal, because the next line dereferences the same result to read the tab.
                    ASSERT_TRUE(app.state().dialog->as<state::dialogs::Settings>());
                    // Opening the settings is not enough, they must open on the slideshow's own
                    // tab. The tab is identified by this text, so renaming it has to be done here
                    // as well.
                    EXPECT_EQ(app.state().dialog->as<state::dialogs::Settings>()->tab, "slideshow");
                }},
    CommandCase{"second_window_toggles", "view.secondWindow", R"({"show": "yes"})", "{}", R"({"show": true})", "",
                R"({"secondWindow": true})"},
    CommandCase{"second_window_shown", "view.secondWindow", R"({"show": false})", R"({"secondWindow": true})",
                R"({"show": false})", "", R"({"secondWindow": false})"},
    // Full screen and lights out.
    CommandCase{"full_screen_preview_on", "view.fullScreenPreview", "{}",
                R"({"zoom": {"percent": 200}, "tool": "brush"})", R"({"fullscreen": true})", "",
                R"({"fullscreen": true, "zoom": "fit", "tool": ""})"},
    CommandCase{"full_screen_preview_off", "view.fullScreenPreview", "{}", R"({"fullscreen": true, "tool": "brush"})",
                R"({"fullscreen": false})", "", R"({"fullscreen": false})"},
    CommandCase{"lights_out_steps_from_on", "view.lightsOut", "{}", "{}", R"({"lightsOut": "dim"})", "", "{}", {},
                lights(state::LightsOut::Dim)},
    CommandCase{"lights_out_steps_from_off_to_on", "view.lightsOut", R"({"mode": 3})", "{}", R"({"lightsOut": "on"})",
                "", "{}", [](ZorvaApp& app) { app.state().lights_out = state::LightsOut::Off; }, lights(state::LightsOut::On)},
    CommandCase{"lights_out_named", "view.lightsOut", R"({"mode": "off"})", "{}", R"({"lightsOut": "off"})", "", "{}",
                {}, lights(state::LightsOut::Off)},
    CommandCase{"lights_out_in_capitals", "view.lightsOut", R"({"mode": "DIM"})", "{}", "",
                "unknown lights-out mode: DIM (on|dim|off)", "{}", {}, lights(state::LightsOut::On)},
    CommandCase{"enter_full_screen_asks_the_opposite", "view.enterFullScreen", "{}", "{}",
                R"({"windowFullscreen": true})", "", "{}", {},
                [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.window_fullscreen_request, true); }},
    CommandCase{"enter_full_screen_named", "view.enterFullScreen", R"({"on": false})", "{}",
                R"({"windowFullscreen": false})", "", "{}", {},
                [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.window_fullscreen_request, false); }},
    // Filters and panels.
    CommandCase{"filter_bar_on_in_the_loupe_goes_to_the_grid", "view.filterBar", "{}", "{}", R"({"filterBar": true})",
                "", R"({"filterBar": true, "view": "photoGrid"})"},
    CommandCase{"filter_bar_on_in_people", "view.filterBar", "{}", R"({"view": "people"})", R"({"filterBar": true})",
                "", R"({"filterBar": true, "view": "photoGrid"})"},
    CommandCase{"filter_bar_on_in_the_square_grid", "view.filterBar", "{}", R"({"view": "squareGrid"})",
                R"({"filterBar": true})", "", R"({"filterBar": true})"},
    CommandCase{"filter_bar_off_leaves_the_view", "view.filterBar", "{}", R"({"filterBar": true})",
                R"({"filterBar": false})", "", R"({"filterBar": false})"},
    CommandCase{"filmstrip", "view.filmstrip", "{}", "{}", "null", "", R"({"filmstrip": false})"},
    CommandCase{"left_panel", "view.leftPanel", "{}", "{}", "null", "", R"({"leftPanel": true})"},
    CommandCase{"auto_advance_on", "view.autoAdvance", "{}", "{}", R"({"autoAdvance": true})", "",
                R"({"autoAdvance": true})", {}, {}, "Auto Advance On"},
    CommandCase{"auto_advance_off", "view.autoAdvance", "{}", R"({"autoAdvance": true})", R"({"autoAdvance": false})",
                "", R"({"autoAdvance": false})", {}, {}, "Auto Advance Off"},
    CommandCase{"solo_sections_keeps_the_last_open", "view.soloSections", "{}", R"({"openSections": ["a", "b", "c"]})",
                R"({"soloSections": true})", "", R"({"singlePanel": true, "openSections": ["c"]})"},
    CommandCase{"solo_sections_with_none_open", "view.soloSections", R"({"on": true})", R"({"openSections": []})",
                R"({"soloSections": true})", "", R"({"singlePanel": true})"},
    CommandCase{"solo_sections_off", "view.soloSections", R"({"on": null})",
                R"({"singlePanel": true, "openSections": ["a", "b"]})", R"({"soloSections": false})", "",
                R"({"singlePanel": false})"},
    CommandCase{"solo_sections_strict_flag", "view.soloSections", R"({"on": "yes"})", R"({"openSections": ["a", "b"]})",
                "", "view.soloSections: `on` must be true or false, not \"yes\""}),
    testing_support::case_name);

// Zoom steps climb from fit or fill to 50, and further up from 300 to 400 to 800, where they stop.
// Downwards 30 goes to 25, then to fit. `clickZoom` is stored in percent but set as a ratio, so
// ratio 2 stores 200 and a stored 300 reports 3; a ratio that is not a number changes nothing and
// only reports. `view.navigate` checks everything before it writes: percent 0 with a valid pan is
// refused and the pan stays too. Thumbnail sizes stop at their ends, so 470 goes up to 480 and 480
// stays.
INSTANTIATE_TEST_SUITE_P(Zoom, ViewCommands, testing::Values(
    CommandCase{"fit", "view.zoomFit", "{}", R"({"zoom": {"percent": 400}})", "null", "", R"({"zoom": "fit"})"},
    CommandCase{"one_hundred", "view.zoom100", "{}", "{}", "null", "", R"({"zoom": {"percent": 100}})"},
    CommandCase{"in_from_fit", "view.zoomIn", "{}", "{}", "null", "", R"({"zoom": {"percent": 50}})"},
    CommandCase{"in_from_fill", "view.zoomIn", "{}", R"({"zoom": "fill"})", "null", "", R"({"zoom": {"percent": 50}})"},
    CommandCase{"in_from_300", "view.zoomIn", "{}", R"({"zoom": {"percent": 300}})", "null", "",
                R"({"zoom": {"percent": 400}})"},
    CommandCase{"in_from_400", "view.zoomIn", "{}", R"({"zoom": {"percent": 400}})", "null", "",
                R"({"zoom": {"percent": 800}})"},
    CommandCase{"in_from_800", "view.zoomIn", "{}", R"({"zoom": {"percent": 800}})", "null", ""},
    CommandCase{"out_from_30", "view.zoomOut", "{}", R"({"zoom": {"percent": 30}})", "null", "",
                R"({"zoom": {"percent": 25}})"},
    CommandCase{"out_from_25", "view.zoomOut", "{}", R"({"zoom": {"percent": 25}})", "null", "", R"({"zoom": "fit"})"},
    CommandCase{"out_from_fit", "view.zoomOut", "{}", "{}", "null", ""},
    CommandCase{"out_from_fill", "view.zoomOut", "{}", R"({"zoom": "fill"})", "null", "", R"({"zoom": "fit"})"},
    CommandCase{"out_from_800", "view.zoomOut", "{}", R"({"zoom": {"percent": 800}})", "null", "",
                R"({"zoom": {"percent": 400}})"},
    CommandCase{"toggle_to_the_click_zoom", "view.zoomToggle", "{}", R"({"clickZoom": 200})", "null", "",
                R"({"zoom": {"percent": 200}})", {}, [](ZorvaApp& app) { EXPECT_TRUE(app.state().runtime.animate_zoom); }},
    CommandCase{"toggle_back_to_fit", "view.zoomToggle", "{}", R"({"zoom": {"percent": 200}})", "null", "",
                R"({"zoom": "fit"})", {}, [](ZorvaApp& app) { EXPECT_TRUE(app.state().runtime.animate_zoom); }},
    CommandCase{"click_zoom_set", "view.clickZoom", R"({"ratio": 2})", "{}", R"({"ratio": 2})", "",
                R"({"clickZoom": 200})"},
    CommandCase{"click_zoom_eight", "view.clickZoom", R"({"ratio": 8.0})", "{}", R"({"ratio": 8})", "",
                R"({"clickZoom": 800})"},
    CommandCase{"click_zoom_only_reports", "view.clickZoom", "{}", R"({"clickZoom": 300})", R"({"ratio": 3})", ""},
    CommandCase{"click_zoom_text_only_reports", "view.clickZoom", R"({"ratio": "2"})", "{}", R"({"ratio": 1})", ""},
    CommandCase{"click_zoom_one_and_a_half", "view.clickZoom", R"({"ratio": 1.5})", "{}", "",
                "view.clickZoom: ratio 1.5 (1, 2, 3, 4 or 8)"},
    CommandCase{"click_zoom_seven", "view.clickZoom", R"({"ratio": 7})", "{}", "", "view.clickZoom: ratio 7 (1, 2, 3, 4 or 8)"},
    CommandCase{"click_zoom_negative", "view.clickZoom", R"({"ratio": -1})", "{}", "",
                "view.clickZoom: ratio -1 (1, 2, 3, 4 or 8)"},
    CommandCase{"click_zoom_huge", "view.clickZoom", R"({"ratio": 1e300})", "{}", "",
                "view.clickZoom: ratio 1e+300 (1, 2, 3, 4 or 8)"},
    CommandCase{"navigate_fill_keeps_the_pan", "view.navigate", R"({"zoom": "fill"})", R"({"pan": [0.25, 0.75]})",
                R"({"zoom": "fill", "pan": [0.25, 0.75]})", "", R"({"zoom": "fill"})",
                [](ZorvaApp& app) { app.state().runtime.animate_zoom = true; },
                [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.animate_zoom); }},
    CommandCase{"navigate_pan_keeps_the_zoom", "view.navigate", R"({"pan": [0, 1]})", R"({"zoom": {"percent": 200}})",
                R"({"zoom": {"percent": 200.0}, "pan": [0.0, 1.0]})", "", R"({"pan": [0, 1]})"},
    CommandCase{"navigate_both", "view.navigate", R"({"zoom": {"percent": 800}, "pan": [0.1, 0.2]})", "{}",
                R"({"zoom": {"percent": 800.0}, "pan": [0.1, 0.2]})", "", R"({"zoom": {"percent": 800}, "pan": [0.1, 0.2]})"},
    CommandCase{"navigate_pan_past_one", "view.navigate", R"({"pan": [1.01, 0]})", "{}", "",
                "view.navigate: pan must be [x, y] with finite coordinates from 0 to 1"},
    CommandCase{"navigate_pan_of_three", "view.navigate", R"({"pan": [0, 0, 0]})", "{}", "",
                "view.navigate: pan must be [x, y] with finite coordinates from 0 to 1"},
    CommandCase{"navigate_pan_of_texts", "view.navigate", R"({"pan": ["0", 0]})", "{}", "",
                "view.navigate: pan must be [x, y] with finite coordinates from 0 to 1"},
    CommandCase{"navigate_zoom_zero_changes_no_pan", "view.navigate", R"({"zoom": {"percent": 0}, "pan": [0, 0]})",
                "{}", "", "view.navigate: zoom percent must be greater than 0 and at most 800"},
    CommandCase{"navigate_zoom_past_800", "view.navigate", R"({"zoom": {"percent": 801}})", "{}", "",
                "view.navigate: zoom percent must be greater than 0 and at most 800"},
    CommandCase{"navigate_zoom_unknown", "view.navigate", R"({"zoom": "wide"})", "{}", "",
                "view.navigate: unknown variant `wide`, expected one of `fit`, `fill`, `percent`"},
    CommandCase{"zoom_to_focus_toggles", "view.zoomToFocus", "{}", "{}", R"({"on": false})", "",
                R"({"settings": {"zoomToFocus": false}})"},
    CommandCase{"zoom_to_focus_named", "view.zoomToFocus", R"({"on": true})", "{}", R"({"on": true})", ""},
    CommandCase{"focus_point", "view.focusPoint", "{}", "{}", R"({"on": true})", "", R"({"settings": {"focusPoint": true}})"},
    CommandCase{"thumbs_up_to_the_top", "view.thumbSizeUp", "{}", R"({"view": "photoGrid", "thumbSize": 470})",
                R"({"size": 480})", "", R"({"thumbSize": 480})"},
    CommandCase{"thumbs_up_at_the_top", "view.thumbSizeUp", "{}", R"({"view": "squareGrid", "thumbSize": 480})",
                R"({"size": 480})", ""},
    CommandCase{"thumbs_down_to_the_bottom", "view.thumbSizeDown", "{}", R"({"view": "people", "thumbSize": 100})",
                R"({"size": 90})", "", R"({"thumbSize": 90})"},
    CommandCase{"thumbs_up_in_the_loupe", "view.thumbSizeUp", "{}", "{}", "",
                "view.thumbSizeUp: only in Photo Grid, Square Grid or People"},
    CommandCase{"thumbs_down_in_compare", "view.thumbSizeDown", "{}", R"({"view": "compare"})", "",
                "view.thumbSizeDown: only in Photo Grid, Square Grid or People"},
    CommandCase{"navigator", "view.navigator", "{}", "{}", R"({"navigator": false})", "", R"({"navigator": false})"}),
    testing_support::case_name);

// Commands that cycle start over after their last value, and most treat a stored value they don't
// know as a place in the cycle: mask mode `x` counts as `color` and steps to `colorOnBw`, while
// the custom colour [1, 2, 3] steps to red. Before/after modes switch directly from one to
// another, and repeating the current one turns it off. Colour arrays are clamped and rounded:
// [300, -4, 12.5] becomes [255, 0, 13], written `#ff000d`. An opacity of 150 is capped at 100, but
// an unreadable colour refuses the whole command, so its opacity is not stored either.
INSTANTIATE_TEST_SUITE_P(Overlays, ViewCommands, testing::Values(
    CommandCase{"side_by_side", "view.beforeAfter", "{}", "{}", "null", "", R"({"beforeAfter": "sideBySide"})"},
    CommandCase{"side_by_side_off", "view.beforeAfter", "{}", R"({"beforeAfter": "sideBySide"})", "null", "",
                R"({"beforeAfter": "off"})"},
    CommandCase{"split_from_side_by_side", "view.beforeAfterSplit", "{}", R"({"beforeAfter": "sideBySide"})", "null",
                "", R"({"beforeAfter": "split"})"},
    CommandCase{"top_bottom", "view.beforeAfterTopBottom", "{}", "{}", "null", "", R"({"beforeAfter": "topBottom"})"},
    CommandCase{"split_top_bottom_off", "view.beforeAfterSplitTopBottom", "{}", R"({"beforeAfter": "splitTopBottom"})",
                "null", "", R"({"beforeAfter": "off"})"},
    CommandCase{"original", "view.showOriginal", "{}", "{}", "null", "", R"({"beforeAfter": "original"})"},
    CommandCase{"clipping", "view.clipping", "{}", "{}", "null", "", R"({"showClipping": true})"},
    CommandCase{"visualize_hdr", "view.visualizeHdr", R"({"on": true})", "{}", R"({"on": true})", "",
                R"({"hdrVisualize": true})"},
    CommandCase{"histogram", "view.histogram", "{}", "{}", "null", "", R"({"histogram": false})"},
    CommandCase{"mask_overlay_named", "view.maskOverlay", R"({"show": false})", "{}", R"({"maskOverlay": false})", "",
                R"({"maskOverlay": false})"},
    CommandCase{"mask_overlay_all", "view.maskOverlayAll", "{}", "{}", R"({"maskOverlayAll": true})", "",
                R"({"maskOverlayAll": true})"},
    CommandCase{"mask_mode_steps", "view.maskOverlayMode", "{}", R"({"maskOverlay": false})", R"({"mode": "colorOnBw"})",
                "", R"({"maskOverlayMode": "colorOnBw", "maskOverlay": true})", {}, {}, "Color Overlay on B&W"},
    CommandCase{"mask_mode_wraps", "view.maskOverlayMode", "{}", R"({"maskOverlayMode": "whiteOnBlack"})",
                R"({"mode": "color"})", "", R"({"maskOverlayMode": "color"})", {}, {}, "Color Overlay"},
    CommandCase{"mask_mode_unreadable_counts_as_color", "view.maskOverlayMode", "{}", R"({"maskOverlayMode": "x"})",
                R"({"mode": "colorOnBw"})", "", R"({"maskOverlayMode": "colorOnBw"})", {}, {}, "Color Overlay on B&W"},
    CommandCase{"mask_mode_named", "view.maskOverlayMode", R"({"mode": "imageOnWhite"})", "{}",
                R"({"mode": "imageOnWhite"})", "", R"({"maskOverlayMode": "imageOnWhite"})", {}, {}, "Image on White"},
    CommandCase{"mask_mode_unknown", "view.maskOverlayMode", R"({"mode": "ImageOnWhite"})", "{}", "",
                "view.maskOverlayMode: unknown mode `ImageOnWhite` (color|colorOnBw|imageOnBlack|imageOnWhite|whiteOnBlack)"},
    CommandCase{"mask_color_steps", "view.maskOverlayColor", "{}", "{}", R"({"color": "#28c846", "opacity": 50})", "",
                R"({"maskOverlayColor": [40, 200, 70]})"},
    CommandCase{"mask_color_white_to_red", "view.maskOverlayColor", "{}", R"({"maskOverlayColor": [255, 255, 255]})",
                R"({"color": "#e61e28", "opacity": 50})", "", R"({"maskOverlayColor": [230, 30, 40]})"},
    CommandCase{"mask_color_custom_steps_to_red", "view.maskOverlayColor", "{}", R"({"maskOverlayColor": [1, 2, 3]})",
                R"({"color": "#e61e28", "opacity": 50})", "", R"({"maskOverlayColor": [230, 30, 40]})"},
    CommandCase{"mask_color_named", "view.maskOverlayColor", R"({"color": "#0A0b0C"})", "{}",
                R"({"color": "#0a0b0c", "opacity": 50})", "", R"({"maskOverlayColor": [10, 11, 12]})"},
    CommandCase{"mask_color_array", "view.maskOverlayColor", R"({"color": [300, -4, 12.5], "opacity": 20})", "{}",
                R"({"color": "#ff000d", "opacity": 20})", "", R"({"maskOverlayColor": [255, 0, 13], "maskOverlayOpacity": 20})"},
    CommandCase{"mask_opacity_capped_keeps_the_colour", "view.maskOverlayColor", R"({"opacity": 150})", "{}",
                R"({"color": "#e61e28", "opacity": 100})", "", R"({"maskOverlayOpacity": 100})"},
    CommandCase{"mask_opacity_of_another_type_is_ignored", "view.maskOverlayColor", R"({"opacity": "x"})", "{}",
                R"({"color": "#e61e28", "opacity": 50})", ""},
    CommandCase{"mask_color_unreadable_changes_no_opacity", "view.maskOverlayColor", R"({"color": "red", "opacity": 10})",
                "{}", "", "view.maskOverlayColor: `color` is \"#rrggbb\" or [r, g, b]"},
    CommandCase{"mask_pins", "view.maskPins", R"({"show": 1})", "{}", R"({"maskPins": false})", "", R"({"maskPins": false})"},
    CommandCase{"tool_overlay_steps", "view.toolOverlay", R"({"mode": null})", "{}", R"({"mode": "always"})", "",
                R"({"toolOverlay": "always"})", {}, {}, "Tool Overlay: Always"},
    CommandCase{"tool_overlay_wraps", "view.toolOverlay", "{}", R"({"toolOverlay": "never"})", R"({"mode": "auto"})", "",
                R"({"toolOverlay": "auto"})", {}, {}, "Tool Overlay: Auto"},
    CommandCase{"tool_overlay_between_blanks", "view.toolOverlay", R"({"mode": " Always "})", "{}",
                R"({"mode": "always"})", "", R"({"toolOverlay": "always"})", {}, {}, "Tool Overlay: Always"},
    CommandCase{"tool_overlay_selected", "view.toolOverlay", R"({"mode": "SELECTED"})", "{}", R"({"mode": "selected"})",
                "", R"({"toolOverlay": "selected"})", {}, {}, "Tool Overlay: Selected"},
    CommandCase{"tool_overlay_number", "view.toolOverlay", R"({"mode": 3})", "{}", "",
                "view.toolOverlay: unknown mode 3 (auto|always|selected|never)"},
    CommandCase{"tool_overlay_unknown", "view.toolOverlay", R"({"mode": "sometimes"})", "{}", "",
                "view.toolOverlay: unknown mode \"sometimes\" (auto|always|selected|never)"},
    CommandCase{"spots_open_the_remove_tab", "view.visualizeSpots", "{}", "{}", "null", "",
                R"({"right": "remove", "visualizeSpots": true})"},
    CommandCase{"spots_on_the_remove_tab_toggle", "view.visualizeSpots", "{}",
                R"({"right": "remove", "visualizeSpots": true})", "null", "", R"({"visualizeSpots": false})"},
    CommandCase{"crop_overlay_after_spiral", "view.cropOverlay", "{}", R"({"cropOverlay": "spiral"})",
                R"({"overlay": "none"})", "", R"({"cropOverlay": "none"})"},
    CommandCase{"crop_overlay_after_none", "view.cropOverlay", "{}", R"({"cropOverlay": "none"})",
                R"({"overlay": "thirds"})", "", R"({"cropOverlay": "thirds"})"},
    CommandCase{"crop_overlay_orientation_wraps", "view.cropOverlayOrientation", "{}", R"({"cropOverlayOrient": 3})",
                R"({"orientation": 0})", "", R"({"cropOverlayOrient": 0})"},
    CommandCase{"face_boxes", "view.faceBoxes", "{}", "{}", R"({"show": false})", "", R"({"faceBoxes": false})"},
    CommandCase{"info_overlay_steps", "view.infoOverlay", "{}", "{}", R"({"infoOverlay": "basic"})", "",
                R"({"infoOverlay": "basic"})", {}, {}, "Info Overlay: File"},
    CommandCase{"info_overlay_wraps", "view.infoOverlay", R"({"mode": 1})", R"({"infoOverlay": "exposure"})",
                R"({"infoOverlay": "off"})", "", R"({"infoOverlay": "off"})", {}, {}, "Info Overlay Off"},
    CommandCase{"info_overlay_named", "view.infoOverlay", R"({"mode": "exposure"})", "{}",
                R"({"infoOverlay": "exposure"})", "", R"({"infoOverlay": "exposure"})", {}, {}, "Info Overlay: Exposure"},
    CommandCase{"info_overlay_unknown", "view.infoOverlay", R"({"mode": "full"})", "{}", "",
                "unknown info overlay `full` (off|basic|exposure)"},
    CommandCase{"grid_info_steps_into_the_square_grid", "view.gridInfo", "{}",
                R"({"view": "photoGrid", "gridInfo": "date", "showFilenames": false})", R"({"info": "filename"})", "",
                R"({"view": "squareGrid", "gridInfo": "filename", "showFilenames": true})"},
    CommandCase{"grid_info_steps_on", "view.gridInfo", "{}", R"({"view": "squareGrid"})", R"({"info": "exposure"})", "",
                R"({"gridInfo": "exposure"})"},
    CommandCase{"grid_info_unknown_stored", "view.gridInfo", "{}", R"({"gridInfo": "size"})", R"({"info": "filename"})",
                "", R"({"gridInfo": "filename"})"},
    CommandCase{"grid_info_named_in_the_loupe", "view.gridInfo", R"({"info": "date"})", "{}", R"({"info": "date"})", "",
                R"({"gridInfo": "date"})"},
    CommandCase{"grid_info_unknown", "view.gridInfo", R"({"info": "Date"})", "{}", "",
                "view.gridInfo: unknown `Date` (filename|exposure|date)"},
    CommandCase{"photo_counts", "view.photoCounts", R"({"show": true})", "{}", R"({"show": true})", ""}),
    testing_support::case_name);
// clang-format on

}  // namespace
}  // namespace zorva::ui
