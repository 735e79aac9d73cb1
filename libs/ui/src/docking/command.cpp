// "ui.dock" and "ui.dock.reset": one docking operation (or a whole dock action) on a copy of
// the workspace, stored with the panel keys published only when it succeeds; and the panel a
// panel, section or tool command needs, brought forward after it.

#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {

namespace {

using nlohmann::json;
using Failure = std::unexpected<std::string>;
namespace act = model::actions;

// Reached only after `panel` has been read: an unknown operation without a valid panel reports the
// panel error instead.
constexpr const char* OPERATIONS_TEXT =
    "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack";

// `missing` is the message for an absent key or a value that is not a string; a string that names
// no panel gives the error of `parse_panel`.
std::expected<Panel, std::string> panel_member(const json& params, const char* key, const char* missing) {
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return Failure(missing);
    return parse_panel(it->get_ref<const std::string&>());
}

std::expected<model::FloatRect, std::string> rect_member(const json& params) {
    const auto it = params.find("rect");
    if (it == params.end() || !it->is_array() || it->size() != 4) return Failure("rect must be [x,y,width,height]");
    model::FloatRect rect{};
    for (std::size_t i = 0; i < 4; ++i) {
        const json& v = (*it)[i];
        if (!v.is_number()) return Failure("rect values must be finite and bounded");
        const double d = v.get<double>();
        // Tested as a double, before the narrowing to float. The bound is on the magnitude, so a
        // negative position such as -40 passes.
        if (!std::isfinite(d) || std::fabs(d) > quarn::ui::layout::geometry::MAX_EXTENT)
            return Failure("rect values must be finite and bounded");
        rect[i] = static_cast<float>(d);
    }
    return rect;
}

// Reads where a moved panel goes. For a center move an absent `before` and a null one differ:
// absent gives a split placement with the Center zone, null gives a tab placement with no panel
// named, and a panel ID gives a tab placement naming that panel. For a side, {"zone": "left"}
// gives a split on the left.
std::expected<Placement, std::string> move_placement(const json& params) {
    std::string zone = "center";
    // A `zone` that is not a string is treated as absent and leaves "center".
    if (const auto it = params.find("zone"); it != params.end() && it->is_string()) zone = it->get<std::string>();
    static constexpr std::pair<const char*, model::Zone> SIDES[] = {
        {"left", model::Zone::Left}, {"right", model::Zone::Right}, {"top", model::Zone::Top},
        {"bottom", model::Zone::Bottom}};
    const auto before = params.find("before");
    if (zone == "center") {
        if (before == params.end()) return Placement::split(model::Zone::Center);
        if (before->is_null()) return Placement::tab();
        if (!before->is_string()) return Failure("before must be a panel ID or null");
        auto panel = parse_panel(before->get_ref<const std::string&>());
        if (!panel) return Failure(panel.error());
        return Placement::tab(*panel);
    }
    for (const auto& [name, side] : SIDES)
        if (zone == name) {
            // Refused even when null, since a side move has no tab position to name.
            if (before != params.end()) return Failure("before only applies to a center move");
            return Placement::split(side);
        }
    return Failure("zone must be center, left, right, top or bottom");
}

// An empty array is accepted and gives an empty path; one entry that is not a boolean refuses the
// whole path, so 0 and 1 do not stand in for false and true.
std::expected<std::vector<bool>, std::string> path_member(const json& value) {
    if (!value.is_array()) return Failure("invalid type: expected a path as an array of booleans");
    std::vector<bool> path;
    for (const json& step : value) {
        if (!step.is_boolean()) return Failure("invalid type: expected a path as an array of booleans");
        path.push_back(step.get<bool>());
    }
    return path;
}

// The request read and applied to `w`.
std::expected<void, std::string> perform(Workspace& w, const json& params) {
    if (!params.is_object()) return Failure("operation is required");
    // A whole `action` takes precedence, and `operation` is then not read. This is the form
    // `run_surface_actions` sends.
    if (const auto it = params.find("action"); it != params.end()) {
        auto action = read_action(*it);
        if (!action) return Failure(action.error());
        return w.apply(*action);
    }
    const auto op_it = params.find("operation");
    if (op_it == params.end() || !op_it->is_string()) return Failure("operation is required");
    const std::string& op = op_it->get_ref<const std::string&>();
    // Handled before the panel is read, because a split is addressed by its path and needs no
    // panel. The operations below all name one.
    if (op == "resizeSplit") {
        const auto path_it = params.find("path");
        if (path_it == params.end()) return Failure("path is required");
        auto path = path_member(*path_it);
        if (!path) return Failure(path.error());
        const auto size_it = params.find("size");
        if (size_it == params.end()) return Failure("size is required");
        auto size = zorva::json::from_value<SplitSize>(*size_it);
        if (!size) return Failure(size.error().message());
        return w.apply(Action{act::ResizeSplit<Panel>{std::move(*path), *size}});
    }
    auto panel = panel_member(params, "panel", "panel is required");
    if (!panel) return Failure(panel.error());
    const Panel p = *panel;
    // Goes through the workspace's own `reveal`, unlike the other operations, which are built as
    // actions for `apply`.
    if (op == "open") return w.reveal(p);
    if (op == "move") {
        auto target = panel_member(params, "target", "target is required");
        if (!target) return Failure(target.error());
        auto placement = move_placement(params);
        if (!placement) return Failure(placement.error());
        return w.apply(Action{act::Move<Panel>{p, *target, std::move(*placement)}});
    }
    if (op == "close") return w.apply(Action{act::Close<Panel>{p}});
    if (op == "activate") return w.apply(Action{act::Activate<Panel>{p}});
    if (op == "float" || op == "moveFloating") {
        auto rect = rect_member(params);
        if (!rect) return Failure(rect.error());
        if (op == "float") return w.apply(Action{act::Float<Panel>{p, *rect}});
        return w.apply(Action{act::MoveFloating<Panel>{p, *rect}});
    }
    if (op == "setStackOpen") {
        const auto it = params.find("open");
        if (it == params.end() || !it->is_boolean()) return Failure("open must be a boolean");
        return w.apply(Action{act::SetStackOpen<Panel>{p, it->get<bool>()}});
    }
    if (op == "resizeStack") {
        const auto it = params.find("height");
        if (it == params.end()) return Failure("height is required");
        // Null leaves this empty, which is passed on as distinct from a height of 0; a missing key
        // was already refused above.
        std::optional<float> height;
        if (!it->is_null()) {
            // The type is tested first because `get<double>` throws on a string or an object; -1
            // merely fills the gap and is refused by the next test.
            const double d = it->is_number() ? it->get<double>() : -1.0;
            if (!it->is_number() || !std::isfinite(d) || d < 0 || d > quarn::ui::layout::geometry::MAX_EXTENT)
                return Failure("height must be finite and bounded");
            height = d == 0 ? 0.0f : static_cast<float>(d);  // negative zero is 0
        }
        return w.apply(Action{act::ResizeStack<Panel>{p, height}});
    }
    return Failure(OPERATIONS_TEXT);
}

// Works on a copy and returns it, so a failure at any step leaves the state as it was. A reset
// ignores both the current workspace and `params`.
std::expected<Workspace, std::string> run_request(const state::UiState& state, bool reset, const json& params) {
    Workspace copy = starting_workspace(state);
    if (reset) {
        copy = Workspace::standard();
        // A reset ends with these two closed. The caller publishes the visibility keys from the
        // result, so `left_panel` and `presets` become false as well.
        for (const Panel p : {Panel::Library, Panel::Presets})
            if (copy.contains(p))
                if (auto closed = copy.apply(Action{act::Close<Panel>{p}}); !closed) return Failure(closed.error());
        return copy;
    }
    // The visibility keys are applied first, so the request acts on the panels the state says are
    // shown, and not on an older stored layout.
    if (auto followed = follow_visibility(copy, state); !followed) return Failure(followed.error());
    if (auto valid = copy.validate(); !valid) return Failure(valid.error());
    if (auto done = perform(copy, params); !done) return Failure(done.error());
    return copy;
}

// The panel a command that just ran needs in front, if any.
std::optional<Panel> panel_for(const state::UiState& state, std::string_view id) {
    // The command has already run, so the key tells which way it went: if it has just turned the
    // presets off, nothing is brought forward.
    if (id == "panel.presets") return state.presets ? std::optional(Panel::Presets) : std::nullopt;
    // Must stand before the prefix test below, which would match both of these and bring the tools
    // panel forward.
    if (id == "panel.close" || id == "tool.none") return std::nullopt;
    const bool wants_tools = id.starts_with("panel.") || id.starts_with("section.") || id.starts_with("tool.");
    if (wants_tools && state.right != state::RightPanel::None) return Panel::Tools;
    return std::nullopt;
}

}  // namespace

