// One gesture on a tool panel's slider, one undo step: the develop slider's begin / value /
// end bracketing around the tool's own command, and the tool sliders' controls and commands.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zorva/develop/control_keys.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {

// A plain drag sends begin once, a value for each change, and end once, which is what makes it a
// single undo step. A reset sends no begin, but still its value and the end.
void apply_slider_out(const ViewScope& scope, const widgets::ControlSpec& spec, const widgets::SliderOut& out,
                      const std::function<void(double)>& action) {
    // Each step runs whatever the one before answered: a failed begin still sends the value
    // and the end, and the dragged key never outlives the gesture.
    if (out.started && !out.reset) {
        (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", spec.label}});
        // Set after the begin command and cleared after the end, so it is in place while the
        // values are sent. The id is copied, so it does not depend on the spec's lifetime.
        scope.state.runtime.dragged_control = std::string(spec.id);
    }
    if (out.changed) action(*out.changed);
    if (out.ended || out.reset) {
        (void)scope.commands.run_for_user("develop.endInteraction", nlohmann::json::object());
        scope.state.runtime.dragged_control.reset();
    }
}

}  // namespace zorva::ui::panels::edit

namespace zorva::ui::panels::edit::tool_sliders {
namespace {

using develop::controls::ControlSpec;
using develop::controls::Section;
using develop::controls::Track;
using develop::controls::TrackKind;
using nlohmann::json;

constexpr Track PLAIN_TRACK{};
constexpr Track CENTRED_TRACK{TrackKind::Centered};

// The ids name the sliders, not the fields written: ui.removeSize ends up as "size" in
// spot.update. The range 1 to 250 corresponds to stored sizes of 0.001 to 0.25.
constexpr ControlSpec REMOVE_SIZE{"ui.removeSize", "Size", Section::Detail, 1, 250, 20, 1, 0, PLAIN_TRACK};
constexpr ControlSpec REMOVE_FEATHER{"ui.removeFeather", "Feather", Section::Detail, 0, 100, 50, 1, 0, PLAIN_TRACK};
constexpr ControlSpec REMOVE_OPACITY{"ui.removeOpacity", "Opacity", Section::Detail, 0, 100, 100, 1, 0, PLAIN_TRACK};
constexpr ControlSpec RANGE_REFINE{"refine", "Refine", Section::Detail, 0, 100, 50, 1, 0, PLAIN_TRACK};
// The one spec here that runs to both sides of zero, so it takes the centred track. Its range has
// to match the clamp in ai_edge.
constexpr ControlSpec AI_EDGE{"edge", "Edge", Section::Detail, -100, 100, 0, 1, 0, CENTRED_TRACK};
constexpr ControlSpec SMOOTHNESS{"smoothness", "Smoothness", Section::Detail, 0, 100, 20, 1, 0, PLAIN_TRACK};
constexpr ControlSpec AMOUNT{"amount", "Amount", Section::Light, 0, 200, 100, 1, 0, PLAIN_TRACK};
constexpr ControlSpec REFINE_EDGES{"refineEdges", "Refine Edges", Section::Light, 0, 100, 0, 1, 0, PLAIN_TRACK};

// The only keys geometry() accepts; the span from geometry_keys gives callers the same list in
// this order.
constexpr std::array<std::string_view, 7> GEOMETRY{"geometry.vertical", "geometry.horizontal", "geometry.rotate",
                                                   "geometry.aspect",   "geometry.scale",      "geometry.offsetX",
                                                   "geometry.offsetY"};

// The kinds of the machine-learning selections, the only ones with an edge.
constexpr std::array<std::string_view, 4> EDGED_KINDS{"subject", "background", "object", "prompt"};

// An unknown key gives an empty spec with a range of 0 to 0 instead of a null. It is static, so
// the returned reference stays valid after the call.
const ControlSpec& table_spec(std::string_view key) {
    static constexpr ControlSpec NONE{"", "", Section::Geometry, 0, 0, 0, 1, 0, PLAIN_TRACK};
    const ControlSpec* spec = develop::controls::find(key);
    return spec ? *spec : NONE;
}

Command develop_set(std::string key, double value) {
    return {"develop.set", {{"control", std::move(key)}, {"value", value}}};
}

}  // namespace

// Each value gets a new Command from the slider, so its parameters can be moved out. The begin and
// end around it come from apply_slider_out.
void apply(const ViewScope& scope, const ToolSlider& slider, const widgets::SliderOut& out) {
    apply_slider_out(scope, slider.spec, out, [&](double value) {
        Command c = slider.command(value);
        (void)scope.commands.run_for_user(c.id, std::move(c.params));
    });
}

// Takes its spec from the control table but sends crop.straighten and not develop.set.
ToolSlider straighten() {
    return {table_spec("crop.angle"), [](double v) { return Command{"crop.straighten", {{"angle", v}}}; }};
}

std::span<const std::string_view> geometry_keys() { return GEOMETRY; }

// The command uses the id of the spec found, not the key passed in, so a key outside the list,
// such as light.exposure, can't be set through this slider. The lambda owns its copy because it
// outlives the view.
ToolSlider geometry(std::string_view key) {
    const bool known = std::ranges::find(GEOMETRY, key) != GEOMETRY.end();
    const ControlSpec& spec = known ? table_spec(key) : table_spec("");
    return {spec, [k = std::string(spec.id)](double v) { return develop_set(k, v); }};
}

// Only the size changes scale on its way to the command: 20 on the slider is sent as 0.02. Feather
// and opacity go out as shown. Opacity is handled after the switch, so each path returns a slider.
ToolSlider remove(RemoveSetting setting) {
    switch (setting) {
        case RemoveSetting::Size:
            return {REMOVE_SIZE, [](double v) { return Command{"spot.update", {{"size", v / 1000}}}; }};
        case RemoveSetting::Feather:
            return {REMOVE_FEATHER, [](double v) { return Command{"spot.update", {{"feather", v}}}; }};
        case RemoveSetting::Opacity: break;
    }
    return {REMOVE_OPACITY, [](double v) { return Command{"spot.update", {{"opacity", v}}}; }};
}

// The inverse of the scaling in remove(): a stored 0.02 shows as 20. The two factors must change
// together.
double remove_shown(RemoveSetting setting, double stored) {
    return setting == RemoveSetting::Size ? stored * 1000 : stored;
}

// The spec is shared by all records, while the command's key names one: pupil size of record 2
// uses the spec redEye.pupilSize and writes redEye.2.pupilSize.
ToolSlider red_eye(std::size_t record, RedEyeSetting setting) {
    const std::string_view field = setting == RedEyeSetting::PupilSize ? "pupilSize" : "darken";
    const ControlSpec* spec = nullptr;
    for (const ControlSpec& s : develop::controls::INDEXED_CONTROLS)
        if (s.id == fmt::format("redEye.{}", field)) spec = &s;
    return {*spec, [key = fmt::format("redEye.{}.{}", record, field)](double v) { return develop_set(key, v); }};
}

// The shape is sent whole, so the samples travel along with each value. The lambda keeps them and
// copies them into each command, since it runs many times in one drag.
ToolSlider color_range_refine(std::size_t component, json samples) {
    return {RANGE_REFINE, [component, samples = std::move(samples)](double v) {
                return Command{"mask.update",
                               {{"component", component},
                                {"shape", {{"kind", "colorRange"}, {"samples", samples}, {"refine", v}}}}};
            }};
}

// Starts from a fresh copy of the stored shape each time, so its other fields go back unchanged. A
// shape of a kind without an edge is sent as it was, with no edge added.
ToolSlider ai_edge(std::size_t component, json shape) {
    return {AI_EDGE, [component, shape = std::move(shape)](double v) {
                json sent = shape;
                const auto kind = shape.is_object() ? shape.find("kind") : shape.end();
                // The type is checked before get_ref, which throws if the value is not a string.
                if (kind != shape.end() && kind->is_string() &&
                    std::ranges::find(EDGED_KINDS, kind->get_ref<const std::string&>()) != EDGED_KINDS.end())
                    sent["edge"] = std::clamp(v, -100.0, 100.0);
                return Command{"mask.update", {{"component", component}, {"shape", std::move(sent)}}};
            }};
}

ToolSlider luminance_smoothness(std::size_t component, double lo, double hi) {
    return {SMOOTHNESS, [component, lo, hi](double v) {
                // One slider sets both feathers, up to half of the 0 to 1 scale: 20 gives 0.1 and
                // 100 gives 0.5. The bounds lo and hi are sent back as captured.
                const double f = v / 100 * 0.5;
                return Command{"mask.update",
                               {{"component", component},
                                {"shape",
                                 {{"kind", "luminanceRange"}, {"lo", lo}, {"hi", hi}, {"lo_feather", f}, {"hi_feather", f}}}}};
            }};
}

// The spec's id doubles as the key in "values", so it has to be a name that mask.adjust knows.
// Only this one key is sent.
ToolSlider local_adjustment(const widgets::ControlSpec& spec) {
    return {spec, [key = std::string(spec.id)](double v) { return Command{"mask.adjust", {{"values", {{key, v}}}}}; }};
}

// Goes through the same command as the local adjustments, as the key "amount" among the values.
ToolSlider mask_amount() {
    return {AMOUNT, [](double v) { return Command{"mask.adjust", {{"values", {{"amount", v}}}}}; }};
}

ToolSlider refine_edges() {
    return {REFINE_EDGES, [](double v) { return Command{"mask.refine", {{"value", v}}}; }};
}

}  // namespace zorva::ui::panels::edit::tool_sliders
