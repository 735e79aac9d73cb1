// The right-hand panel, develop section, tool and brush commands through the typed runner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/json/write.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;

// A row gives, in order: test name, command id, params, state set beforehand, expected answer,
// expected error, expected state changes, an extra setup step, an extra check and the message
// shown. Rows that expect an error leave the answer empty, and the others leave the error empty.
class PanelCommands : public testing::TestWithParam<CommandCase> {};

// Panel commands act as switches: panel.edit on the open Edit tab gives "none" and drops the
// brush, while panel.masking closed the same way keeps it. Opening crop from the grid also moves
// the view to detail, but versions stays in the grid. Profiles differ on closing, as they return
// to the edit tab.
TEST_P(PanelCommands, AnswerAndChangeOnlyTheirState) {
    // Each row gets a new app, so no row depends on what another left behind.
    auto app = demo_app();
    // For sections, a plain call toggles: with light open, section.color gives light and color.
    // Single panel mode or a true solo leaves only the named section, and a false solo toggles
    // like a missing one. The type of solo is checked before the name, so section.sharpen with
    // solo 1 complains about solo, not about the unknown section.
    testing_support::run_case(GetParam(), app);
}

// Builds the extra check for the keyword painter rows. The keyword is trimmed, so " Sky " is kept
// as "Sky"; blank text or a number such as 4 leaves no keyword, which is the state that nullopt
// stands for here.
const auto paint_keyword = [](std::optional<std::string> keyword) {
    // Captured by value, because the returned check runs long after this call has ended and a
    // reference to the parameter would dangle.
    return [keyword](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.keyword_painter, keyword); };
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Panels, PanelCommands, testing::Values(
    CommandCase{"edit_shown_closes", "panel.edit", "{}", R"({"tool": "brush"})", "null", "",
                R"({"right": "none", "tool": ""})", {}, {}, "Edit Off"},
    CommandCase{"crop_from_the_grid_opens_the_loupe", "panel.crop", "{}", R"({"view": "photoGrid", "tool": "wbPicker"})",
                "null", "", R"({"right": "crop", "view": "detail"})", {}, {}, "Crop, Rotate, Geometry On"},
    CommandCase{"masking_keeps_the_tool", "panel.masking", "{}", R"({"tool": "brush"})", "null", "",
                R"({"right": "masking"})", {}, {}, "Masking On"},
    CommandCase{"masking_closed_keeps_the_tool", "panel.masking", "{}", R"({"right": "masking", "tool": "brush"})",
                "null", "", R"({"right": "none"})", {}, {}, "Masking Off"},
    CommandCase{"remove_starts_its_tool", "panel.remove", "{}", "{}", "null", "", R"({"right": "remove", "tool": "remove"})",
                {}, {}, "Remove On"},
    CommandCase{"remove_closed_sets_no_tool", "panel.remove", "{}", R"({"right": "remove", "tool": "remove"})", "null", "",
                R"({"right": "none", "tool": ""})", {}, {}, "Remove Off"},
    CommandCase{"red_eye", "panel.redeye", "{}", R"({"view": "squareGrid"})", "null", "",
                R"({"right": "redEye", "view": "detail"})", {}, {}, "Red Eye On"},
    CommandCase{"versions_stay_in_the_grid", "panel.versions", "{}", R"({"view": "photoGrid", "tool": "linear"})", "null",
                "", R"({"right": "versions", "tool": ""})", {}, {}, "Versions On"},
    CommandCase{"history", "panel.activity", "{}", "{}", "null", "", R"({"right": "activity"})", {}, {}, "History On"},
    CommandCase{"keywords", "panel.keywords", "{}", "{}", "null", "", R"({"right": "keywords"})", {}, {}, "Keywords On"},
    CommandCase{"info", "panel.info", "{}", "{}", "null", "", R"({"right": "info"})", {}, {}, "Info On"},
    CommandCase{"profiles_open", "panel.profiles", "{}", R"({"view": "photoGrid"})", R"({"open": true})", "",
                R"({"right": "profiles", "view": "detail"})"},
    CommandCase{"profiles_close_to_the_edit_tab", "panel.profiles", "{}", R"({"right": "profiles"})", R"({"open": false})",
                "", R"({"right": "edit"})"},
    CommandCase{"presets_on", "panel.presets", "{}", R"({"view": "photoGrid"})", "null", "",
                R"({"presets": true, "view": "detail"})"},
    CommandCase{"presets_off_stays_in_the_view", "panel.presets", "{}", R"({"view": "photoGrid", "presets": true})",
                "null", "", R"({"presets": false})"},
    CommandCase{"close", "panel.close", "{}", R"({"presets": true, "tool": "brush"})", "null", "",
                R"({"right": "none", "presets": false})"}),
    testing_support::case_name);
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    Sections, PanelCommands,
    testing::Values(
        CommandCase{"toggles_the_open_section_closed", "section.light", R"({"solo": null})", R"({"right": "info"})", "null",
                    "", R"({"right": "edit", "openSections": []})"},
        CommandCase{"opens_after_the_others", "section.color", "{}", "{}", "null", "",
                    R"({"right": "edit", "openSections": ["light", "color"]})"},
        CommandCase{"single_panel_closes_the_others", "section.optics", "{}",
                    R"({"singlePanel": true, "openSections": ["light", "color"]})", "null", "",
                    R"({"openSections": ["optics"]})"},
        CommandCase{"solo", "section.detail", R"({"solo": true})", R"({"openSections": ["light", "color"]})", "null", "",
                    R"({"openSections": ["detail"]})"},
        CommandCase{"solo_false_toggles", "section.calibration", R"({"solo": false})", "{}", "null", "",
                    R"({"openSections": ["light", "calibration"]})"},
        CommandCase{"solo_text", "section.light", R"({"solo": "yes"})", "{}", "",
                    "section.light: `solo` must be true or false, not \"yes\""},
        CommandCase{"solo_checked_before_the_registry", "section.sharpen", R"({"solo": 1})", "{}", "",
                    "section.sharpen: `solo` must be true or false, not 1"},
        CommandCase{"no_such_section", "section.sharpen", "{}", "{}", "", "section.sharpen: no such Edit section"},
        CommandCase{"the_prefix_alone", "section.", "{}", "{}", "", "section.: no such Edit section"}),
    testing_support::case_name);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tools, PanelCommands, testing::Values(
    CommandCase{"brush_switches_to_masking", "tool.brush", "{}", R"({"view": "photoGrid", "brushErase": true})", "null", "",
                R"({"right": "masking", "view": "detail", "tool": "brush"})"},
    CommandCase{"white_balance_picker", "tool.wbPicker", "{}", R"({"right": "crop", "view": "photoGrid"})", "null", "",
                R"({"right": "edit", "view": "detail", "tool": "wbPicker"})"},
    CommandCase{"none", "tool.none", "{}", R"({"tool": "brush", "right": "masking"})", "null", "", R"({"tool": ""})"},
    CommandCase{"done_on_the_crop_tab", "tool.done", "{}", R"({"right": "crop", "tool": "guidedUpright"})", "null", "",
                R"({"right": "edit", "tool": ""})"},
    CommandCase{"done_on_the_red_eye_tab", "tool.done", "{}", R"({"right": "redEye"})", "null", "", R"({"right": "edit"})"},
    CommandCase{"done_on_the_edit_tab_does_nothing", "tool.done", "{}", R"({"tool": "wbPicker"})", "null", ""},
    CommandCase{"done_with_a_dialog_open_does_nothing", "tool.done", "{}", R"({"right": "masking", "tool": "brush"})",
                "null", "", "{}", [](ZorvaApp& app) { app.state().dialog = state::Dialog(state::dialogs::About{}); }},
    CommandCase{"the_prefix_alone", "tool.", "{}", "{}", "", "unknown tool ``"},
    CommandCase{"a_name_in_capitals", "tool.Brush", "{}", "{}", "", "unknown tool `Brush`"},
    CommandCase{"an_unknown_name", "tool.lasso", R"({"new": true})", "{}", "", "unknown tool `lasso`"},
    CommandCase{"keyword_painter_starts", "tool.keywordPainter", R"({"keyword": " Sky "})", "{}", R"({"keyword": "Sky"})",
                "", R"({"view": "photoGrid"})", {}, paint_keyword("Sky"),
                "Painting \u201cSky\u201d: click photos to add or remove it \u00b7 Esc stops"},
    CommandCase{"keyword_painter_in_the_square_grid", "tool.keywordPainter", R"({"keyword": "Sky"})",
                R"({"view": "squareGrid"})", R"({"keyword": "Sky"})", "", "{}", {}, paint_keyword("Sky"),
                "Painting \u201cSky\u201d: click photos to add or remove it \u00b7 Esc stops"},
    CommandCase{"keyword_painter_stops", "tool.keywordPainter", R"({"keyword": "  "})", "{}", R"({"keyword": null})", "",
                "{}", [](ZorvaApp& app) { app.state().runtime.library.keyword_painter = "Sky"; }, paint_keyword(std::nullopt)},
    CommandCase{"keyword_painter_without_a_keyword", "tool.keywordPainter", R"({"keyword": 4})", "{}",
                R"({"keyword": null})", "", "{}", {}, paint_keyword(std::nullopt)}),
    testing_support::case_name);

