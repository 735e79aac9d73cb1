#pragma once
// The application's four dock panels and its one saved arrangement, the workspace: the dock
// library's layout of the panels plus the closed panels with the place each one comes back
// to. Every change works on a copy and replaces the workspace only when it succeeds. Stored
// as the "docking" member of ui.json.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quarn/ui/docking/model.h"
#include "quarn/ui/layout/geometry.h"
#include "zorva/base/error.h"
#include "zorva/json/describe.h"

namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::docking {

// What the docking commands and the dock area's gestures are given: the UI state that keeps the
// workspace and the toolkit's context whose drag a replaced workspace ends.
struct DockScope {
    DockScope(state::UiState& state, kit::Context& kit) : state(state), kit(kit) {}
    // From the whole application, for the callers that still hold it.
    DockScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    state::UiState& state;
    kit::Context& kit;
};

// In this order; written and read as their ids.
enum class Panel : std::uint8_t { Canvas, Library, Tools, Presets };
inline constexpr std::array<Panel, 4> PANELS{Panel::Canvas, Panel::Library, Panel::Tools, Panel::Presets};

constexpr auto json_enum(std::type_identity<Panel>) {
    return std::array{zorva::json::name(Panel::Canvas, "canvas"), zorva::json::name(Panel::Library, "library"),
                      zorva::json::name(Panel::Tools, "tools"), zorva::json::name(Panel::Presets, "presets")};
}

std::string_view panel_id(Panel panel);
// The exact id (case-sensitive), else "Unknown panel: " and the text.
std::expected<Panel, std::string> parse_panel(std::string_view text);
// The English tab label ("Photos", "Library", "Tools", "Presets"), translated where shown.
std::string_view panel_label(Panel panel);

namespace model = quarn::ui::docking::model;
using quarn::ui::layout::geometry::SizeKind;
using quarn::ui::layout::geometry::SizeLimits;
using quarn::ui::layout::geometry::SplitAxis;
using quarn::ui::layout::geometry::SplitSize;
using Layout = model::Layout<Panel>;
using Node = model::Node<Panel>;
using Location = model::Location<Panel>;
using Placement = model::Placement<Panel>;
using Action = model::Action<Panel>;
using HiddenPanel = std::pair<Panel, Location>;

// The document view allows nothing; the other panels everything.
model::Permissions permissions(Panel panel);
SizeLimits panel_limits(Panel panel);
// A horizontal split of two nodes.
Node split(SizeKind kind, float value, Node first, Node second);

// The most closed panels a workspace keeps.
inline constexpr std::size_t MAX_HIDDEN = 4;

struct Workspace {
    Layout layout;
    std::vector<HiddenPanel> hidden;  // closed panels, oldest first

    // Library 268 | document view | presets 300 | tools 270; nothing floats or is hidden.
    static Workspace standard();
    // Members missing when read come from the default.
    static Workspace json_default() { return standard(); }
    // An object (or the array of its two values), with the nesting ui.json allows below it.
    static std::expected<Workspace, std::string> read(const nlohmann::json& value);

    // The first failing check's text.
    std::expected<void, std::string> validate() const;
    // One action under the panels' permissions, with the hidden list kept.
    std::expected<void, std::string> apply(const Action& action);
    std::expected<void, std::string> set_visible(Panel panel, bool visible);
    // Shown and made the active one of its group.
    std::expected<void, std::string> reveal(Panel panel);
    // The panel's body is on screen: the active tab of its group or window, or an open stack entry.
    bool exposed(Panel panel) const;
    bool contains(Panel panel) const;

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

constexpr auto json_record(std::type_identity<Workspace>) {
    return zorva::json::record("Workspace", zorva::json::field("layout", &Workspace::layout),
                               zorva::json::field("hidden", &Workspace::hidden))
        .positional_minimum(0);
}

// ---- the commands ------------------------------------------------------------------------

// "ui.dock" (`reset` off) and "ui.dock.reset" (on); `from_surface` for the dock area's own
// actions, which keep the drag they came from. {"docking": the stored workspace}.
std::expected<nlohmann::json, base::ErrorCause> command_impl(const DockScope& scope, bool reset, const nlohmann::json& params,
                                                             bool from_surface);
// After a UI command `id` succeeded: the panel it needs comes forward.
std::expected<void, std::string> reveal_command(const DockScope& scope, std::string_view id);
// The side widths of a "ui.set" request, clamped, carried into the workspace.
std::expected<void, std::string> set_widths(state::UiState& state, const nlohmann::json& params);

}  // namespace zorva::ui::docking
