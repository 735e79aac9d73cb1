#pragma once
// Importing from the UI.

#include <expected>
#include <string>
#include <vector>

#include "zorva/json/boxed.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::import {

// The import dialog's state while it is open.
struct ImportDialog {
    friend bool operator==(const ImportDialog&, const ImportDialog&) = default;
};

// A running import of some paths with its options (the JSON object "library.autoImportScan"
// and the import dialog hand over). Nothing runs it yet: it is held in the application's slot.
struct ImportTask {
    std::vector<std::string> paths;
    json::Boxed options;
    bool interactive = true;  // false: the automatic import, which asks nothing
    friend bool operator==(const ImportTask&, const ImportTask&) = default;
};

// Starts an import scan of the paths; nothing, or why it cannot start.
std::expected<void, std::string> start_paths(ZorvaApp& app, const std::vector<std::string>& paths);

}  // namespace zorva::ui::import
