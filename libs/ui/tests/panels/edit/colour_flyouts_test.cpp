// The Color section's mixer, point colour and grading flyouts driven through their registered
// widgets: which rows and sliders each kind of photo gets, the stored band and sample, the
// canvas tool the buttons arm, the commands they send, and the wheels' drags, resets, eyes and
// views.

#include <GLFW/glfw3.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/panels/edit/wheels.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::edit_colour_flyouts {
namespace {

using namespace testing_support::edit_panel;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

// Draws one JPEG with the Color section and the given flyouts open. The settings are merged before
// the frames, so the first drawing already shows them, and `sent` is cleared after, so the merge
// does not count as a test's command. State changed after construction needs new frames before
// widgets are looked up.
struct Flyouts : EditPanel {
    explicit Flyouts(std::vector<std::string> open, json settings = json::object()) : EditPanel({Kind::Jpeg}) {
        app.state().open_sections = {"color"};
        app.state().open_flyouts = std::move(open);
        if (!settings.empty()) EXPECT_TRUE(app.run_typed("develop.merge", {{"settings", std::move(settings)}}));
        frames(2);
        sent.clear();
    }
    std::vector<std::string> sliders(std::string_view prefix) const { return names(fmt::format("slider:{}", prefix)); }
};

// Gives each sample its own values, so a slider's text tells which sample it shows: the hue shift
// is 0, 10 and 20 for the first three. An `n` of 0 gives an empty array.
json samples(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i)
        list.push_back({{"lum", 0.3 + 0.1 * static_cast<double>(i)},
                        {"chroma", 0.1},
                        {"hue", 40.0 * static_cast<double>(i)},
                        {"hue_shift", 10.0 * static_cast<double>(i)}});
    return list;
}

TEST(ColourMixer, RowsAndSlidersPerKindOfPhoto) {
    struct Case {
        const char* name;
        json settings;
        std::string mode;
        std::string flyout_label;
        std::vector<std::string> sliders, buttons;
        bool point_color;
    };
    const std::vector<std::string> red{"slider:mixer.red.hue", "slider:mixer.red.sat", "slider:mixer.red.lum"};
    const std::vector<std::string> colour_buttons{"button:tatMixer-hue", "button:tatMixer-sat", "button:tatMixer-lum"};
    const std::vector<std::string> bw_buttons{"button:tatMixer-lum", "button:bwAuto"};
    // A stored mode that is not exactly a band's key falls back to red, and case counts, so "Red"
    // and "cyan" end up on the same sliders. The mono profile case has no treatment set and still
    // gets the black-and-white mix, so either setting is enough. That mix has a single slider per
    // band.
    const std::vector<Case> cases{
        {"colour", json::object(), "red", "Color Mixer", red, colour_buttons, true},
        {"stored_hue_shows_red", json::object(), "hue", "Color Mixer", red, colour_buttons, true},
        {"wrong_case_shows_red", json::object(), "Red", "Color Mixer", red, colour_buttons, true},
        {"unknown_band_shows_red", json::object(), "cyan", "Color Mixer", red, colour_buttons, true},
        {"aqua", json::object(), "aqua", "Color Mixer",
         {"slider:mixer.aqua.hue", "slider:mixer.aqua.sat", "slider:mixer.aqua.lum"}, colour_buttons, true},
        {"mono_profile_on_colour_treatment", {{"profile", {{"id", "bn.mono"}}}}, "orange", "B&W Mixer",
         {"slider:bw.orange"}, bw_buttons, false},
        {"bw_treatment", {{"treatment", "bw"}}, "red", "B&W Mixer", {"slider:bw.red"}, bw_buttons, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flyouts f({"mixer", "pointColor"}, c.settings);
        f.app.state().mixer_mode = c.mode;
        f.frames(2);
        // Both prefixes are collected whatever the case, so a colour slider left over in black and
        // white, or the reverse, makes the list too long and fails.
        std::vector<std::string> got = f.sliders("mixer.");
        for (const auto& s : f.sliders("bw.")) got.push_back(s);
        EXPECT_EQ(got, c.sliders);
        std::vector<std::string> buttons = f.names("button:tatMixer-");
        if (f.has("button:bwAuto")) buttons.push_back("button:bwAuto");
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(f.has("flyout:pointColor"), c.point_color);
        // The band buttons do not depend on the treatment: colour and black and white both have
        // eight.
        EXPECT_EQ(f.names("mixerBand:").size(), 8U);
        bool labelled = false;
        for (const auto& w : f.app.kit().widgets()) labelled |= w.label == c.flyout_label;
        EXPECT_TRUE(labelled) << c.flyout_label;
    }
}

TEST(ColourMixer, BandsToolsAndAutoMix) {
    Flyouts f({"mixer"});
    // Starts from a mode that matches no band, so the click also shows that a real key replaces
    // the stored leftover.
    f.app.state().mixer_mode = "Red";
    f.frames(1);
    f.click("mixerBand:purple");
    EXPECT_EQ(f.app.state().mixer_mode, "purple");
    EXPECT_EQ(f.sliders("mixer."), (std::vector<std::string>{"slider:mixer.purple.hue", "slider:mixer.purple.sat",
                                                             "slider:mixer.purple.lum"}));
    f.click("button:tatMixer-sat");
    EXPECT_EQ(f.app.state().tool, "tat:sat");
    f.click("button:tatMixer-sat");
    EXPECT_EQ(f.app.state().tool, "") << "a second click turns it off";
    f.click("button:tatMixer-lum");
    EXPECT_EQ(f.app.state().tool, "tat:lum");
    // The black-and-white mix's one button is the same tool, so it stays selected.
    ASSERT_TRUE(f.app.run_typed("develop.merge", {{"settings", {{"treatment", "bw"}}}}));
    f.frames(2);
    EXPECT_TRUE(f.has("button:tatMixer-lum"));
    // The registry entry gives the rect, and the selected flag comes from the kit's widget list.
    // Flags are combined because more than one widget may share that rect.
    bool selected = false;
    const kit::Rect r = f.widget("button:tatMixer-lum").rect;
    for (const auto& w : f.app.kit().widgets())
        if (w.rect == r) selected |= w.selected;
    EXPECT_TRUE(selected);
    f.sent.clear();
    f.click("button:bwAuto");
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent.front().id, "develop.autoBwMix");
    EXPECT_EQ(f.sent.front().params, json::object());
}

