// The tool panels' sliders: every instance through every kind of gesture, as the commands it
// sends (ids and parameters), the dragged key it holds and the undo steps the engine records
// where its command exists. The spot and mask commands are answered by the test.

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/control_slider.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::edit_tool_sliders {
namespace {

using namespace testing_support::edit_panel;
using panels::edit::tool_sliders::ToolSlider;
using testing_support::Sent;
namespace ts = panels::edit::tool_sliders;
using Outs = std::vector<widgets::SliderOut>;

const json COLOR_SAMPLES = json::array({json::array({0.5, 0.2, 0.1})});
const json SUBJECT = {{"kind", "subject"}, {"mask", "m1"}, {"edge", 10}};
// One record is enough for the red-eye sliders run through the gestures, which address index 0 as
// redEye.0; it has to be merged into the photo before they send anything.
const json RED_EYE = {{"center", {{"x", 0.4}, {"y", 0.4}}}, {"rx", 0.02}, {"ry", 0.015}, {"pupil_size", 50},
                      {"darken", 50}, {"pet", false}};
// A shape without an edge: the edge slider must send it back untouched, whatever value it is
// given.
const json BRUSH = {{"kind", "brush"}, {"strokes", json::array()}};

// The masking panel draws its local adjustments from a table of its own; one row of it.
constexpr widgets::ControlSpec EXPOSURE{"exposure", "Exposure", develop::controls::Section::Light, -4, 4, 0, 0.01, 2,
                                        {develop::controls::TrackKind::Centered}};

// One slider of a tool panel with the command expected for a value. The slider is made afresh for
// each gesture through make, and command is written out by hand here so that it doesn't rest on
// the slider's own conversion.
struct Instance {
    const char* name;
    std::function<ToolSlider()> make;
    double a, b;  // two values a gesture passes through
    // The tool command a value becomes.
    std::function<Sent(double)> command;
    // When false, the test answers the command itself with an empty object, so no undo step can be
    // expected.
    bool real = false;  // the engine runs it: undo steps are checked
};

Sent set(std::string key, double v) { return {"develop.set", {{"control", std::move(key)}, {"value", v}}}; }
Sent mask_update(std::size_t component, json shape) {
    return {"mask.update", {{"component", component}, {"shape", std::move(shape)}}};
}

std::vector<Instance> instances() {
    // Two values inside the control's range, off its default.
    const auto geometry = [](std::string key) {
        // The key must name a control in the table, since the result of find is dereferenced at
        // once. With a range of -100 to 100 and a default of 0 the two values would be 20 and -10.
        const auto& spec = *develop::controls::find(key);
        const double span = spec.max - spec.min;
        // Both lambdas hold their own copy of the key, because they are called long after this
        // helper has returned.
        return Instance{"geometry", [key] { return ts::geometry(key); }, spec.default_value + span / 10,
                        spec.default_value - span / 20, [key](double v) { return set(key, v); }, true};
    };
    std::vector<Instance> out = {
        {"straighten", ts::straighten, 12.5, -3.25, [](double v) { return Sent{"crop.straighten", {{"angle", v}}}; }, true},
        {"remove_size", [] { return ts::remove(ts::RemoveSetting::Size); }, 20, 140,
         [](double v) { return Sent{"spot.update", {{"size", v / 1000}}}; }},
        {"remove_feather", [] { return ts::remove(ts::RemoveSetting::Feather); }, 10, 90,
         [](double v) { return Sent{"spot.update", {{"feather", v}}}; }},
        {"remove_opacity", [] { return ts::remove(ts::RemoveSetting::Opacity); }, 30, 60,
         [](double v) { return Sent{"spot.update", {{"opacity", v}}}; }},
        {"red_eye_pupil", [] { return ts::red_eye(0, ts::RedEyeSetting::PupilSize); }, 70, 20,
         [](double v) { return set("redEye.0.pupilSize", v); }, true},
        {"red_eye_darken", [] { return ts::red_eye(0, ts::RedEyeSetting::Darken); }, 80, 10,
         [](double v) { return set("redEye.0.darken", v); }, true},
        {"color_range_refine", [] { return ts::color_range_refine(2, COLOR_SAMPLES); }, 30, 75,
         [](double v) {
             return mask_update(2, {{"kind", "colorRange"}, {"samples", COLOR_SAMPLES}, {"refine", v}});
         }},
        {"ai_edge", [] { return ts::ai_edge(1, SUBJECT); }, 40, -25,
         [](double v) {
             json shape = SUBJECT;
             shape["edge"] = v;
             return mask_update(1, shape);
         }},
        {"edge_of_a_brush_sent_as_it_is", [] { return ts::ai_edge(0, BRUSH); }, 40, -25,
         [](double) { return mask_update(0, BRUSH); }},
        {"luminance_smoothness", [] { return ts::luminance_smoothness(3, 0.2, 0.8); }, 40, 100,
         [](double v) {
             // One slider value feeds both feathers, and dividing by 200 maps the full 100 to 0.5:
             // 40 becomes 0.2 on each side.
             return mask_update(3, {{"kind", "luminanceRange"}, {"lo", 0.2}, {"hi", 0.8}, {"lo_feather", v / 200},
                                    {"hi_feather", v / 200}});
         }},
        {"local_adjustment", [] { return ts::local_adjustment(EXPOSURE); }, 0.75, -1.5,
         [](double v) { return Sent{"mask.adjust", {{"values", {{"exposure", v}}}}}; }},
        {"mask_amount", ts::mask_amount, 150, 40,
         [](double v) { return Sent{"mask.adjust", {{"values", {{"amount", v}}}}}; }},
        {"refine_edges", ts::refine_edges, 35, 60, [](double v) { return Sent{"mask.refine", {{"value", v}}}; }},
    };
    for (const std::string_view key : ts::geometry_keys()) out.push_back(geometry(std::string(key)));
    return out;
}

// A gesture is the series of widget outputs fed to apply, one per frame, with the commands it
// should lead to. Outputs and commands are functions of the instance and slider, so one row serves
// sliders with different ranges and defaults.
struct Gesture {
    const char* name;
    std::function<Outs(const Instance&, const ToolSlider&)> outs;
    bool failing_begin = false;
    std::function<std::vector<Sent>(const Instance&, const ToolSlider&)> want;
    bool steps_one = true;  // one undo step under the label when the command is real
};

Sent begin(const ToolSlider& s) { return {"develop.beginInteraction", {{"label", s.spec.label}}}; }
const Sent END{"develop.endInteraction", json::object()};

TEST(ToolSliders, EveryInstanceThroughEveryGesture) {
    const auto drag = [](const Instance& i, const ToolSlider&) {
        // Each output holds an optional value, then flags for the start of a gesture, its end and
        // a double-click. The last frame of a drag has no value, so it sends just the end command.
        return Outs{{i.a, true, false, false}, {i.b, false, false, false}, {std::nullopt, false, true, false}};
    };
    // The double-click row expects no begin command although its output has the start flag set;
    // the value then records an undo step by itself. A failed begin does not stop the drag: both
    // values are still sent, and so is the end.
    const Gesture gestures[] = {
        {"drag", drag, false,
         [](const Instance& i, const ToolSlider& s) { return std::vector<Sent>{begin(s), i.command(i.a), i.command(i.b), END}; }},
        {"one_frame_edit",
         [](const Instance& i, const ToolSlider&) { return Outs{{i.b, true, true, false}}; }, false,
         [](const Instance& i, const ToolSlider& s) { return std::vector<Sent>{begin(s), i.command(i.b), END}; }},
        // The widget reports a double-click as a one-frame edit back to the default.
        {"double_click",
         [](const Instance&, const ToolSlider& s) { return Outs{{s.spec.default_value, true, true, true}}; }, false,
         [](const Instance& i, const ToolSlider& s) { return std::vector<Sent>{i.command(s.spec.default_value), END}; }},
        {"failing_begin", drag, true,
         [](const Instance& i, const ToolSlider& s) { return std::vector<Sent>{begin(s), i.command(i.a), i.command(i.b), END}; },
         false},
    };
    for (const Instance& inst : instances()) {
        for (const Gesture& g : gestures) {
            SCOPED_TRACE(fmt::format("{} {}", inst.name, g.name));
            EditPanel f;
            // The record goes in before the undo steps are counted, so that the merge's own step
            // stays out of the comparison.
            ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"red_eye", json::array({RED_EYE})}}}}));
            const std::size_t undo_before = f.undo_labels().size();
            // Returning nullopt leaves a command to the engine. The forced failure is tested
            // first; spot and mask commands get an empty success, so apply sees them succeed
            // without the engine holding a spot or mask.
            testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
                if (g.failing_begin && id == "develop.beginInteraction") return std::unexpected(CommandError("no active photo"));
                if (id.starts_with("spot.") || id.starts_with("mask.")) return json::object();
                return std::nullopt;
            });
            const ToolSlider slider = inst.make();
            ASSERT_FALSE(slider.spec.id.empty());
            f.sent.clear();
            // The dragged key is noted after each output, because the last output clears it and
            // the end state alone would hide whether it was ever held.
            std::vector<std::optional<std::string>> held;
            for (const widgets::SliderOut& out : g.outs(inst, slider)) {
                ts::apply(f.app, slider, out);
                held.push_back(f.app.state().runtime.dragged_control);
            }
            EXPECT_EQ(f.sent, g.want(inst, slider));
            const std::optional<std::string> key(slider.spec.id);
            // Just the drags give three outputs: the key is held after the first two and gone
            // after the third. The one-frame gestures start and end within a single apply, so
            // nothing but the cleared state can be seen.
            if (held.size() == 3) {
                EXPECT_EQ(held, (std::vector<std::optional<std::string>>{key, key, std::nullopt}));
            } else {
                EXPECT_EQ(held.back(), std::nullopt);
            }
            EXPECT_FALSE(f.app.session().library.interaction);
            if (inst.real) {
                const auto labels = f.undo_labels();
                // Without an interaction each real command records a step of its own.
                const std::size_t want = g.steps_one ? 1 : f.sent.size() - 2;
                ASSERT_EQ(labels.size(), undo_before + want);
                // A double-click opens no interaction, so no label was handed to the engine for
                // its step and the label is left unchecked.
                if (g.steps_one && std::string_view(g.name) != "double_click") EXPECT_EQ(labels.back(), slider.spec.label);
            }
        }
    }
}

