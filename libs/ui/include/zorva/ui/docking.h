#pragma once
// The dock workspace stored as the "docking" member of ui.json.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::docking {

struct Workspace {
    std::string json;  // the layout as read, JSON text

    // Fails on values it cannot read as a workspace.
    static std::expected<Workspace, std::string> read(const nlohmann::json& value);
    // Nothing when the layout is usable, else why not.
    std::expected<void, std::string> validate() const;
};

}  // namespace zorva::ui::docking
