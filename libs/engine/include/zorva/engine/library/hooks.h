#pragma once
// What opening and closing a library ask of the features around it: the library's
// settings files, the demo photos of a new library and the refresh of stale smart
// previews. Each is the least its feature gives until that feature is in place.

#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/store/store.h"
#include "zorva/engine/library/library.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::library::hooks {

struct SettingsOutcome {
    std::vector<std::string> warnings;
    std::vector<std::string> keep_unwritten;
    PresetsSaved presets_saved;
    std::string saved_view;  // the bytes of "view.json" for the restored view
};

// Reads "prefs.json", "presets.json" and "view.json" into the session, whose catalog is
// already the new library's; records what the library keeps of them.
SettingsOutcome read_settings(Session& s, catalog::store::Store& store, bool persistent);
// Writes "view.json" when the view changed since it was read or last written.
void save_view(Session& s);
// Writes "presets.json" when the presets changed.
void save_presets(Session& s);
// Adds the demo photos to a new library's catalog.
void seed_demo(catalog::Catalog& catalog);
// Starts the refresh of smart previews made with an older look, detached.
void refresh_stale_smart_previews(Session& s);

}  // namespace zorva::engine::library::hooks
