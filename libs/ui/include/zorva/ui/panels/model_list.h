#pragma once
// The model list a machine-learning settings page shows: read through the command runner,
// kept for 1.5 seconds of the input clock, and read again at once when the feature's
// generation moved. UI thread only.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class UserCommands;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::panels {

// `command` with {} (its answer, or null when it failed), kept in the context's memory under
// `key`.
nlohmann::json cached_model_list(UserCommands& commands, kit::Context& ctx, std::string_view key, std::string_view command,
                                 std::uint64_t generation);

}  // namespace zorva::ui::panels
