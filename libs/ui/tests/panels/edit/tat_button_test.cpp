// The targeted adjustment tool's button and switch: on with a toast, off in silence, one
// on-canvas tool at a time, the key compared exactly.

#include "panels/edit/edit_fixture.h"

namespace zorva::ui::edit_tat_button {
namespace {

using namespace testing_support::edit_panel;

constexpr std::string_view TOAST = "Targeted adjustment on: drag up or down on the photo · Esc to stop";

TEST(TatButton, ClicksTurnTheToolOnAndOff) {
    struct Case {
        const char* name;
        std::string tool;  // before the click
        std::string key;   // of the button
        std::string after;
        bool toast;
        bool shown_on;  // before the click
    };
    const Case cases[] = {
        {"nothing_active_turns_on", "", "tat:curve", "tat:curve", true, false},
        {"second_click_turns_off", "tat:curve", "tat:curve", "", false, true},
        {"replaces_the_white_balance_selector", "wbPicker", "tat:curve", "tat:curve", true, false},
        {"moves_from_another_target", "tat:hue", "tat:curve", "tat:curve", true, false},
        {"case_differs_counts_as_off", "tat:Curve", "tat:curve", "tat:curve", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        f.draw_with([&](kit::Ui& ui) { panels::edit::tat_button(f.app, ui, c.key, "Targeted Adjustment"); });
        // The tool is set before the frame is drawn, because the highlight read below belongs to
        // that frame and the click then acts on the same state.
        f.app.state().tool = c.tool;
        f.frame();
        std::string id = c.key;
        // Widget names carry the key with its colons turned into dashes, so "tat:curve" is found
        // as "icon:tat-curve".
        std::ranges::replace(id, ':', '-');
        const std::string name = "icon:" + id;
        const kit::Rect r = f.widget(name).rect;
        EXPECT_EQ(r.size(), (kit::Vec2{26, 26}));
        // The highlight comes from the kit's widget list: the entry with the icon's rectangle and
        // the Button role. It has to be false when the tool is "tat:Curve" and the key is
        // "tat:curve", as the comparison heeds case.
        bool selected = false;
        for (const auto& w : f.app.kit().widgets())
            if (w.rect == r && w.role == kit::Role::Button) selected = w.selected;
        EXPECT_EQ(selected, c.shown_on);
        // Both records are emptied right before the click, so that what is checked afterwards
        // comes from the click and not from drawing.
        f.app.state().runtime.toast.reset();
        f.sent.clear();
        f.click(name);
        EXPECT_EQ(f.app.state().tool, c.after);
        EXPECT_TRUE(f.sent.empty()) << "the switch runs no command";
        if (c.toast) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            EXPECT_EQ(f.app.state().runtime.toast->text, TOAST);
            EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 1.4, 0.1);
        } else {
            EXPECT_FALSE(f.app.state().runtime.toast);
        }
    }
}

TEST(TatButton, SwitchCalledByOtherButtons) {
    EditPanel f;
    f.app.state().tool = "pointColor";
    // The last argument says whether the target is on before the call: false switches from
    // "pointColor" to "tat:sat", true empties the tool.
    panels::edit::set_tat(f.app, f.app.kit(), "tat:sat", false);
    EXPECT_EQ(f.app.state().tool, "tat:sat");
    f.app.state().runtime.toast.reset();
    panels::edit::set_tat(f.app, f.app.kit(), "tat:sat", true);
    EXPECT_EQ(f.app.state().tool, "");
    EXPECT_FALSE(f.app.state().runtime.toast);
}

}  // namespace
}  // namespace zorva::ui::edit_tat_button
