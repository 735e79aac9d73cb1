#include "zorva/engine/library/hooks.h"

#include "zorva/engine/demo.h"
#include "zorva/engine/session.h"

namespace zorva::engine::library::hooks {

// The settings files are not read yet: the session keeps its values.
SettingsOutcome read_settings(Session&, catalog::store::Store&, bool) { return {}; }

// "view.json" is not written yet.
void save_view(Session&) {}

// "presets.json" is not written yet.
void save_presets(Session&) {}

void seed_demo(catalog::Catalog& catalog) { demo::seed_catalog(catalog); }

// Smart previews are not made yet, so none can be stale.
void refresh_stale_smart_previews(Session&) {}

}  // namespace zorva::engine::library::hooks
