// The Color section: kelvin sliders for raws with colour data, relative ones otherwise (their
// shown values and the kelvin they send), the white-balance mode menu, the selector, the
// presence sliders and the flyouts for colour and black-and-white photos.

#include <GLFW/glfw3.h>

#include <cmath>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::edit_color_section {
namespace {

using namespace testing_support::edit_panel;
using testing_support::Sent;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using Steps = std::vector<std::vector<shell::Event>>;

// Opens the Color section alone and draws one frame, because widget lookups and `body_of` read
// what a drawn frame registered. `sent` is cleared last, so a test's command list starts empty. A
// test that merges settings afterwards has to draw again before it looks at widgets, and clear
// `sent` again if it compares commands.
struct ColorPanel : EditPanel {
    explicit ColorPanel(Kind kind = Kind::Jpeg) : EditPanel({kind}) {
        app.state().open_sections = {"color"};
        frame();
        sent.clear();
    }
};

// The section's registered widgets of these kinds, in order.
std::vector<std::string> body_of(const EditPanel& f) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& e : f.alone_.registry) {
        // An entry starting with `section:` switches collecting on or off, so a row counts towards
        // the nearest header before it. This relies on a section registering its header ahead of
        // its rows. Entries before the first header are dropped because the flag starts false.
        if (e.name.starts_with("section:")) inside = e.name == "section:color";
        if (!inside) continue;
        for (std::string_view p : {"slider:", "flyout:", "dropdown:", "icon:"})
            if (e.name.starts_with(p)) out.push_back(e.name);
    }
    return out;
}

// The text the slider registered under `key` shows.
std::string shown_text(const EditPanel& f, std::string_view key) {
    // The registry gives names and rects, while roles and shown values are read from the kit's
    // widget list, so the two are matched by exact rect. The role check keeps out another kind of
    // widget covering the same area.
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    for (const auto& w : f.app.kit().widgets())
        if (w.role == kit::Role::Slider && w.rect == r && w.value) return *w.value;
    // Reached when no slider with that rect has a value. No case expects "?", so a failed lookup
    // shows up as a mismatch.
    return "?";
}

// Builds the input for typing a value, one inner vector per frame: press and release on the value
// text in separate frames, then the text, then Enter down and up together, with an empty frame at
// either end. The rect is read when the steps are built, so the panel must already be drawn and
// its layout must hold still while they are played.
Steps typed(const EditPanel& f, std::string_view key, std::string text) {
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    const float vx = r.max.x - 32, vy = r.center().y - 18;  // the value text above the track's right end
    return Steps{{}, {move(vx, vy), press(vx, vy)}, {release(vx, vy)}, {shell::Text{std::move(text)}},
                 {kit::testing::key(GLFW_KEY_ENTER, true), kit::testing::key(GLFW_KEY_ENTER, false)}, {}};
}

// `at01` is a fraction of the track's width, 0 at the left end and 1 at the right. A caller that
// wants a reset without first moving the slider has to aim at the knob: on a scale from -100 to
// 100 the value v sits at (v + 100) / 200.
Steps double_click(const EditPanel& f, std::string_view key, double at01) {
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    const float x = r.min.x + r.width() * static_cast<float>(at01), y = r.center().y;
    return Steps{{move(x, y), press(x, y)}, {release(x, y)}, {press(x, y)}, {release(x, y)}, {}};
}

const auto WB_SLIDERS_REL = std::vector<std::string>{"slider:wb.tempRel", "slider:wb.tintRel"};
const auto WB_SLIDERS_ABS = std::vector<std::string>{"slider:wb.temp", "slider:wb.tint"};

