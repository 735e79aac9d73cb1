#pragma once
// The dock workspace stored as the "docking" member of ui.json: {"layout", "hidden"}, kept as
// read until the panels dock.

#include <expected>
#include <string>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"
#include "zorva/json/boxed.h"

namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::docking {

struct Workspace {
    zorva::json::Boxed layout;  // the dock library's layout of panel ids
    zorva::json::Boxed hidden;  // the hidden panels with the place to restore each

    // An object (or the array of the two values); fails on any other value.
    static std::expected<Workspace, std::string> read(const nlohmann::json& value);
    // Nothing when the layout is usable, else why not.
    std::expected<void, std::string> validate() const;

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

// The side widths of a "ui.set" request: the state's left and right panel widths brought
// within 200 … 480 and 250 … 520 points (268 and 270 when not finite), and its workspace
// checked; the request fails with the workspace's complaint. The panels do not dock yet, so
// no side split carries "leftWidth" or "rightWidth".
std::expected<void, std::string> set_widths(state::UiState& state, const nlohmann::json& params);

constexpr auto json_record(std::type_identity<Workspace>) {
    return zorva::json::record("Workspace", zorva::json::field("layout", &Workspace::layout),
                        zorva::json::field("hidden", &Workspace::hidden));
}

// "ui.dock" (`reset` off) and "ui.dock.reset" (on). The panels do not dock yet, so there is
// no workspace to change: both answer that they are not available yet (unsupported).
std::expected<nlohmann::json, base::ErrorCause> command_impl(ZorvaApp& app, bool reset, const nlohmann::json& params,
                                                        bool keep_gesture);

}  // namespace zorva::ui::docking
