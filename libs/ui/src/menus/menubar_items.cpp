#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/groups.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menubar {

std::string display_item_label(std::string_view id, const nlohmann::json& params, std::string_view label) {
    const auto has = [&](const char* key) { return params.is_object() && params.contains(key); };
    // Names the user or the file system gave stay as they are.
    const bool named = (id == "app.export" && has("preset")) || id == "label.applySet" || id == "album.addPhotos" ||
                       (id == "app.openLibrary" && has("path")) || id == "dialog.deletePreset" ||
                       id == "metadata.applyPreset";
    return std::string(named ? label : i18n::tr(label));
}

std::expected<nlohmann::json, std::string> run_item(ZorvaApp& app, std::string_view id, nlohmann::json params) {
    if (params.is_null()) params = nlohmann::json::object();
    // Deleting and emptying Recently Deleted ask first.
    if (id == "photo.delete" && menus::confirm_delete(app)) return nullptr;
    if (id == "library.emptyRecentlyDeleted" && params.is_object() && !params.contains("deleteFiles")) {
        if (const auto trash = engine::cmd::trash::summary(app.session); trash.photos > 0) {
            app.state.dialog = state::Dialog(state::dialogs::EmptyTrash{trash.photos, trash.bytes, false});
            return nullptr;
        }
    }
    // Menu items are the user's choice: a failure shows.
    auto result = app.run_for_user(id, std::move(params));
    if (!result) return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

}  // namespace zorva::ui::menubar