// Steps stop at the limits. Size goes up by a factor of 1.2, so 0.5 would become 0.6 and stays
// 0.5; feather moves by 10, so 95 becomes 100, not 105. On the Remove tab the same commands step
// that tool's own values, with a lower size limit: 0.24 would become 0.288 and ends at 0.25. The
// answer holds size and feather of whichever brush was stepped.
INSTANTIATE_TEST_SUITE_P(Brush, PanelCommands, testing::Values(
    CommandCase{"larger_at_the_top", "brush.larger", "{}", R"({"brushSize": 0.5})", R"({"size": 0.5, "feather": 50})", ""},
    CommandCase{"smaller_at_the_bottom", "brush.smaller", "{}", R"({"brushSize": 0.002})",
                R"({"size": 0.002, "feather": 50})", ""},
    CommandCase{"feather_less_at_zero", "brush.featherLess", "{}", R"({"brushFeather": 0})", R"({"size": 0.04, "feather": 0})",
                ""},
    CommandCase{"feather_more", "brush.featherMore", "{}", R"({"brushFeather": 95})", R"({"size": 0.04, "feather": 100})",
                "", R"({"brushFeather": 100})"},
    CommandCase{"larger_on_the_remove_tab", "brush.larger", "{}", R"({"right": "remove", "removeSize": 0.24})",
                R"({"size": 0.25, "feather": 50})", "", R"({"removeSize": 0.25})"},
    CommandCase{"feather_less_on_the_remove_tab", "brush.featherLess", "{}", R"({"right": "remove"})",
                R"({"size": 0.02, "feather": 40})", "", R"({"removeFeather": 40})"}),
    testing_support::case_name);