// Computes the next workspace, and only on success touches the state: it ends a replaced drag,
// publishes the panel keys and stores the result. The reply carries the workspace as stored.
std::expected<nlohmann::json, base::ErrorCause> command_impl(const DockScope& scope, bool reset, const nlohmann::json& params,
                                                             bool from_surface) {
    auto next = run_request(scope.state, reset, params);
    if (!next) return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(next.error())});
    // Skipped for the surface's own actions, where the changed layout is the outcome of the
    // gesture and not something that replaced it.
    if (!from_surface) cancel_replaced_gesture(scope, *next);
    publish_visibility(scope.state, *next);
    scope.state.docking = std::move(*next);
    return json{{"docking", workspace_value(*scope.state.docking)}};
}

// A command that needs no panel succeeds without a change. Otherwise the copy is stored only once
// all steps have passed. The panel keys are not published, because `panel_for` names a panel only
// when its key is already on.
std::expected<void, std::string> reveal_command(const DockScope& scope, std::string_view id) {
    const auto panel = panel_for(scope.state, id);
    if (!panel) return {};
    Workspace copy = starting_workspace(scope.state);
    if (auto followed = follow_visibility(copy, scope.state); !followed) return followed;
    if (auto shown = copy.set_visible(*panel, true); !shown) return shown;
    if (auto active = copy.apply(Action{act::Activate<Panel>{*panel}}); !active) return active;
    cancel_replaced_gesture(scope, copy);
    scope.state.docking = std::move(copy);
    return {};
}

}  // namespace zorva::ui::docking