TEST(PointColor, SelectionPickerAndDelete) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::uint64_t stored, shown;
        bool hint;
    };
    // A stored index past the end is written back as the last one: with 3 samples, 5 becomes 2.
    // With no samples there is no last index to lower it to, so 5 stays in the state and the hint
    // takes the place of the sliders.
    const Case cases[] = {
        {"selection_lowered_to_the_last", 3, 5, 2, false},
        {"selection_kept", 3, 1, 1, false},
        {"no_samples_leave_it", 0, 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flyouts f({"pointColor"}, {{"point_colors", samples(c.samples)}});
        f.app.state().point_color = c.stored;
        f.frames(2);
        EXPECT_EQ(f.app.state().point_color, c.shown);
        EXPECT_EQ(f.names("pointColor:").size(), c.samples);
        if (c.hint) {
            EXPECT_TRUE(f.sliders("pointColor.").empty());
            EXPECT_FALSE(f.has("button:pointColorDelete"));
            // What follows selects and deletes a sample, which needs at least one.
            continue;
        }
        // The sliders register under their template keys and show the selected sample.
        std::vector<std::string> want;
        for (const char* part : {"hueShift", "satShift", "lumShift", "variance", "range", "hueRange", "satRange",
                                 "lumRange"})
            want.push_back(fmt::format("slider:pointColor.{}", part));
        EXPECT_EQ(f.sliders("pointColor."), want);
        const kit::Rect track = f.widget("slider:pointColor.hueShift").rect;
        std::optional<std::string> shown;
        for (const auto& w : f.app.kit().widgets())
            if (w.role == kit::Role::Slider && w.rect == track) shown = w.value;
        // The expected text is made by the same formatter from the control found under index 0,
        // with the shown sample's own value. For the lowered selection that is sample 2 and a hue
        // shift of 20, so sliders still bound to sample 0 would fail.
        EXPECT_EQ(shown, widgets::shown_value(*develop::controls::find("pointColor.0.hueShift"),
                                              10.0 * static_cast<double>(c.shown)));
        // Moves the selection to the first sample, so the delete command must carry index 0
        // whichever sample the case started with.
        f.click("pointColor:0");
        EXPECT_EQ(f.app.state().point_color, 0U);
        f.frames(1);
        f.sent.clear();
        f.click("button:pointColorDelete");
        ASSERT_FALSE(f.sent.empty());
        EXPECT_EQ(f.sent.back().id, "pointColor.delete");
        EXPECT_EQ(f.sent.back().params, (json{{"index", 0}}));
    }
    // The eyedropper replaces a targeted adjustment, and a second click leaves no tool.
    Flyouts f({"pointColor", "mixer"});
    f.app.state().tool = "tat:sat";
    f.frames(1);
    f.click("icon:pointColorPicker");
    EXPECT_EQ(f.app.state().tool, "pointColor");
    f.click("icon:pointColorPicker");
    EXPECT_EQ(f.app.state().tool, "");
    // With eight samples it is disabled.
    Flyouts full({"pointColor"}, {{"point_colors", samples(8)}});
    full.click("icon:pointColorPicker");
    EXPECT_EQ(full.app.state().tool, "");
}