TEST(ToolSliders, SpecsAsThePanelsDrawThem) {
    struct Case {
        const char* name;
        ToolSlider slider;
        std::string_view key, label;
        double min, max, def;
    };
    // The red-eye rows use record 3, yet the id has no index: the records share one key here, and
    // the index appears in the command instead, as in redEye.3.darken.
    const Case cases[] = {
        {"straighten", ts::straighten(), "crop.angle", "Straighten", -45, 45, 0},
        {"remove_size", ts::remove(ts::RemoveSetting::Size), "ui.removeSize", "Size", 1, 250, 20},
        {"remove_feather", ts::remove(ts::RemoveSetting::Feather), "ui.removeFeather", "Feather", 0, 100, 50},
        {"remove_opacity", ts::remove(ts::RemoveSetting::Opacity), "ui.removeOpacity", "Opacity", 0, 100, 100},
        {"pupil", ts::red_eye(3, ts::RedEyeSetting::PupilSize), "redEye.pupilSize", "Pupil Size", 0, 100, 50},
        {"darken", ts::red_eye(3, ts::RedEyeSetting::Darken), "redEye.darken", "Darken", 0, 100, 50},
        {"refine", ts::color_range_refine(0, json::array()), "refine", "Refine", 0, 100, 50},
        {"edge", ts::ai_edge(0, json::object()), "edge", "Edge", -100, 100, 0},
        {"smoothness", ts::luminance_smoothness(0, 0, 1), "smoothness", "Smoothness", 0, 100, 20},
        {"amount", ts::mask_amount(), "amount", "Amount", 0, 200, 100},
        {"refine_edges", ts::refine_edges(), "refineEdges", "Refine Edges", 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slider.spec.id, c.key);
        EXPECT_EQ(c.slider.spec.label, c.label);
        EXPECT_EQ(c.slider.spec.min, c.min);
        EXPECT_EQ(c.slider.spec.max, c.max);
        EXPECT_EQ(c.slider.spec.default_value, c.def);
    }
    EXPECT_EQ(ts::straighten().spec.track.kind, develop::controls::TrackKind::Centered);
    EXPECT_EQ(ts::ai_edge(0, json::object()).spec.track.kind, develop::controls::TrackKind::Centered);
    const std::vector<std::string_view> keys(ts::geometry_keys().begin(), ts::geometry_keys().end());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"geometry.vertical", "geometry.horizontal", "geometry.rotate",
                                                   "geometry.aspect", "geometry.scale", "geometry.offsetX",
                                                   "geometry.offsetY"}));
    // A key from outside the list gives a slider with an empty id, which is how a caller can tell
    // that there is no such geometry slider.
    EXPECT_TRUE(ts::geometry("crop.angle").spec.id.empty()) << "the crop angle is Straighten's";
    // The way back from stored to shown: size is multiplied by 1000, 0.02 becoming 20, while
    // feather passes unchanged.
    EXPECT_EQ(ts::remove_shown(ts::RemoveSetting::Size, 0.02), 20);
    EXPECT_EQ(ts::remove_shown(ts::RemoveSetting::Feather, 40), 40);
}