// clang-format on

TEST(BrushSteps, FiveLargerStepsAndTheSmallerFactorInThirtyTwoBits) {
    auto app = demo_app();
    // A start of 0.1 leaves room for five steps below the limit of 0.5, so no clamping can hide a
    // wrong factor.
    app.state().brush_size = 0.1f;
    json last;
    for (int i = 0; i < 5; ++i) last = *app.run_typed("brush.larger", json::object());
    float expected = 0.1f;
    // Multiplied step by step in float, as each step rounds. A single multiplication by the fifth
    // power could differ in the last bit, and the comparison below is exact.
    for (int i = 0; i < 5; ++i) expected *= 1.2f;
    EXPECT_EQ(app.state().brush_size, expected);
    // A check that does not rest on the float loop above: 0.1 times 1.2 to the fifth is 0.248832.
    EXPECT_NEAR(app.state().brush_size, 0.249, 1e-3);
    // Widening the float to double first would show its rounding error, as 0.1f then prints as
    // 0.10000000149011612.
    EXPECT_EQ(last["size"], zorva::json::to_value(expected)) << "the answer is the 32-bit value's shortest text";
    ASSERT_TRUE(app.run_typed("brush.smaller", json::object()));
    // The smaller step multiplies by a rounded constant and does not divide by 1.2, which can
    // differ in the last bit. A larger step followed by a smaller one therefore need not give back
    // exactly the same size.
    EXPECT_EQ(app.state().brush_size, expected * 0.8333333f);
    EXPECT_EQ(0.8333333f, 1.0f / 1.2f) << "the 32-bit float nearest 1/1.2";
}

TEST(BrushSteps, ASelectedSpotFollowsTheChangedValueOnly) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> sent;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        // Other recorded commands are passed over, so the size of the list is the number of spot
        // updates alone.
        if (id == "spot.update") sent.emplace_back(id, params);
    });
    app.state().right = state::RightPanel::Remove;
    // This step runs with the Remove tab open but no spot selected: the tool's size may change,
    // yet nothing is sent.
    ASSERT_TRUE(app.run_typed("brush.larger", json::object()));
    EXPECT_TRUE(sent.empty()) << "no spot selected";
    // Index 0 is a real selection and must not be taken for "none", which a plain truth test on
    // the number would do.
    app.session().library.active_spot = 0;
    // Taken before the two Remove steps so that the mask brush can be shown to be untouched by
    // them.
    const auto brush = app.state().brush_size;
    ASSERT_TRUE(app.run_typed("brush.larger", json::object())) << "the spot command's error is dropped";
    ASSERT_TRUE(app.run_typed("brush.featherMore", json::object()));
    // Must stop the test on a mismatch, as both entries are indexed next.
    ASSERT_EQ(sent.size(), 2u);
    // The whole object is compared, so a size step that also sent the feather would fail. Reading
    // the size only now is fine, because the feather step in between does not change it.
    EXPECT_EQ(sent[0].second, (json{{"size", zorva::json::to_value(app.state().remove_size)}}));
    // One step of 10 up from the starting feather of 50.
    EXPECT_EQ(sent[1].second, (json{{"feather", 60}}));
    EXPECT_EQ(app.state().brush_size, brush) << "the mask brush stays";
    // Off the Remove tab the mask brush steps and no spot is told.
    app.state().right = state::RightPanel::Masking;
    // The spot is still selected here; only the tab has changed. The count staying at 2 shows that
    // the tab decides whether a spot is told.
    ASSERT_TRUE(app.run_typed("brush.smaller", json::object()));
    EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace zorva::ui