// Two things decide the rows: the photo's kind picks the white-balance pair, and the treatment or
// profile picks the mixer's label and whether point colour is offered. The black-and-white cases
// stay with a JPEG, so its relative sliders must survive the change of treatment.
TEST(ColorSection, AbsoluteForRawsWithColourDataElseRelative) {
    struct Case {
        const char* name;
        Kind kind;
        json settings;
        std::vector<std::string> sliders;
        bool point_color;
        std::string mixer;
    };
    const Case cases[] = {
        {"jpeg", Kind::Jpeg, json::object(), WB_SLIDERS_REL, true, "Color Mixer"},
        {"raw_with_colour_data", Kind::RawAbsoluteWb, json::object(), WB_SLIDERS_ABS, true, "Color Mixer"},
        {"raw_without_colour_data", Kind::RawRelativeWb, json::object(), WB_SLIDERS_REL, true, "Color Mixer"},
        {"raw_edited_from_its_preview", Kind::PreviewOnly, json::object(), WB_SLIDERS_REL, true, "Color Mixer"},
        {"black_and_white_treatment", Kind::Jpeg, {{"treatment", "bw"}}, WB_SLIDERS_REL, false, "B&W Mixer"},
        {"mono_profile", Kind::Jpeg, {{"profile", {{"id", "bn.mono"}}}}, WB_SLIDERS_REL, false, "B&W Mixer"},
        {"bw_look_profile", Kind::Jpeg, {{"profile", {{"id", "bn.bw.selenium"}}}}, WB_SLIDERS_REL, false, "B&W Mixer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorPanel f(c.kind);
        if (!c.settings.empty()) {
            ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", c.settings}}));
        }
        f.frame();
        // Built in drawing order, since `body_of` keeps registry order and vectors compare by
        // position. Point colour belongs between the mixer and grading, so it is pushed in its
        // place below and not added at the end.
        std::vector<std::string> want{"dropdown:wbMode", "icon:wbPicker"};
        want.insert(want.end(), c.sliders.begin(), c.sliders.end());
        for (const char* s : {"slider:color.vibrance", "slider:color.saturation", "flyout:mixer"}) want.push_back(s);
        if (c.point_color) want.push_back("flyout:pointColor");
        want.push_back("flyout:grading");
        EXPECT_EQ(body_of(f), want);
        // The mixer registers as `flyout:mixer` in both treatments, so its name cannot tell them
        // apart. The label is looked for separately among the drawn widgets.
        bool mixer_named = false;
        for (const auto& w : f.app.kit().widgets()) mixer_named |= w.label == c.mixer;
        EXPECT_TRUE(mixer_named) << c.mixer;
    }
}

// The shown value is the distance from 6500 K in millionths of reciprocal kelvin, divided by 0.8,
// rounded and held to 100 either way. 5000 K gives (153.85 - 200) / 0.8 = -57.7, shown as -58.
// 2000 K would give about -433 and shows -100.
TEST(ColorSection, RelativeSlidersShowAndSend) {
    struct Case {
        const char* name;
        double temp, tint;  // stored
        std::string_view key;
        std::function<Steps(const EditPanel&)> steps;  // none: only what is shown
        std::string shown_temp, shown_tint;
        std::vector<Sent> want;
        std::vector<std::string> undo;
    };
    // The slider's key is `wb.tempRel`, but the command names the stored control `wb.temp` and
    // carries kelvin.
    const auto temp_set = [](double v) { return Sent{"develop.set", {{"control", "wb.temp"}, {"value", v}}}; };
    const auto begin = [](const char* label) { return Sent{"develop.beginInteraction", {{"label", label}}}; };
    const Sent end{"develop.endInteraction", json::object()};
    const auto typed_in = [](std::string_view key, std::string text) {
        return [key, text](const EditPanel& f) { return typed(f, key, text); };
    };
    // Typing 50 runs the scale backwards: 50 * 0.8 = 40, and 1e6 / (153.85 - 40) is about 8784 K.
    // The double click aims at the knob for 8000 K, which is +36 on the scale and 0.68 of the
    // track. Its list has no begin command, just the set to 6500 and the end, yet it still adds
    // one undo label.
    const Case cases[] = {
        {"neutral_shows_zero", 6500, 0, "", {}, "0", "0", {}, {}},
        {"5000_kelvin", 5000, 0, "", {}, "-58", "0", {}, {}},
        {"10000_kelvin", 10000, 0, "", {}, "+67", "0", {}, {}},
        {"tint_120_shows_100", 6500, 120, "", {}, "0", "+100", {}, {}},
        {"very_cold_held_to_minus_100", 2000, -150, "", {}, "-100", "-100", {}, {}},
        {"typed_50_sends_about_8784", 6500, 0, "wb.tempRel", typed_in("wb.tempRel", "50"), "+50", "0",
         {begin("Temp"), temp_set(1e6 / (1e6 / 6500 - 40)), end}, {"Temp"}},
        {"typed_100", 6500, 0, "wb.tempRel", typed_in("wb.tempRel", "100"), "+100", "0",
         {begin("Temp"), temp_set(1e6 / (1e6 / 6500 - 80)), end}, {"Temp"}},
        {"typed_minus_100", 6500, 0, "wb.tempRel", typed_in("wb.tempRel", "-100"), "-100", "0",
         {begin("Temp"), temp_set(1e6 / (1e6 / 6500 + 80)), end}, {"Temp"}},
        {"typed_tint_beyond_100_held", 6500, 0, "wb.tintRel", typed_in("wb.tintRel", "140"), "0", "+100",
         {begin("Tint"), {"develop.set", {{"control", "wb.tint"}, {"value", 100.0}}}, end}, {"Tint"}},
        {"double_click_6500", 8000, 0, "wb.tempRel", [](const EditPanel& f) { return double_click(f, "wb.tempRel", (panels::edit::relative_temp(8000) + 100) / 200); },
         "0", "0", {temp_set(6500), end}, {"Temp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorPanel f;
        ASSERT_TRUE(f.app.session().execute("develop.merge",
                                          {{"settings", {{"wb", {{"mode", "custom"}, {"temp", c.temp}, {"tint", c.tint}}}}}}));
        f.frame();
        // Taken after the merge, so a label the merge itself may leave is part of the prefix cut
        // off below and does not count as the slider's.
        const auto before = f.undo_labels();
        f.sent.clear();
        // An empty `std::function` tests false, so the cases that check just the shown text play
        // no input and expect nothing sent.
        if (c.steps)
            for (const auto& step : c.steps(f)) f.frame(step);
        f.frame();
        EXPECT_EQ(shown_text(f, "wb.tempRel"), c.shown_temp);
        EXPECT_EQ(shown_text(f, "wb.tintRel"), c.shown_tint);
        // This has to stop the test on a mismatch, because the loop below indexes `f.sent` by the
        // expected list's length.
        ASSERT_EQ(f.sent.size(), c.want.size()) << testing::PrintToString(f.sent);
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(f.sent[i].id, c.want[i].id);
            // Kelvin comes out of divisions, so the value is compared within a tolerance and the
            // control name on its own. Begin and end carry no value and must match exactly.
            if (c.want[i].params.contains("value")) {
                EXPECT_NEAR(f.sent[i].params.at("value").get<double>(), c.want[i].params.at("value").get<double>(), 1e-9);
                EXPECT_EQ(f.sent[i].params.at("control"), c.want[i].params.at("control"));
            } else {
                EXPECT_EQ(f.sent[i].params, c.want[i].params);
            }
        }
        auto added = f.undo_labels();
        added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(added, c.undo);
        EXPECT_EQ(f.app.state().runtime.dragged_control, std::nullopt);
    }
}

TEST(ColorSection, RelativeScale) {
    struct Case {
        double kelvin, shown;
    };
    for (const Case c : {Case{6500, 0}, Case{5000, -57.6923}, Case{10000, 67.3077}}) {
        EXPECT_NEAR(panels::edit::relative_temp(c.kelvin), c.shown, 1e-4) << c.kelvin;
        // The round trip needs the fraction kept: were -57.6923 rounded to -58 inside
        // `relative_temp`, 5000 K would come back as about 4994 K. Rounding belongs to the shown
        // text.
        EXPECT_NEAR(panels::edit::kelvin_of_relative(panels::edit::relative_temp(c.kelvin)), c.kelvin, 1e-9);
    }
    EXPECT_NEAR(panels::edit::kelvin_of_relative(50), 8784, 0.5);
    EXPECT_NEAR(panels::edit::kelvin_of_relative(100), 13542, 0.5);
    EXPECT_NEAR(panels::edit::kelvin_of_relative(-100), 4276, 0.5);
}

TEST(ColorSection, RelativeDragHoldsItsKeyAndIsOneStep) {
    ColorPanel f;
    const kit::Rect r = f.widget("slider:wb.tempRel").rect;
    const float x = r.center().x, y = r.center().y;
    std::vector<std::optional<std::string>> held;
    for (const auto& step : Steps{{move(x, y), press(x, y)}, {move(x + 10, y)}, {move(x + 30, y)}, {release(x + 30, y)}}) {
        f.frame(step);
        held.push_back(f.app.state().runtime.dragged_control);
    }
    const std::optional<std::string> key("wb.tempRel");
    // `held` has one entry per frame. The press alone marks nothing as dragged, both moves hold
    // the slider's own key and not `wb.temp`, and the release clears it in the same frame.
    EXPECT_EQ(held, (std::vector<std::optional<std::string>>{std::nullopt, key, key, std::nullopt}));
    EXPECT_EQ(f.undo_labels().back(), "Temp");
    EXPECT_GT(f.stored().wb.temp, 6500);
}

TEST(ColorSection, ModeMenuListsEightModesAndTheFaceShowsCustom) {
    struct Case {
        const char* mode;
        std::string face;
    };
    // Custom can be on the face without being among the menu's entries. The mode list is therefore
    // compared in full for each starting mode, the custom one included.
    for (const Case& c : {Case{"asShot", "As Shot"}, Case{"custom", "Custom"}, Case{"tungsten", "Tungsten"}}) {
        SCOPED_TRACE(c.mode);
        ColorPanel f;
        ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"wb", {{"mode", c.mode}}}}}}));
        f.frame();
        const kit::Rect drop = f.widget("dropdown:wbMode").rect;
        std::string face;
        for (const auto& w : f.app.kit().widgets())
            if (w.role == kit::Role::ComboBox && w.rect == drop) face = w.label;
        EXPECT_EQ(face, c.face);
        f.click("dropdown:wbMode");
        // The open menu gets a frame of its own before its entries are read from the registry; the
        // one after the choice does the same for its closing.
        f.frame();
        EXPECT_EQ(f.names("menu:wbMode-"),
                  (std::vector<std::string>{"menu:wbMode-asShot", "menu:wbMode-auto", "menu:wbMode-daylight",
                                            "menu:wbMode-cloudy", "menu:wbMode-shade", "menu:wbMode-tungsten",
                                            "menu:wbMode-fluorescent", "menu:wbMode-flash"}));
        f.sent.clear();
        f.click("menu:wbMode-daylight");
        EXPECT_EQ(f.sent, (std::vector<Sent>{{"develop.wb", {{"mode", "daylight"}}}}));
        EXPECT_EQ(f.stored().wb.mode, develop::settings::WbMode::Daylight);
        f.frame();
        EXPECT_TRUE(f.names("menu:wbMode-").empty()) << "the menu closes";
    }
}

