#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/export_active.h"

namespace zorva::ui::menus {

Outcome export_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params) {
    if (id == "app.export") return control::export_active(app, params);
    if (id == "app.exportPrevious") {
        if (!app.session.last_export) return refuse("nothing exported yet \u2014 use Export\u2026");
        return control::export_active(app, engine::export_::ExportOptions::known_keys_only(**app.session.last_export));
    }
    return std::nullopt;
}

}  // namespace zorva::ui::menus
