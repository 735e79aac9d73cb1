#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/docking/docking.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui::docking {

std::expected<nlohmann::json, base::ErrorCause> command_impl(ZorvaApp&, bool reset, const nlohmann::json&, bool) {
    const auto* record = commands::find(reset ? "ui.dock.reset" : "ui.dock");
    return std::unexpected(
        base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("{} is not available yet", record->label)});
}

}  // namespace zorva::ui::docking