// The hue and saturation a plain drag to `offset` asks, worked out from the geometry.
std::pair<double, double> plain(kit::Vec2 offset, float radius) {
    // Screen y grows downwards, so it is negated to make hue run anticlockwise from the right:
    // straight up is 90 and straight down is 270.
    double hue = std::atan2(-offset.y, offset.x) * 180 / std::numbers::pi;
    // `atan2` gives -180 to 180, while hue is counted from 0. The offset (-22, 13) gives about
    // -149.4, which becomes 210.6 and rounds to 211.
    if (hue < 0) hue += 360;
    // The rim is full saturation and anything beyond it is held at 100. For (-22, 13) and a radius
    // of 40 the distance is about 25.55, so the result is 64.
    const double sat = std::min(std::hypot(double{offset.x}, double{offset.y}) / radius * 100, 100.0);
    return {std::round(hue), std::round(sat)};
}

// The shadows wheel starts with its own luminance of 30, which neither the drag nor the reset may
// touch. The drag goes by where the pointer ends relative to the centre, not by how far it
// travelled from the press.
TEST(GradingWheels, DragIsOneStepAndDoubleClickResets) {
    Flyouts f({"grading"}, {{"grading", {{"shadows", {{"hue", 200}, {"sat", 40}, {"lum", 30}}}}}});
    const kit::Rect r = f.widget("wheel:shadows").rect;
    const kit::Pos2 c = r.center();
    const float radius = r.width() / 2;
    EXPECT_FLOAT_EQ(radius, 40) << "3-way wheels";
    const auto before = f.undo_labels().size();
    const kit::Vec2 end{-22, 13};
    // Press, two moves and release come in separate frames, so the wheel meets several drag
    // updates. They must still add up to one undo step.
    f.frame({move(c.x + 5, c.y), press(c.x + 5, c.y)});
    f.frame({move(c.x + 15, c.y - 10)});
    f.frame({move(c.x + end.x, c.y + end.y)});
    f.frame({release(c.x + end.x, c.y + end.y)});
    f.frame();
    const auto& w = f.stored().grading().shadows;
    const auto [hue, sat] = plain(end, radius);
    // Exact comparison works because both sides are rounded to whole numbers.
    EXPECT_EQ(w.hue, hue);
    EXPECT_EQ(w.sat, sat);
    EXPECT_EQ(w.lum, 30);
    ASSERT_EQ(f.undo_labels().size(), before + 1);
    EXPECT_EQ(f.undo_labels().back(), "Shadows Grading");
    for (const auto& s : f.sent)
        if (s.id == "develop.set") EXPECT_EQ(s.params.at("values").size(), 2U) << "hue and saturation in one";

    // Ten right and ten down is well inside the disc of radius 40. Each click is a press and
    // release within one frame, and the two follow in consecutive frames to count as a double
    // click.
    const kit::Pos2 p{c.x + 10, c.y + 10};
    f.frame({move(p.x, p.y)});
    f.frame({press(p.x, p.y), release(p.x, p.y)});
    f.frame({press(p.x, p.y), release(p.x, p.y)});
    f.frame();
    EXPECT_EQ(f.stored().grading().shadows.hue, 0);
    EXPECT_EQ(f.stored().grading().shadows.sat, 0);
    EXPECT_EQ(f.stored().grading().shadows.lum, 30) << "luminance is left alone";
}

