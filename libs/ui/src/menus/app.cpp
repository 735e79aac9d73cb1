#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/tasks/slideshow_export.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

// The Settings window's tabs, in their order.
constexpr std::array<std::string_view, 8> SETTINGS_TABS = {"general",   "import",    "performance", "display",
                                                           "interface", "slideshow", "faces",       "denoise"};

std::expected<json, std::string> reveal(ZorvaApp& app, const std::string& path) {
    if (!app.services.reveal) return std::unexpected(std::string("not available here"));
    if (auto shown = app.services.reveal(path); !shown) return std::unexpected(shown.error());
    return json{{"path", path}};
}

Outcome settings(ZorvaApp& app, const json& params) {
    const auto& given = member(params, "tab");
    const std::string tab = given.is_string() ? given.get<std::string>() : "general";
    if (std::ranges::find(SETTINGS_TABS, tab) == SETTINGS_TABS.end())
        return refuse(fmt::format("unknown settings tab `{}` ({})", tab, fmt::join(SETTINGS_TABS, "|")));
    app.state.dialog = state::Dialog(kinds::Settings{tab});
    return answer(nullptr);
}

}  // namespace

std::expected<json, std::string> show_in_finder(ZorvaApp& app) {
    const auto active = app.session.active();
    if (!active) return std::unexpected(std::string("no photo selected"));
    const auto photo = app.session.catalog.photo(*active);
    const auto* file = photo ? photo->source.as_file() : nullptr;
    if (!file) return std::unexpected(std::string("this photo has no file (demo scene)"));
    return reveal(app, file->path);
}

std::expected<json, std::string> open_log_folder(ZorvaApp& app) {
    if (!app.services.log_path) return std::unexpected(std::string("this session keeps no log file"));
    return reveal(app, *app.services.log_path);
}

Outcome app_command(ZorvaApp& app, std::string_view id, const json& params) {
    if (id == "library.importLightroom" || id == "library.inspectLightroom")
        return lightroom_import::command(app, id, params, *app.kit);
    if (!id.starts_with("app.")) return std::nullopt;
    const auto name = id.substr(4);
    if (name == "settings") return settings(app, params);
    if (name == "quit") {
        app.state.runtime.quit = true;
        return answer(nullptr);
    }
    if (name == "about") {
        app.state.dialog = state::Dialog(kinds::About{});
        return answer(nullptr);
    }
    if (name == "shortcuts") {
        app.state.dialog = state::Dialog(kinds::KeyboardShortcuts{});
        return answer(nullptr);
    }
    if (name == "resetShortcuts") {
        app.state.settings.keymap.clear();
        return answer(nullptr);
    }
    if (name == "newLibrary") return panels::settings::new_library(app, params);
    if (name == "openLibrary") return panels::settings::open_library(app, params);
    if (name == "recentLibraries") return panels::settings::recent_libraries(app, params);
    if (name == "clearRecentLibraries") return panels::settings::recent_libraries(app, json{{"clear", true}});
    if (name == "displayProfile") return panels::settings::display_profile(app, params);
    if (name == "openSamModelFolder") return panels::dialogs::show_model_folder(app);
    if (name == "slideshowExport") return slideshow_export::start(app, id, params);
    if (name == "setShortcut") return shortcuts::set_shortcut(app, params);
    if (name == "showInFinder") return show_in_finder(app);
    if (name == "openLogFolder") return open_log_folder(app);
    if (name == "help" || name == "feedback" || name == "website") {
        // Every one of the three has the site's link; "app.website" is the fallback.
        const auto link = links::url_of(id).value_or(*links::url_of("app.website"));
        return links::open(app, link);
    }
    return std::nullopt;
}

}  // namespace zorva::ui::menus