TEST(ColorSection, WhiteBalanceSelector) {
    struct Case {
        const char* name;
        std::string tool;  // before the click
        std::optional<std::string> refusal;
        std::vector<std::string> sent;
        std::string tool_after;
        std::optional<std::string> toast;
    };
    // Turning the selector on goes through the `tool.wbPicker` command, while turning it off
    // clears the tool and sends nothing. A refused command still appears in the sent list, but the
    // tool stays empty and the refusal's text becomes the toast.
    const Case cases[] = {
        {"off_turns_on", "", std::nullopt, {"tool.wbPicker"}, "wbPicker", std::nullopt},
        {"replaces_another_tool", "tat:curve", std::nullopt, {"tool.wbPicker"}, "wbPicker", std::nullopt},
        {"on_turns_off_running_nothing", "wbPicker", std::nullopt, {}, "", std::nullopt},
        {"a_refusal_toasts", "", "No photo to pick white from", {"tool.wbPicker"}, "", "No photo to pick white from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorPanel f;
        f.app.state().view = state::ViewMode::Detail;
        f.app.state().tool = c.tool;
        // Installed before the frame and the click, so the command meets the refusal when it runs.
        // Other ids get `nullopt`, which gives no answer of its own.
        if (c.refusal)
            testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
                if (id == "tool.wbPicker") return std::unexpected(CommandError(*c.refusal));
                return std::nullopt;
            });
        f.frame();
        bool selected = false;
        const kit::Rect icon = f.widget("icon:wbPicker").rect;
        for (const auto& w : f.app.kit().widgets())
            if (w.rect == icon && w.role == kit::Role::Button) selected = w.selected;
        EXPECT_EQ(selected, c.tool == "wbPicker");
        f.sent.clear();
        f.click("icon:wbPicker");
        EXPECT_EQ(f.sent_ids(), c.sent);
        EXPECT_EQ(f.app.state().tool, c.tool_after);
        if (c.toast) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            EXPECT_EQ(f.app.state().runtime.toast->text, *c.toast);
            // The toast's end is measured from the input clock and not from wall time, with a
            // tenth of a second allowed around 1.4.
            EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 1.4, 0.1);
        } else {
            EXPECT_FALSE(f.app.state().runtime.toast);
        }
    }
}

TEST(ColorSection, PresenceSlidersAreDevelopSliders) {
    ColorPanel f;
    f.sent.clear();
    // Vibrance uses one key for both the slider and the control, so 25 is sent and stored as
    // typed, unlike the relative temperature with its conversion.
    for (const auto& step : typed(f, "color.vibrance", "25")) f.frame(step);
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"develop.beginInteraction", {{"label", "Vibrance"}}},
                                         {"develop.set", {{"control", "color.vibrance"}, {"value", 25.0}}},
                                         {"develop.endInteraction", json::object()}}));
    EXPECT_EQ(f.stored().color.vibrance, 25);
}

}  // namespace
}  // namespace zorva::ui::edit_color_section
