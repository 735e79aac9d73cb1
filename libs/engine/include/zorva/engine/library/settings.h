#pragma once
// Reading a library's three settings files as it opens, in the order "prefs.json",
// "presets.json", "view.json", into the session, and what that leaves for the open
// library.

#include <string>
#include <vector>

#include "zorva/catalog/store/store.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/library/settings_load.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library {

struct SettingsRead {
    std::vector<std::string> warnings;
    std::vector<std::string> keep_unwritten;
    PresetsSaved presets_saved;
    std::string saved_view;
};

// The session's catalog must be the library's already. `persistent`: a library folder on
// disk.
SettingsRead read_settings(Session& s, catalog::store::Store& store, bool persistent,
                           SettingsLoad::Clock clock = SettingsLoad::system_seconds);

}  // namespace zorva::engine::library
