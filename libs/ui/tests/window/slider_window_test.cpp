// The develop slider driven by scripted frames in a hidden window, each gesture read through a
// recorder of begin / set / end as the develop panel sends them; and a gallery of every track
// kind and of text fields in a dark and a light theme against reference pictures.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "reference_picture.h"
#include "with_fonts.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/develop/control_keys.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::widgets::slider_window_test {
namespace {

using kit::Ui;
using kit::testing::Step;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using kit::testing::wheel;

// Every pointer position in the slider tests is built from these numbers. The track runs from x 24
// to 458, which is WIDTH - 22, so W is 480 - 46 = 434. The parts test near the end pins the same
// edges; a change of the row's layout must be carried over here.
constexpr int WIDTH = 480, HEIGHT = 200;
// The row fills the window's width: track from x 24, 434 points wide, centred on y 31.
constexpr float X0 = 24, W = WIDTH - 46, YC = 31;
// The box spans x 394 to 458 and y 4 to 22, hence 426 and 13.
constexpr float VALUE_X = WIDTH - 54, VALUE_Y = 13;  // the value box's centre
constexpr shell::Modifiers SHIFT{.shift = true};

// A row of the control table by its key.
const ControlSpec& control(std::string_view key) {
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A missing key
    // marks the test as failed and the first row of the table stands in, so that no null pointer
    // is followed.
    const ControlSpec* c = develop::controls::find(key);
    EXPECT_NE(c, nullptr) << key;
    return c ? *c : develop::controls::CONTROLS[0];
}

// The inverse of value_at((x - X0) / W). Contrast runs from -100 to 100, so its 0 lies at fraction
// 0.5, which is x 24 + 217 = 241.
float knob_x(const ControlSpec& spec, double value) { return X0 + W * static_cast<float>(spec.position(value)); }

// What the develop panel would send, and the value it keeps.
struct Recorder {
    // Handed back to the slider on the next frame, as the panel does with the value it keeps.
    double value;
    std::vector<std::string> sent;
    // One entry for each frame drawn, so tests use the index of a step to read what that step
    // caused.
    std::vector<SliderOut> frames;

