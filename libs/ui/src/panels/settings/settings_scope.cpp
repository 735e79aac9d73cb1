/*
 * Builds both panel scopes from the app by delegating to constructors that take a TaskScope and
 * app state.
 */
#include "zorva/ui/panels/settings/settings_scope.h"

#include "zorva/ui/app/app.h"

namespace zorva::ui::panels::settings {

SettingsScope::SettingsScope(ZorvaApp& app)
    : SettingsScope(TaskScope(app), app.control_state().inbox, app.chrome()) {}

LibraryScope::LibraryScope(ZorvaApp& app) : LibraryScope(TaskScope(app), app.panel_state()) {}

}  // namespace zorva::ui::panels::settings
