#pragma once
// Importing from the UI.

#include <expected>
#include <string>
#include <vector>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::import {

// The import dialog's state while it is open.
struct ImportDialog {
    friend bool operator==(const ImportDialog&, const ImportDialog&) = default;
};

// Starts an import scan of the paths; nothing, or why it cannot start.
std::expected<void, std::string> start_paths(ZorvaApp& app, const std::vector<std::string>& paths);

}  // namespace zorva::ui::import
