#pragma once
// The Performance tab's texts and its smart-previews outcome, apart from the drawing.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::kit {
class Context;
}
namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

// "GPU: " and the adapter ("starting…" before it has a name), the CPU's reason, or that no
// GPU was found; before translation.
std::string gpu_status_text(bool available, const std::optional<std::string>& adapter,
                            const std::optional<std::string>& reason);
// The thumbnail-cache choice a stored limit shows: the limit (2048 for 0) when it is a
// power of two from 512 to 8192, else 2048.
std::uint32_t shown_cache_limit(std::uint32_t stored_mb);
// "move", "leave" or "discard" for the existing-previews choice (above 2: discard).
std::string_view existing_mode(std::uint8_t choice);
// The toast after a location change with `mode`: the result's moved or deleted count and
// its failures, or the error.
std::string location_message(std::string_view mode, const nlohmann::json& result);
// Forgets the location shown, so that the next frame asks again, and toasts the outcome.
void smart_location_changed(const ViewScope& scope, kit::Context& ctx, std::string_view mode,
                            const std::expected<nlohmann::json, std::string>& outcome);

}  // namespace zorva::ui::panels::settings