    // The order of the checks is the order of the messages: a click that starts, changes and ends
    // in one frame gives begin, set, end. A reset gives set and end with no begin, and it gets its
    // end even though the slider does not report ended.
    void take(const ControlSpec& spec, const SliderOut& out) {
        frames.push_back(out);
        if (out.started && !out.reset) sent.push_back("begin");
        if (out.changed) {
            value = *out.changed;
            sent.push_back(fmt::format("set {} {}", spec.id, value));
        }
        if (out.ended || out.reset) sent.push_back("end");
    }
};

// The pointers are borrowed and must outlive the call of drive. Without registries, those of the
// run are dropped when drive returns.
struct Run {
    bool enabled = true;
    float width = WIDTH;
    kit::Context* ctx = nullptr;
    std::vector<Registry>* registries = nullptr;
    std::function<void(Ui&)> after;  // more widgets drawn below the slider
};

// Draws the slider once per step and returns what it reported. The slider holds no value of its
// own here: it gets rec.value, which take has updated by the frame before. Nudges in successive
// frames therefore add up.
Recorder drive(const ControlSpec& spec, double value, const std::vector<Step>& steps, const Run& o = {}) {
    Recorder rec{value, {}, {}};
    std::vector<Registry> own;
    testing::run_with_fonts(
        steps, o.registries ? *o.registries : own,
        [&](Ui& ui, std::size_t) {
            // The row gets its own rectangle at the origin, so o.width can make it narrower than
            // the window while the window stays the same size.
            ui.child_at(kit::Rect::from_min_size({0, 0}, {o.width, 60}), kit::Direction::TopDown,
                        [&](Ui& row) { rec.take(spec, slider(row, spec, o.enabled, std::nullopt, rec.value)); });
            if (o.after) o.after(ui);
        },
        WIDTH, HEIGHT, o.ctx);
    return rec;
}

// Down and up arrive in the same frame, so one step is a whole key press.
Step key(int k, shell::Modifiers m = {}) { return {{kit::testing::key(k, true, m), kit::testing::key(k, false, m)}}; }
Step text(std::string s) { return {{shell::Text{std::move(s)}}}; }
Step idle() { return {{}}; }

// "##Tooltip_00" is Dear ImGui's own name for its first tooltip window. The window stays known
// after it has been hidden, so finding it is not enough: Active tells whether it was drawn in this
// frame. Call it after the slider has been drawn, as Run::after does.
bool hover_text_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

// With the knob at x 241, the drag to 261 gives 237 / 434 of the range, about 9. The 40 points
// with Shift add 1.8, about 11. Without Shift the pointer's place counts again: 302 gives about
// 28, a jump and not one more small step. Pressing or releasing Shift alone sends nothing, which
// is why there are just three sets between begin and end.
TEST(Slider, TrackDragWithShiftIsTenTimesFinerThenJumpsBackUnderThePointer) {
    const ControlSpec& c = control("light.contrast");
    const float k = knob_x(c, 0);
    const Recorder r = drive(c, 0,
                             {idle(),
                              {{move(k, YC), press(k, YC)}},
                              {{move(k + 20, YC)}},  // the drag starts: the knob follows the pointer
                              {{kit::testing::key(GLFW_KEY_LEFT_SHIFT, true, SHIFT)}},
                              {{move(k + 60, YC)}},  // 40 points with Shift
                              {{kit::testing::key(GLFW_KEY_LEFT_SHIFT, false)}},
                              {{move(k + 61, YC)}},  // Shift let go: back under the pointer
                              {{release(k + 61, YC)}},
                              idle()});
    // The value under a pointer at x, rounded the way the slider rounds it.
    const auto at = [&](float x) { return snapped(c, c.value_at((x - X0) / W)); };
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(r.sent.size(), 5u) << fmt::format("{}", fmt::join(r.sent, ", "));
    EXPECT_EQ(r.sent[0], "begin");
    EXPECT_EQ(r.sent[1], fmt::format("set light.contrast {}", at(k + 20)));
    // 40 points at a tenth: 200 × 4 / 434 ≈ 1.8 units more.
    EXPECT_EQ(r.sent[2], fmt::format("set light.contrast {}", snapped(c, at(k + 20) + 0.1 * 40 / W * 200)));
    EXPECT_EQ(r.sent[3], fmt::format("set light.contrast {}", at(k + 61)));
    EXPECT_EQ(r.sent[4], "end");
}

// The 217 points are half of W, so the plain scrub covers 100 units and ends at the top of the
// range, while with Shift 220 points make about 10. The pointer ends at x 646, outside the
// 480-point window: a scrub has to go on after the pointer has left the box.
TEST(Slider, ValueScrubStartsAfterThreePoints) {
    struct Case {
        const char* name;
        shell::Modifiers held;
        double per_point;  // value units per point moved after the start
    };
    const ControlSpec& c = control("light.contrast");
    for (const Case& cs : {Case{"plain", {}, 200.0 / W}, Case{"with_shift", SHIFT, 20.0 / W}}) {
        SCOPED_TRACE(cs.name);
        std::vector<Registry> registries;
        // In the plain case the first event is a Shift release with no modifiers held, so both
        // cases share one script. Frames 2 and 3 are the moves by two and three points, and frame
        // 5 is the release.
        const Recorder r = drive(c, 0,
                                 {idle(),
                                  {{kit::testing::key(GLFW_KEY_LEFT_SHIFT, cs.held.shift, cs.held), move(VALUE_X, VALUE_Y),
                                    press(VALUE_X, VALUE_Y, shell::Button::primary, cs.held)}},
                                  {{move(VALUE_X + 2, VALUE_Y)}},  // not yet
                                  {{move(VALUE_X + 3, VALUE_Y)}},  // starts
                                  {{move(VALUE_X + 3 + 217, VALUE_Y)}},
                                  {{release(VALUE_X + 220, VALUE_Y, shell::Button::primary, cs.held)}},
                                  idle()},
                                 {.registries = &registries});
        ASSERT_GE(r.frames.size(), 7u);
        EXPECT_FALSE(r.frames[2].started || r.frames[2].changed) << "two points are no scrub";
        EXPECT_TRUE(r.frames[3].started);
        EXPECT_TRUE(r.frames[5].ended);
        // The tolerance of one unit leaves open whether the three points before the start count;
        // they are worth 1.4 units plain and 0.14 with Shift.
        EXPECT_NEAR(r.value, snapped(c, (3 + 217) * cs.per_point), 1.0);
        EXPECT_EQ(r.sent.front(), "begin");
        EXPECT_EQ(r.sent.back(), "end");
        // A press and release without movement on this box opens the text field, as the typing
        // test shows, so the release that ends a scrub must not.
        EXPECT_EQ(find(registries.back(), "sliderField:light.contrast"), nullptr) << "no typing after a scrub";
    }
}

// Seven points from the knob is within the 8 that count as a hit on it, so the value stays. Sixty
// points away the value becomes that of x 301, about 28. Nothing is sent on the press: the whole
// gesture comes with the release, in frame 2.
TEST(Slider, ClickNearTheKnobKeepsFartherJumpsAsOneGesture) {
    const ControlSpec& c = control("light.contrast");
    const float k = knob_x(c, 0);
    const Recorder near = drive(c, 0, {idle(), {{move(k + 7, YC), press(k + 7, YC)}}, {{release(k + 7, YC)}}, idle()});
    EXPECT_TRUE(near.sent.empty());
    const Recorder far = drive(c, 0, {idle(), {{move(k + 60, YC), press(k + 60, YC)}}, {{release(k + 60, YC)}}, idle()});
    const double want = snapped(c, c.value_at((k + 60 - X0) / W));
    EXPECT_EQ(far.sent, (std::vector<std::string>{"begin", fmt::format("set light.contrast {}", want), "end"}));
    EXPECT_TRUE(far.frames[2].started && far.frames[2].ended) << "one frame";
}

// On the track the pointer sits right on the knob, so the first click of the pair changes nothing
// and the list holds the reset alone. The reset comes with the second release, frame 4.
TEST(Slider, DoubleClickResetsOnTheTrackAndTheLabel) {
    struct Case {
        const char* name;
        double value;
        float x, y;
    };
    const ControlSpec& c = control("light.exposure");
    const Case cases[] = {
        {"track", 1.5, knob_x(c, 1.5), YC},
        {"track_at_default", 0, knob_x(c, 0), YC},
        {"label", 1.5, 60, 13},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const Recorder r = drive(c, cs.value,
                                 {idle(), {{move(cs.x, cs.y), press(cs.x, cs.y)}}, {{release(cs.x, cs.y)}},
                                  {{press(cs.x, cs.y)}}, {{release(cs.x, cs.y)}}, idle()});
        ASSERT_GE(r.frames.size(), 5u);
        const SliderOut& out = r.frames[4];
        EXPECT_TRUE(out.reset);
        // The slider must not drop the reset as "no change" when the value already is the default.
        EXPECT_EQ(out.changed, std::optional<double>(0.0)) << "reported also at the default";
        EXPECT_FALSE(out.started || out.ended);
        EXPECT_EQ(r.sent, (std::vector<std::string>{"set light.exposure 0", "end"}));
    }
}

// A click on the value box opens the field and the typed text replaces the shown value. Numbers
// beyond the range are clamped, 250 to 100, but text that gives no finite number is refused and
// not clamped: 1e400 overflows a double and sends nothing, just like "inf", letters or an empty
// field. Escape drops what was typed.
TEST(Slider, TypedValues) {
    struct Case {
        const char* name;
        const char* key;
        double value;
        std::vector<Step> typing;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"kelvin_unit", "wb.temp", 6500, {text("5500K"), key(GLFW_KEY_ENTER)}, {"begin", "set wb.temp 5500", "end"}},
        {"decimal_comma", "hdr.maxEv", 3, {text("1,5"), key(GLFW_KEY_ENTER)}, {"begin", "set hdr.maxEv 1.5", "end"}},
        {"clamped", "light.contrast", 0, {text("250"), key(GLFW_KEY_ENTER)}, {"begin", "set light.contrast 100", "end"}},
        {"too_large", "light.contrast", 0, {text("1e400"), key(GLFW_KEY_ENTER)}, {}},
        {"letters", "light.contrast", 0, {text("abc"), key(GLFW_KEY_ENTER)}, {}},
        {"infinity", "light.contrast", 0, {text("inf"), key(GLFW_KEY_ENTER)}, {}},
        {"empty", "light.contrast", 5, {key(GLFW_KEY_BACKSPACE), key(GLFW_KEY_ENTER)}, {}},
        {"escape", "light.contrast", 0, {text("12"), key(GLFW_KEY_ESCAPE)}, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const ControlSpec& c = control(cs.key);
        std::vector<Registry> registries;
        // Three steps open the field, so the first typing step is step 3; the registry check below
        // relies on that index.
        std::vector<Step> steps{idle(), {{move(VALUE_X, VALUE_Y), press(VALUE_X, VALUE_Y)}}, {{release(VALUE_X, VALUE_Y)}}};
        steps.insert(steps.end(), cs.typing.begin(), cs.typing.end());
        // Idle frames after the last key let the field close before the last registry is read.
        steps.push_back(idle());
        steps.push_back(idle());
        const Recorder r = drive(c, cs.value, steps, {.registries = &registries});
        std::vector<std::string> sent;
        for (const auto& s : r.sent) sent.push_back(s);
        // Values print through fmt: compare the number part loosely for the decimal comma.
        if (cs.sent.size() == 3 && sent.size() == 3) {
            // Takes the number after the last space, 1.5 from "set hdr.maxEv 1.5". The text is
            // then put in place of the recorded one, so the comparison below still checks the
            // begin and end around it. Refused input leaves both lists empty and skips this step.
            EXPECT_NEAR(r.value, std::stod(cs.sent[1].substr(cs.sent[1].rfind(' ') + 1)), 1e-9);
            sent[1] = cs.sent[1];
        }
        EXPECT_EQ(sent, cs.sent);
        EXPECT_NE(find(registries[3], "sliderField:" + std::string(cs.key)), nullptr) << "typing shows the field";
        EXPECT_EQ(find(registries.back(), "sliderField:" + std::string(cs.key)), nullptr) << "and closes it";
    }
}

// The pointer only rests on the track; no click is needed for the keys to work. One step is 50
// kelvin, so Up gives 6550 and Shift with Up 6500 + 5 × 50 = 6750. With Ctrl held the key is left
// to others and the value stays.
TEST(Slider, ArrowKeysNudgeWithShiftFiveTimes) {
    struct Case {
        const char* name;
        Step keys;
        double want;
    };
    const ControlSpec& c = control("wb.temp");
    const Case cases[] = {
        {"up", key(GLFW_KEY_UP), 6550},
        {"down", key(GLFW_KEY_DOWN), 6450},
        {"shift_up_is_250_kelvin", key(GLFW_KEY_UP, SHIFT), 6750},
        {"ctrl_up_is_not_ours", key(GLFW_KEY_UP, {.ctrl = true, .command = true}), 6500},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const Recorder r = drive(c, 6500, {{{move(100, 30)}}, cs.keys, idle()});
        EXPECT_EQ(r.value, cs.want);
        // Each nudge is a complete gesture, so that one key press can be undone by itself in
        // whatever follows begin and end.
        if (cs.want != 6500) EXPECT_EQ(r.sent, (std::vector<std::string>{"begin", fmt::format("set wb.temp {}", cs.want), "end"}));
    }
}

// A hundred points sideways make one unit. 250 points give 2 and leave 50; the next 50 fill up the
// hundred and give 3. The 5000 points would be 50 units, and the limit per frame cuts them to 10.
TEST(Slider, SidewaysSwipeKeepsItsRemainder) {
    const ControlSpec& c = control("light.contrast");
    const Recorder two = drive(c, 0, {{{move(100, 30), wheel(250, 0)}}, {{wheel(50, 0)}}, idle()});
    ASSERT_GE(two.frames.size(), 2u);
    EXPECT_EQ(two.frames[0].changed, std::optional<double>(2.0)) << "two units, 50 points kept";
    EXPECT_EQ(two.frames[1].changed, std::optional<double>(3.0)) << "the kept 50 and 50 more make one";
    const Recorder ten = drive(c, 0, {{{move(100, 30), wheel(5000, 0)}}, idle()});
    EXPECT_EQ(ten.value, 10) << "at most ten units in one frame";
}

// The vertical wheel also scrolls the panel, so hovering alone must not change a value. The click
// close to the knob takes the focus without a change; after it 100 points give 1, and -250 give
// two steps down, from 1 to -1.
TEST(Slider, WheelOnlyOnceTheTrackHasFocus) {
    const ControlSpec& c = control("light.contrast");
    const float k = knob_x(c, 0);
    kit::Context ctx;
    std::vector<bool> focused;
    const Recorder r = drive(c, 0,
                             {{{move(k, YC), wheel(0, 100)}},
                              {{press(k, YC)}},  // within 8 points of the knob: focus, no change
                              {{release(k, YC)}},
                              {{wheel(0, 100)}},
                              {{wheel(0, -250)}},
                              idle()},
                             {.ctx = &ctx, .after = [&](Ui& ui) { focused.push_back(slider_has_focus(ui.ctx())); }});
    ASSERT_EQ(r.frames.size(), 6u);
    EXPECT_FALSE(r.frames[0].changed) << "the panel may scroll";
    EXPECT_FALSE(r.frames[2].changed);
    EXPECT_EQ(r.frames[3].changed, std::optional<double>(1.0));
    EXPECT_EQ(r.frames[4].changed, std::optional<double>(-1.0)) << "two steps down, 50 points kept";
    EXPECT_FALSE(focused[0]);
    EXPECT_TRUE(focused[3]);
}

// Goes through the gestures that work on an enabled slider: click, double click, drag, arrow key,
// both wheel directions, typing and hovering the label. The hint is checked in every frame, not
// just the last.
TEST(Slider, DisabledIgnoresEverythingAndExplainsNothing) {
    const ControlSpec& c = control("light.contrast");
    const float k = knob_x(c, 0);
    std::vector<bool> hover;
    const Recorder r = drive(c, 0,
                             {idle(),
                              {{move(k + 60, YC), press(k + 60, YC)}},
                              {{release(k + 60, YC)}},
                              {{press(k + 60, YC)}},
                              {{release(k + 60, YC)}},
                              {{press(k, YC)}},
                              {{move(k + 80, YC)}},
                              {{release(k + 80, YC)}},
                              key(GLFW_KEY_UP),
                              {{wheel(300, 0)}},
                              {{wheel(0, 300)}},
                              {{move(VALUE_X, VALUE_Y), press(VALUE_X, VALUE_Y)}},
                              {{release(VALUE_X, VALUE_Y)}},
                              text("5"),
                              key(GLFW_KEY_ENTER),
                              {{move(60, 13)}},
                              idle()},
                             {.enabled = false, .after = [&](Ui&) { hover.push_back(hover_text_shown()); }});
    EXPECT_TRUE(r.sent.empty()) << fmt::format("{}", fmt::join(r.sent, ", "));
    for (std::size_t i = 0; i < hover.size(); ++i) EXPECT_FALSE(hover[i]) << "frame " << i;
}

// The counterpart to the disabled case, with the pointer at the same place on the label. It shows
// that hover_text_shown can find the hint at all, so a false there means something.
TEST(Slider, LabelShowsItsResetHintWhenEnabled) {
    const ControlSpec& c = control("light.contrast");
    std::vector<bool> hover;
    drive(c, 0, {{{move(60, 13)}}, idle()}, {.after = [&](Ui&) { hover.push_back(hover_text_shown()); }});
    EXPECT_TRUE(hover.back());
}

// At 40 points the track's width would be 40 - 46 = -6. A pointer position divided by such a
// width, or by zero, gives no usable fraction, so click, drag and double click must do nothing.
// The arrow key needs no width and still adds 1.
TEST(Slider, TooNarrowATrackIgnoresThePointerKeysStillWork) {
    const ControlSpec& c = control("light.contrast");
    const Recorder r = drive(c, 0,
                             {idle(), {{move(30, YC), press(30, YC)}}, {{move(38, YC)}}, {{release(38, YC)}},
                              {{press(30, YC)}}, {{release(30, YC)}}, key(GLFW_KEY_UP), idle()},
                             {.width = 40});
    for (const auto& f : r.frames)
        if (f.changed) EXPECT_TRUE(std::isfinite(*f.changed));
    EXPECT_EQ(r.sent, (std::vector<std::string>{"begin", "set light.contrast 1", "end"})) << "only the key";
}

// The rectangles are compared exactly. The label's covers the full row width and so overlaps the
// value box at its right end. The context is passed in so that the widget information can still be
// read after the run; there the slider goes by its visible name, not by its key.
TEST(Slider, RegistersItsThreePartsAndReportsItsRange) {
    const ControlSpec& c = control("light.exposure");
    std::vector<Registry> registries;
    kit::Context ctx;
    drive(c, 0.5, {idle(), idle()}, {.ctx = &ctx, .registries = &registries});
    const Registry& last = registries.back();
    const auto* label = find(last, "sliderLabel:light.exposure");
    const auto* track = find(last, "slider:light.exposure");
    const auto* value = find(last, "sliderValue:light.exposure");
    ASSERT_TRUE(label && track && value);
    EXPECT_EQ(label->rect, (kit::Rect{{24, 4}, {WIDTH - 22, 22}}));
    EXPECT_EQ(track->rect, (kit::Rect{{24, 22}, {WIDTH - 22, 40}}));
    EXPECT_EQ(value->rect, (kit::Rect{{WIDTH - 86, 4}, {WIDTH - 22, 22}}));
    const kit::WidgetInfo* slider_info = ctx.widget("Exposure");
    ASSERT_NE(slider_info, nullptr);
    EXPECT_EQ(slider_info->role, kit::Role::Slider);
    EXPECT_EQ(slider_info->value, std::optional<std::string>("+0.50"));
    EXPECT_EQ(slider_info->range, (kit::WidgetRange{-5, 5, 0.01}));
    EXPECT_NE(ctx.widget("Reset Exposure"), nullptr);
}

// ---- the gallery -----------------------------------------------------------------------

constexpr int GALLERY_WIDTH = 360, GALLERY_HEIGHT = 600;

// Runs once per frame. The sliders get fixed values and their results are dropped, so the rows
// look the same in each frame apart from hover and focus. Only `typed` belongs to the caller and
// keeps what is entered.
void gallery(Ui& ui, theme::ThemeKind kind, std::string& typed) {
    kit::Context& ctx = ui.ctx();
    // The theme must be in place before the tokens are read, or the background would be painted in
    // the old theme's colour.
    if (theme::kind(ctx) != kind) theme::apply_kind(ctx, kind);
    const theme::Tokens t = theme::tokens(ctx);
    ui.painter().rect_filled(ui.max_rect(), 0, t.panel);
    const std::pair<const char*, double> rows[] = {
        {"profile.amount", 100},   {"light.contrast", 25},   {"wb.temp", 5500},      {"wb.tint", -12},
        {"color.vibrance", 30},    {"mixer.red.hue", 0},     {"mixer.orange.sat", -40}, {"mixer.blue.lum", 60},
        {"grading.shadows.hue", 210},
    };
    for (const auto& [key, value] : rows) slider(ui, control(key), true, std::nullopt, value);
    // A tiny negative value, below the slider's step of 0.01, so the picture fixes how a value
    // that rounds to zero is written; it is also the one disabled row.
    slider(ui, control("light.exposure"), false, std::nullopt, -0.001);
    ui.add_space(4);
    ui.horizontal([&](Ui& row) {
        row.add_space(24);
        std::string filled = "Trip to Tbilisi · თბილისი";
        text_field::TextField{.key = "filled", .text = &filled, .desired_width = 200}.show(row);
    });
    ui.add_space(4);
    ui.horizontal([&](Ui& row) {
        row.add_space(24);
        std::string empty;
        text_field::TextField{.key = "hinted", .text = &empty, .desired_width = 200}.hint("Search keywords").show(row);
        text_field::TextField{.key = "typed", .text = &typed, .desired_width = 80}.show(row);
    });
}

struct GalleryCase {
    const char* name;
    theme::ThemeKind kind;
};

class SliderGallery : public ::testing::TestWithParam<GalleryCase> {};

// Step 0 finds where the widgets are and fills in the events of later steps: click into the field,
// type, then move to the knob. This relies on run_with_fonts reading `steps` in place and each
// step's events only when its turn comes. Moving the pointer away after typing leaves the focus in
// the field, so one picture shows both states.
TEST_P(SliderGallery, MatchesItsReference) {
    const GalleryCase& c = GetParam();
    std::vector<Registry> registries;
    std::string typed = "42";
    // The contrast slider's knob hovered; the last field holds the focus with a character typed.
    std::vector<Step> steps{idle(), idle(), idle(), text("7"), idle(), {{}, 1.5, true}};
    kit::Pos2 knob, field;
    const auto frames = testing::run_with_fonts(
        steps, registries,
        [&](Ui& ui, std::size_t step) {
            gallery(ui, c.kind, typed);
            if (step != 0) return;
            const Registry r = take_registry(ui.ctx());
            const auto* contrast = find(r, "slider:light.contrast");
            const auto* typed_field = find(r, "typed");
            // ASSERT leaves just this lambda. The steps then stay without pointer events and the
            // checks after the run fail too.
            ASSERT_TRUE(contrast && typed_field);
            // Contrast 25 lies at (25 + 100) / 200 = 0.625 of the track. Changing the value in the
            // gallery's rows means changing this fraction.
            knob = {contrast->rect.min.x + contrast->rect.width() * 0.625f, contrast->rect.center().y};
            field = typed_field->rect.center();
            steps[1].events = {move(field.x, field.y), press(field.x, field.y)};
            steps[2].events = {release(field.x, field.y)};
            steps[4].events = {move(knob.x, knob.y)};
        },
        GALLERY_WIDTH, GALLERY_HEIGHT);
    // Only the last step asks for a picture.
    ASSERT_EQ(frames.size(), 1u);
    // The click at the field's middle lands to the right of the two digits, so the 7 goes to the
    // end.
    EXPECT_EQ(typed, "427") << "the typed field took the text";
    const raster::Rgba8Image& f = frames[0];
    // Alpha is written as 255 throughout, so the comparison depends on the colours alone.
    zorva_test::Rgba8Picture got{GALLERY_WIDTH, GALLERY_HEIGHT, std::vector<std::uint8_t>(GALLERY_WIDTH * GALLERY_HEIGHT * 4)};
    for (std::size_t y = 0; y < GALLERY_HEIGHT; ++y)
        for (std::size_t x = 0; x < GALLERY_WIDTH; ++x) {
            const raster::Rgba8& px = f.at(x, y);
            std::uint8_t* o = &got.rgba[(y * GALLERY_WIDTH + x) * 4];
            o[0] = px.r, o[1] = px.g, o[2] = px.b, o[3] = 255;
        }
    // The case's name is part of the file name, for example sliders-charcoal.png.
    zorva_test::expect_matches_reference(
        std::filesystem::path(ZORVA_TEST_DIR) / "data" / (std::string("sliders-") + c.name + ".png"), got);
    // Token colours: the plain track's bar, the first temperature segment (exact: no smoothing
    // on a square rectangle), the hovered knob's ring.
    const theme::Tokens t = theme::Tokens::for_kind(c.kind);
    const auto at = [&](float x, float y) {
        const raster::Rgba8& p = f.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
        return kit::Color32{p.r, p.g, p.b, 255};
    };
    // Two levels per channel allow for smoothed edges.
    const auto near = [](kit::Color32 a, kit::Color32 b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    };
    EXPECT_TRUE(near(at(30, YC), t.track));
    // Rows are 49 points apart, so the temperature slider, the third row, has its track centred on
    // y 2 × 49 + 31 = 129. The expected colour is the same in both themes.
    EXPECT_EQ(at(26, 2 * 49 + YC), hex("#193961"));
    EXPECT_TRUE(near(at(knob.x, knob.y - 7), t.knob_hover));
}

// The name also becomes the end of the test's name, where GoogleTest allows only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Themes, SliderGallery,
                         ::testing::Values(GalleryCase{"charcoal", theme::ThemeKind::Charcoal},
                                           GalleryCase{"silver", theme::ThemeKind::Silver}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorva::ui::widgets::slider_window_test