TEST(GradingWheels, ModifiersThroughThePointer) {
    struct Case {
        const char* name;
        shell::Modifiers mods;
        double hue, sat;  // stored before
        kit::Vec2 press_at, end;
        double want_hue, want_sat;
    };
    // With a radius of 40, Shift keeps the hue and measures the pointer along that direction. The
    // end (20, -30) on hue 0 gives 20 / 40 = 50 although the pointer is 36 away, and (-30, 0) lies
    // behind the centre and gives 0. At zero saturation the stored hue 120 is ignored and the
    // press direction, straight up, sets 90. Ctrl keeps the saturation and lets the hue follow.
    // With both held, Shift wins.
    const Case cases[] = {
        {"shift_from_zero_takes_the_pressed_direction", {.shift = true}, 120, 0, {0, -10}, {0, -30}, 90, 75},
        {"shift_opposite_side_gives_zero", {.shift = true}, 0, 50, {5, 0}, {-30, 0}, 0, 0},
        {"ctrl_keeps_saturation", {.ctrl = true, .command = true}, 0, 50, {5, 0}, {0, 30}, 270, 50},
        {"shift_and_ctrl_is_shift", {.ctrl = true, .shift = true, .command = true}, 0, 50, {5, 0}, {20, -30}, 0, 50},
        {"outside_the_disc", {}, 0, 0, {5, 0}, {-200, 0}, 180, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flyouts f({"grading"}, {{"grading", {{"midtones", {{"hue", c.hue}, {"sat", c.sat}}}}}});
        const kit::Pos2 ctr = f.widget("wheel:midtones").rect.center();
        const shell::Modifiers m = c.mods;
        // The modifiers are announced before the press and also carried by it, so they are in
        // force from the drag's first frame.
        f.frame({shell::ModifiersChanged{m}, move(ctr.x + c.press_at.x, ctr.y + c.press_at.y),
                 press(ctr.x + c.press_at.x, ctr.y + c.press_at.y, shell::Button::primary, m)});
        f.frame({move(ctr.x + (c.press_at.x + c.end.x) / 2, ctr.y + (c.press_at.y + c.end.y) / 2)});
        f.frame({move(ctr.x + c.end.x, ctr.y + c.end.y)});
        f.frame({release(ctr.x + c.end.x, ctr.y + c.end.y, shell::Button::primary, m)});
        // Lets go of the modifiers after the button is up, so this change cannot alter the
        // finished drag.
        f.frame({shell::ModifiersChanged{{}}});
        EXPECT_EQ(f.stored().grading().midtones.hue, c.want_hue);
        EXPECT_EQ(f.stored().grading().midtones.sat, c.want_sat);
    }
}

TEST(GradingWheels, AltMidDragSlowsWithoutAJump) {
    Flyouts f({"grading"});
    f.app.state().grading_mode = "global";
    f.frames(2);
    const kit::Rect r = f.widget("wheel:global").rect;
    const kit::Pos2 c = r.center();
    // Read from the widget, because a single wheel's radius follows the column's width.
    const float radius = r.width() / 2;
    f.frame({move(c.x + 5, c.y), press(c.x + 5, c.y)});
    f.frame({move(c.x + 20, c.y)});
    const double sat_before = f.stored().grading().global.sat;
    EXPECT_EQ(sat_before, std::round(20 / radius * 100));
    constexpr shell::Modifiers ALT{.alt = true};
    f.frame({kit::testing::key(GLFW_KEY_LEFT_ALT, true, ALT)});
    f.frame({move(c.x + 20, c.y - 10)});  // re-anchored at the pointer, a tenth of the travel
    f.frame({move(c.x + 20, c.y - 40)});
    // Forty pixels of travel with Alt held count as four, so the expected offset from the centre
    // is (20, -4) instead of (20, -40).
    const auto [hue, sat] = plain({20, -4}, radius);
    EXPECT_EQ(f.stored().grading().global.hue, hue);
    EXPECT_EQ(f.stored().grading().global.sat, sat);
    f.frame({kit::testing::key(GLFW_KEY_LEFT_ALT, false, {})});
    // Moves one pixel further so that there is a new position to apply. The slowed travel is
    // dropped and the result is the full offset (20, -41).
    f.frame({move(c.x + 20, c.y - 41)});
    const auto [hue2, sat2] = plain({20, -41}, radius);
    EXPECT_EQ(f.stored().grading().global.hue, hue2) << "back under the pointer";
    EXPECT_EQ(f.stored().grading().global.sat, sat2);
    f.frame({release(c.x + 20, c.y - 41)});
}

TEST(GradingWheels, ViewsRadiiAndEyes) {
    {
        Flyouts f({"grading"});
        // "Shadows" with a capital is no known view and falls back to the three wheels. The lists
        // follow registry order, in which the midtones wheel comes first but the shadows luminance
        // slider leads. A single-wheel view adds hue and saturation sliders, while blending and
        // balance stay in all three cases.
        for (const auto& [mode, wheels, sliders] : std::vector<std::tuple<std::string, std::vector<std::string>,
                                                                            std::vector<std::string>>>{
                 {"Shadows", {"wheel:midtones", "wheel:shadows", "wheel:highlights"},
                  {"slider:grading.shadows.lum", "slider:grading.midtones.lum", "slider:grading.highlights.lum",
                   "slider:grading.blending", "slider:grading.balance"}},
                 {"highlights", {"wheel:highlights"},
                  {"slider:grading.highlights.hue", "slider:grading.highlights.sat", "slider:grading.highlights.lum",
                   "slider:grading.blending", "slider:grading.balance"}},
                 {"global", {"wheel:global"},
                  {"slider:grading.global.hue", "slider:grading.global.sat", "slider:grading.global.lum",
                   "slider:grading.blending", "slider:grading.balance"}}}) {
            SCOPED_TRACE(mode);
            f.app.state().grading_mode = mode;
            f.frames(2);
            EXPECT_EQ(f.names("wheel:"), wheels);
            EXPECT_EQ(f.names("slider:grading."), sliders);
        }
        f.click("button:gradingView-global");
        EXPECT_EQ(f.app.state().grading_mode, "global");
        f.click("icon:grading-3way");
        EXPECT_EQ(f.app.state().grading_mode, "3way");
    }
    // The radius follows the width within these results: a column of 100 gives 40, as large as in
    // the three-wheel view, 200 gives 60 and 300 gives 80.
    for (const auto& [width, radius] : std::vector<std::pair<float, float>>{{100, 40}, {300, 80}, {200, 60}}) {
        Flyouts f({"grading"});
        f.app.state().grading_mode = "midtones";
        const auto settings = engine::DevelopReads{f.app.session()}.develop_of(f.photo);
        // Draws the grading rows alone in a column cut to the wanted width. The callback refers to
        // `f`, `area`'s source and `settings` by reference and runs during the frames below, so
        // these locals must outlive them. The width is copied in.
        f.draw_with([&, width = width](kit::Ui& ui) {
            const kit::Rect area{ui.max_rect().min, {ui.max_rect().min.x + width, ui.max_rect().max.y}};
            ui.child_at(area, kit::Direction::TopDown, [&](kit::Ui& column) {
                panels::edit::grading(f.app, column, **settings, f.photo);
            });
        });
        f.frames(2);
        EXPECT_NEAR(f.widget("wheel:midtones").rect.width() / 2, radius, 1e-3) << width;
    }
    // The eyes: shown on hover, per photo, never for the global wheel.
    EditPanel two({Kind::Jpeg, Kind::Jpeg});
    two.app.state().open_sections = {"color"};
    two.app.state().open_flyouts = {"grading"};
    two.frames(2);
    // The eye of a visible wheel is registered when the pointer is over it, so the pointer moves
    // there and another frame is drawn before the click looks the eye up.
    const auto hover_and_click_eye = [&](std::string_view wheel) {
        const kit::Pos2 c = two.widget(fmt::format("wheel:{}", wheel)).rect.center();
        two.frame({move(c.x, c.y)});
        two.frame();
        two.click(fmt::format("wheelEye:{}", wheel));
    };
    EXPECT_TRUE(two.names("wheelEye:").empty()) << "not hovered, none hidden";
    hover_and_click_eye("midtones");
    using H = state::HiddenGrading;
    // The record pairs a photo's id with one flag each for shadows, midtones and highlights, in
    // that order.
    EXPECT_EQ(two.app.state().runtime.library.hidden_grading, (H{1, {false, true, false}}));
    two.frames(1);
    EXPECT_TRUE(two.has("wheelEye:midtones")) << "a hidden wheel shows its eye";
    // The fixture's photo and the session's active photo are changed together, so that helpers and
    // panel agree on which one is meant.
    two.photo = zm::PhotoId{2};
    two.app.session().library.view.active = two.photo;
    two.frames(2);
    hover_and_click_eye("shadows");
    // One record is kept at a time: hiding a wheel on photo 2 replaces photo 1's hidden midtones
    // and does not add to them.
    EXPECT_EQ(two.app.state().runtime.library.hidden_grading, (H{2, {true, false, false}}));
    hover_and_click_eye("shadows");
    // Showing the last hidden wheel again removes the whole record and does not leave three false
    // flags behind.
    EXPECT_EQ(two.app.state().runtime.library.hidden_grading, std::nullopt);
    two.app.state().grading_mode = "global";
    two.frames(2);
    const kit::Pos2 g = two.widget("wheel:global").rect.center();
    // Hovers the global wheel the same way as the others, so a missing eye cannot be put down to
    // the pointer being elsewhere.
    two.frame({move(g.x, g.y)});
    two.frame();
    EXPECT_FALSE(two.has("wheelEye:global"));
}

}  // namespace
}  // namespace zorva::ui::edit_colour_flyouts
