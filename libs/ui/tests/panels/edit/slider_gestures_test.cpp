// The develop slider's gestures in the Edit panel, each as the commands it sends and the
// undo steps the engine records from them: one step per gesture, none for a gesture that
// changes nothing.

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/control_slider.h"

namespace zorva::ui::edit_slider_gestures {
namespace {

using namespace testing_support::edit_panel;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using Steps = std::vector<std::vector<shell::Event>>;
constexpr shell::Modifiers SHIFT{.shift = true};

// The key must be one the control table knows, because the pointer found is dereferenced at once.
const develop::controls::ControlSpec& spec_of(std::string_view key) { return *develop::controls::find(key); }

// Where a slider sits, from its registered track.
struct Track {
    // Left edge, width and vertical centre of the track, in the same coordinates as the pointer
    // events.
    float x0 = 0, w = 0, y = 0;
    const develop::controls::ControlSpec* spec = nullptr;
    // The spec turns a value into a fraction of the track. With x0 = 100 and w = 200, a value at
    // fraction 0.5 sits at x = 200.
    float at(double value) const { return x0 + w * static_cast<float>(spec->position(value)); }
    // The way back from a pointer position to a value, passed through the slider's own snapping.
    // An offset such as 10 points seldom falls on a value the slider can send, so without the
    // snapping the wanted commands would differ from the sent ones.
    double value_at(float x) const { return widgets::snapped(*spec, spec->value_at((x - x0) / w)); }
};

// `key` as registered; `control` the key the slider was drawn for, when another.
Track track_of(const EditPanel& f, std::string_view key, std::string_view control = {}) {
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    // The rectangle comes from the registered name and the scale from the control's key. They
    // differ for indexed controls: "pointColor.hueShift" is registered for
    // "pointColor.0.hueShift".
    return {r.min.x, r.width(), r.center().y, &spec_of(control.empty() ? key : control)};
}

// The commands as one line each: "begin Exposure", "set light.exposure 0.5", "end".
std::vector<std::string> lines(const std::vector<testing_support::Sent>& sent) {
    std::vector<std::string> out;
    for (const auto& s : sent) {
        // A command of another kind is kept under its bare id, so an unexpected one breaks the
        // comparison instead of vanishing from it.
        if (s.id == "develop.beginInteraction") out.push_back("begin " + s.params.at("label").get<std::string>());
        else if (s.id == "develop.set")
            out.push_back(fmt::format("set {} {}", s.params.at("control").get<std::string>(), zorva::json::dump_text(s.params.at("value"))));
        else if (s.id == "develop.endInteraction") out.push_back("end");
        else out.push_back(s.id);
    }
    return out;
}
// Writes the number with the same dump as `lines`, so equal values give equal text.
std::string set(std::string_view key, double v) { return fmt::format("set {} {}", key, zorva::json::dump_text(json(v))); }

struct Case {
    const char* name;
    const char* key;
    double start;  // stored before the gesture
    // Each inner list holds the events of one frame, and an empty list is a frame without input.
    // The steps are functions of the track because the positions depend on where the panel laid
    // the slider out.
    std::function<Steps(const Track&)> steps;
    std::function<std::vector<std::string>(const Track&)> want;
    // Labels of the undo steps the gesture adds, oldest first; empty when it must record none.
    std::vector<std::string> undo_added;
};

TEST(EditSliderGestures, EachGestureIsOneUndoStep) {
    // Takes hold of the knob, so `v` has to be the value the slider shows. A press too far from
    // the knob is a track click, which moves the value by itself.
    const auto knob_press = [](const Track& t, double v) { return std::vector<shell::Event>{move(t.at(v), t.y), press(t.at(v), t.y)}; };
    // Clicks the value text, types and confirms with Enter, with the press, release, text and
    // Enter each in a frame of its own, so the text arrives after the click is complete. The text
    // is captured by value because the returned function runs long after this call.
    const auto typed = [](std::string text) {
        return [text](const Track& t) {
            const float vx = t.x0 + t.w - 32, vy = t.y - 18;  // the value text, above the track's right end
            return Steps{{}, {move(vx, vy), press(vx, vy)}, {release(vx, vy)}, {shell::Text{text}},
                         {kit::testing::key(GLFW_KEY_ENTER, true), kit::testing::key(GLFW_KEY_ENTER, false)}, {}};
        };
    };
    // Rests the pointer 40 points right of the zero position and never presses, so hovering alone
    // must direct the key to the slider. The key goes down and up within one frame and counts
    // once: Up adds 0.05 to exposure, and Shift with Down takes off five times that, 0.25.
    const auto key_on = [](int key, shell::Modifiers m) {
        return [key, m](const Track& t) {
            return Steps{{move(t.at(0) + 40, t.y)}, {kit::testing::key(key, true, m), kit::testing::key(key, false, m)}, {}};
        };
    };
    // Both clicks land on the same point, which is the knob when `at` is the stored value. The
    // first click then changes nothing, and the single set the cases expect comes from the
    // double-click.
    const auto double_click = [](double at) {
        return [at](const Track& t) {
            const float x = t.at(at);
            return Steps{{move(x, t.y), press(x, t.y)}, {release(x, t.y)}, {press(x, t.y)}, {release(x, t.y)}, {}};
        };
    };
    const Case cases[] = {
        {"drag_is_one_step_under_the_english_label", "light.exposure", 0,
         [&](const Track& t) {
             // The drag overshoots to 1.2 and comes back to 0.5. Each of the three moves sends a
             // set, yet only one undo step may result.
             return Steps{knob_press(t, 0), {move(t.at(0) + 10, t.y)}, {move(t.at(1.2), t.y)}, {move(t.at(0.5), t.y)},
                          {release(t.at(0.5), t.y)}, {}};
         },
         [](const Track& t) {
             return std::vector<std::string>{"begin Exposure", set("light.exposure", t.value_at(t.at(0) + 10)),
                                             set("light.exposure", t.value_at(t.at(1.2))),
                                             set("light.exposure", t.value_at(t.at(0.5))), "end"};
         },
         {"Exposure"}},
        {"drag_back_to_the_start_records_nothing", "light.exposure", 0,
         [&](const Track& t) {
             return Steps{knob_press(t, 0), {move(t.at(0) + 30, t.y)}, {move(t.at(0), t.y)}, {release(t.at(0), t.y)}, {}};
         },
         [](const Track& t) {
             // The set back to 0 and the closing end are still sent. The undo list stays unchanged
             // because the interaction ends on the value it began with.
             return std::vector<std::string>{"begin Exposure", set("light.exposure", t.value_at(t.at(0) + 30)),
                                             set("light.exposure", 0), "end"};
         },
         {}},
        {"shift_drag_moves_a_tenth_as_far", "light.contrast", 0,
         [&](const Track& t) {
             // Shift goes down in a frame of its own after the first 20 points, so those count in
             // full and the next 100 count at a tenth.
             return Steps{knob_press(t, 0), {move(t.at(0) + 20, t.y)},
                          {kit::testing::key(GLFW_KEY_LEFT_SHIFT, true, SHIFT)}, {move(t.at(0) + 120, t.y)},
                          {release(t.at(0) + 120, t.y, shell::Button::primary, SHIFT)},
                          {kit::testing::key(GLFW_KEY_LEFT_SHIFT, false)}};
         },
         [](const Track& t) {
             // On a track 200 points wide the first 20 points give 20 units. The next 100 would
             // give 100 more, but at a tenth they add 10, so the drag ends at 30.
             const double first = t.value_at(t.at(0) + 20);
             // 100 points at a tenth over a 200-unit range.
             const double fine = widgets::snapped(*t.spec, first + 0.1 * 100 / t.w * 200);
             return std::vector<std::string>{"begin Contrast", set("light.contrast", first), set("light.contrast", fine),
                                             "end"};
         },
         {"Contrast"}},
        {"track_click_beyond_8_points_jumps", "light.exposure", 0,
         [](const Track& t) {
             // Nine points is just past the knob's reach of 8, so the press alone moves the value
             // to the pointer, with no drag.
             const float x = t.at(0) + 9;
             return Steps{{move(x, t.y), press(x, t.y)}, {release(x, t.y)}, {}};
         },
         [](const Track& t) {
             return std::vector<std::string>{"begin Exposure", set("light.exposure", t.value_at(t.at(0) + 9)), "end"};
         },
         {"Exposure"}},
        {"track_click_within_8_points_does_nothing", "light.exposure", 0,
         [](const Track& t) {
             // Seven points is still within the knob's reach, so the press only takes hold of it,
             // and without a move nothing is sent.
             const float x = t.at(0) + 7;
             return Steps{{move(x, t.y), press(x, t.y)}, {release(x, t.y)}, {}};
         },
         [](const Track&) { return std::vector<std::string>{}; }, {}},
        {"typed_value_that_differs", "light.exposure", 0, typed("1.5"),
         [](const Track&) { return std::vector<std::string>{"begin Exposure", set("light.exposure", 1.5), "end"}; },
         {"Exposure"}},
        {"typed_value_equal_to_the_shown_one", "light.exposure", 0.5, typed("0.5"),
         [](const Track&) { return std::vector<std::string>{}; }, {}},
        {"up_key_one_nudge", "light.exposure", 0, key_on(GLFW_KEY_UP, {}),
         [](const Track&) { return std::vector<std::string>{"begin Exposure", set("light.exposure", 0.05), "end"}; },
         {"Exposure"}},
        {"shift_down_five_nudges", "light.exposure", 0, key_on(GLFW_KEY_DOWN, SHIFT),
         [](const Track&) { return std::vector<std::string>{"begin Exposure", set("light.exposure", -0.25), "end"}; },
         {"Exposure"}},
        {"temperature_nudges_by_50", "wb.temp", 5000, key_on(GLFW_KEY_UP, {}),
         [](const Track&) { return std::vector<std::string>{"begin Temp", set("wb.temp", 5050), "end"}; }, {"Temp"}},
        {"100_points_of_sideways_scroll_one_nudge", "light.contrast", 0,
         [](const Track& t) {
             // The scroll comes as 60 and then 40 points in separate frames. Neither reaches 100
             // alone, so the slider has to carry the first amount over to the second to make its
             // one nudge.
             return Steps{{move(t.at(0) + 40, t.y)}, {shell::MouseWheel{60, 0, {}, std::nullopt}},
                          {shell::MouseWheel{40, 0, {}, std::nullopt}}, {}};
         },
         [](const Track&) { return std::vector<std::string>{"begin Contrast", set("light.contrast", 1), "end"}; },
         {"Contrast"}},
        {"double_click_off_the_default", "light.exposure", 1.5, double_click(1.5),
         [](const Track&) { return std::vector<std::string>{set("light.exposure", 0), "end"}; }, {"Exposure"}},
        // The set outside an interaction is a step of its own, as the engine records it.
        {"double_click_at_the_default", "light.exposure", 0, double_click(0),
         [](const Track&) { return std::vector<std::string>{set("light.exposure", 0), "end"}; }, {"Exposure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        // The temperature slider is the Color section's; here it stands alone.
        if (std::string_view(c.key) == "wb.temp") f.draw_only(c.key);
        // Only a start other than the default needs storing. This set may add an undo step of its
        // own, so the labels are counted after it.
        if (c.start != spec_of(c.key).default_value)
            ASSERT_TRUE(f.app.session().execute("develop.set", {{"control", c.key}, {"value", c.start}}));
        // Draws the stored start value before the track is read and the gesture begins.
        f.frame();
        const Track t = track_of(f, c.key);
        const auto before = f.undo_labels();
        f.sent.clear();
        for (const auto& step : c.steps(t)) f.frame(step);
        EXPECT_EQ(lines(f.sent), c.want(t));
        auto added = f.undo_labels();
        // Cuts off the labels that were there before, which leaves the gesture's own. This relies
        // on new labels being added at the end.
        added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(added, c.undo_added);
        // Checked for every case, including those that should never open an interaction.
        EXPECT_FALSE(f.app.session().library.interaction) << "no interaction left open";
        EXPECT_EQ(f.app.state().runtime.dragged_control, std::nullopt);
    }
}

TEST(EditSliderGestures, DraggedControlStaysSetThroughTheDrag) {
    EditPanel f;
    const Track t = track_of(f, "light.exposure");
    std::vector<std::optional<std::string>> seen;
    const Steps steps{{move(t.at(0), t.y), press(t.at(0), t.y)}, {move(t.at(0) + 10, t.y)}, {move(t.at(1), t.y)},
                      {move(t.at(2), t.y)}, {release(t.at(2), t.y)}};
    for (const auto& step : steps) {
        f.frame(step);
        seen.push_back(f.app.state().runtime.dragged_control);
    }
    const std::optional<std::string> key = "light.exposure";
    // One entry per frame. The press alone does not count as a drag, so the key appears with the
    // first move, and it is gone again in the frame of the release.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, key, key, key, std::nullopt}));
}

TEST(EditSliderGestures, DisabledSliderSendsNothing) {
    EditPanel f;
    f.app.state().open_sections = {"effects"};
    f.frame();
    // The midpoint slider is off only while the vignette amount is 0. With another amount the
    // gestures below would rightly send commands, so the test stops here.
    ASSERT_EQ(f.stored().vignette().amount, 0);
    const Track t = track_of(f, "vignette.midpoint");
    // The pointer stays over the slider after the last click, so the key and the scroll are aimed
    // at it as well. The scroll of 200 points would be enough for two nudges on an enabled slider.
    const Steps steps{{move(t.at(50), t.y), press(t.at(50), t.y)}, {move(t.at(50) + 30, t.y)},
                      {release(t.at(50) + 30, t.y)},  // a drag
                      {move(t.at(0), t.y), press(t.at(0), t.y)}, {release(t.at(0), t.y)},  // a far click
                      {press(t.at(0), t.y)}, {release(t.at(0), t.y)},                        // a double-click
                      {kit::testing::key(GLFW_KEY_UP, true), kit::testing::key(GLFW_KEY_UP, false)},
                      {shell::MouseWheel{200, 0, {}, std::nullopt}}, {}};
    for (const auto& step : steps) f.frame(step);
    EXPECT_TRUE(f.sent.empty()) << lines(f.sent).size();
    EXPECT_EQ(f.app.state().runtime.dragged_control, std::nullopt);
}

TEST(EditSliderGestures, IndexedKeySendsItsFullKey) {
    EditPanel f;
    // Stores one point colour with default values, so that index 0 in the key has something to
    // refer to.
    ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"point_colors", json::array({json::object()})}}}}));
    f.draw_only("pointColor.0.hueShift");
    f.frame();
    const Track t = track_of(f, "pointColor.hueShift", "pointColor.0.hueShift");
    f.sent.clear();
    f.frame({move(t.at(0), t.y), press(t.at(0), t.y)});
    f.frame({move(t.at(0) + 20, t.y)});
    // The state names the dragged control by its registered key, without the index, while the
    // command below carries the full key.
    EXPECT_EQ(f.app.state().runtime.dragged_control, std::optional<std::string>("pointColor.hueShift"));
    f.frame({release(t.at(0) + 20, t.y)});
    // Begin, set and end, in that order. Stopping on any other count also keeps the index 1 below
    // within the list.
    ASSERT_EQ(lines(f.sent).size(), 3u);
    EXPECT_EQ(f.sent[1].params.at("control"), "pointColor.0.hueShift");
    // The stored value must equal the sent one exactly, which shows that the index reached the
    // right colour.
    EXPECT_EQ(f.stored().point_colors().at(0).hue_shift, f.sent[1].params.at("value").get<double>());
}

}  // namespace
}  // namespace zorva::ui::edit_slider_gestures