TEST(ToolSliders, ValuesSentAsTheToolsReadThem) {
    struct Case {
        const char* name;
        ToolSlider slider;
        double value;
        json want;
    };
    // The edge is limited to -100 to 100 for the shape kinds that take one, so 130 is sent as 100
    // and -180 as -100. A radial shape, or one with no kind, is sent as it came: its edge of 3
    // stays 3 though the slider says 50.
    const Case cases[] = {
        {"size_20_is_0_02", ts::remove(ts::RemoveSetting::Size), 20, {{"size", 0.02}}},
        {"smoothness_40_is_0_2_for_both", ts::luminance_smoothness(0, 0.1, 0.9), 40,
         {{"component", 0},
          {"shape", {{"kind", "luminanceRange"}, {"lo", 0.1}, {"hi", 0.9}, {"lo_feather", 0.2}, {"hi_feather", 0.2}}}}},
        {"edge_clamped_above", ts::ai_edge(0, {{"kind", "object"}}), 130,
         {{"component", 0}, {"shape", {{"kind", "object"}, {"edge", 100}}}}},
        {"edge_clamped_below", ts::ai_edge(0, {{"kind", "prompt"}, {"text", "dog"}}), -180,
         {{"component", 0}, {"shape", {{"kind", "prompt"}, {"text", "dog"}, {"edge", -100}}}}},
        {"edge_of_background", ts::ai_edge(4, {{"kind", "background"}}), 5,
         {{"component", 4}, {"shape", {{"kind", "background"}, {"edge", 5}}}}},
        {"edge_of_a_radial_unchanged", ts::ai_edge(0, {{"kind", "radial"}, {"edge", 3}}), 50,
         {{"component", 0}, {"shape", {{"kind", "radial"}, {"edge", 3}}}}},
        {"edge_of_a_shape_without_kind_unchanged", ts::ai_edge(0, {{"edge", 3}}), 50,
         {{"component", 0}, {"shape", {{"edge", 3}}}}},
        {"red_eye_key_carries_the_record", ts::red_eye(12, ts::RedEyeSetting::Darken), 33,
         {{"control", "redEye.12.darken"}, {"value", 33}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slider.command(c.value).params, c.want);
    }
}

// The widget itself: 30 typed into Straighten is one step through the real crop command.
TEST(ToolSliders, TypedStraightenIsOneUndoStep) {
    EditPanel f;
    const ToolSlider straighten = ts::straighten();
    f.draw_with([&](kit::Ui& ui) {
        const widgets::SliderOut out = widgets::slider(ui, straighten.spec, true, "Straighten", 0);
        ts::apply(f.app, straighten, out);
    });
    f.frame();
    const kit::Rect r = f.widget("slider:crop.angle").rect;
    // The point lies 32 in from the slider's right edge and 18 above its middle, where the value
    // stands; a click there opens it for typing.
    const float vx = r.max.x - 32, vy = r.center().y - 18;
    const auto before = f.undo_labels();
    f.sent.clear();
    // Each inner list is one frame's input. Press and release are in separate frames, and the text
    // comes after the click has ended, once the value takes typing; Enter then commits it.
    for (auto step : std::vector<std::vector<shell::Event>>{
             {}, {kit::testing::move(vx, vy), kit::testing::press(vx, vy)}, {kit::testing::release(vx, vy)},
             {shell::Text{"30"}}, {kit::testing::key(GLFW_KEY_ENTER, true), kit::testing::key(GLFW_KEY_ENTER, false)}, {}})
        f.frame(step);
    // A typed value is an edit that starts and ends in one go: begin, one value, end. The step
    // count and the stored angle below show that the engine really ran them.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"develop.beginInteraction", {{"label", "Straighten"}}},
                                         {"crop.straighten", {{"angle", 30.0}}},
                                         END}));
    auto labels = f.undo_labels();
    ASSERT_EQ(labels.size(), before.size() + 1);
    EXPECT_EQ(labels.back(), "Straighten");
    EXPECT_DOUBLE_EQ(f.stored().crop.geometry.angle, 30);
}

// A second slider's gesture while another is open: the engine ends the older one, and the
// dragged key is the newer slider's.
TEST(ToolSliders, SecondGestureReplacesTheFirst) {
    EditPanel f;
    const ToolSlider vertical = ts::geometry("geometry.vertical"), scale = ts::geometry("geometry.scale");
    ts::apply(f.app, vertical, {20, true, false, false});
    ts::apply(f.app, scale, {120, true, false, false});
    EXPECT_EQ(f.app.state().runtime.dragged_control, std::optional<std::string>("geometry.scale"));
    // A single end closes the scale gesture. The vertical value of 20 must still be stored, since
    // the older gesture was ended and not undone.
    ts::apply(f.app, scale, {std::nullopt, false, true, false});
    EXPECT_EQ(f.undo_labels().back(), "Scale");
    EXPECT_EQ(f.stored().geometry().vertical, 20);
    EXPECT_EQ(f.stored().geometry().scale, 120);
    EXPECT_EQ(f.app.state().runtime.dragged_control, std::nullopt);
}

}  // namespace
}  // namespace zorva::ui::edit_tool_sliders
