/*
 * Hands both export commands to control::export_active, one with the caller's params, the other
 * with the options kept in the library's preferences from the last export.
 */
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/export_active.h"

namespace zorva::ui::menus {

Outcome arm::app_export(ZorvaApp& app, std::string_view, const nlohmann::json& params) {
    return control::export_active(app, params);
}
Outcome arm::app_export_previous(ZorvaApp& app, std::string_view, const nlohmann::json&) {
    if (!app.session().library.prefs.last_export) return refuse("nothing exported yet \u2014 use Export\u2026");
    // The caller's params are not used; the check above guarantees a value to dereference.
    return control::export_active(app, engine::export_::ExportOptions::known_keys_only(**app.session().library.prefs.last_export));
}

}  // namespace zorva::ui::menus
