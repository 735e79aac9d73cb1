// The dynamic submenus of File and Edit, and the one entry to every dynamic submenu.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/base/ascii.h"
#include "zorva/json/writer.h"
#include "zorva/engine/devices.h"
#include "zorva/engine/export.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/cmd/previews.h"

namespace zorva::ui::menubar {
namespace parts {
namespace {

using i18n::tr;
using nlohmann::json;

Nodes import_from_device() {
    Nodes out;
    for (const auto& device : engine::devices::devices())
        out.push_back(item("file.addFromDevice", {{"path", device.path}}, device.name + "…", std::nullopt, true, std::nullopt));
    if (out.empty()) out.push_back(item("file.addFromDevice", nullptr, "No Camera or Card Found", std::nullopt, false, std::nullopt));
    return out;
}

// The path's names without empty ones, so that a trailing separator changes nothing.
std::vector<std::string> path_components(const std::filesystem::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path)
        if (!part.empty()) out.push_back(part.string());
    return out;
}

Nodes open_recent_library(ZorvaApp& app) {
    const bool can_switch = !panels::settings::can_switch_library(app);
    std::optional<std::vector<std::string>> current;
    if (const auto& storage = app.session.library.storage; storage && storage->persistent)
        current = path_components(storage->folder);
    Nodes out;
    for (const std::string& path : app.state.settings.recent_libraries) {
        const std::filesystem::path p(path);
        const std::string name = panels::settings::library_name(path);
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
        const std::string parent = std::filesystem::path(trimmed).parent_path().string();
        // Never the file system itself: a dead network mount must not hold the frame.
        const bool folder = panels::left::fs_is_dir(app, *app.kit, path);
        out.push_back(text_item("app.openLibrary", R"({"path":)" + zorva::json::quoted(path) + "}", name + " — " + parent,
                                can_switch && folder, current && *current == path_components(p)));
    }
    if (out.empty()) {
        out.push_back(item("app.clearRecentLibraries", nullptr, "No Recent Libraries", std::nullopt, false, std::nullopt));
    } else {
        out.push_back(MenuNode::separator());
        out.push_back(item("app.clearRecentLibraries", nullptr, "Clear Recent Libraries", std::nullopt, true, std::nullopt));
    }
    return out;
}

Nodes export_with_preset(ZorvaApp& app) {
    const bool targets = has_targets(app);
    Nodes out;
    bool previous_builtin = true;
    for (const auto& listed : app.session.all_export_presets()) {
        if (!listed.builtin && previous_builtin) out.push_back(MenuNode::separator());
        previous_builtin = listed.builtin;
        out.push_back(text_item("app.export", R"({"background":true,"preset":)" + zorva::json::quoted(listed.preset.name) + "}",
                                listed.preset.name, targets));
    }
    out.push_back(MenuNode::separator());
    out.push_back(item("dialog.export", nullptr, "Custom…", std::nullopt, targets, std::nullopt));
    std::vector<std::string> names;
    for (const auto& preset : app.session.library.prefs.export_presets) names.push_back(preset.name);
    out.push_back(delete_submenu("Delete Preset", "export", names));
    return out;
}

Nodes previews(ZorvaApp& app) {
    auto& session = app.session;
    const std::string_view scope = tr(session.library.view.selection.size() < 2 ? "Visible" : "Selected");
    const bool running = session.preview_build && session.preview_build->running();
    const bool smart_folder = session.library.storage && session.library.storage->persistent;
    const std::uint32_t limit = app.state.settings.preview_limit;
    const auto scoped = [&](std::string_view pattern) { return filled(tr(pattern), scope); };
    return {
        item("library.buildPreviews", {{"size", "standard"}, {"edge", limit == 0 ? 2560 : limit}},
             scoped("Build Standard-Sized Previews ({})"), std::nullopt, !running, std::nullopt),
        item("library.buildPreviews", {{"size", "full"}}, scoped("Build 1:1 Previews ({})"), std::nullopt, !running,
             std::nullopt),
        item("library.cancelPreviews", nullptr, "Stop Building Previews", std::nullopt, running, std::nullopt),
        MenuNode::separator(),
        item("library.smartPreviews", {{"background", true}}, scoped("Build Smart Previews ({})"), std::nullopt,
             !running && smart_folder, std::nullopt),
        item("library.smartPreviews", {{"discard", true}, {"background", true}}, scoped("Discard Smart Previews ({})"),
             std::nullopt, !running && smart_folder, std::nullopt),
        MenuNode::separator(),
        item("library.clearPreviews", nullptr, "Discard Preview Cache", std::nullopt, true, std::nullopt),
    };
}

constexpr std::string_view COLOUR_NAMES[] = {"Red", "Yellow", "Green", "Blue", "Purple"};

Nodes select_by() {
    const auto pick = [](json params, std::string label) {
        return item("library.selectBy", params, std::move(label), std::nullopt, true, std::nullopt);
    };
    Nodes out{pick({{"flag", "pick"}}, "Picks"), pick({{"flag", "reject"}}, "Rejects"),
              pick({{"flag", "none"}}, "Unflagged"), MenuNode::separator()};
    std::string stars;
    for (int n = 1; n <= 5; ++n) {
        stars += "★";
        out.push_back(pick({{"rating", n}}, filled(tr("{} and higher"), stars)));
    }
    out.push_back(pick({{"rating", 0}, {"ratingOp", "eq"}}, "Unrated"));
    out.push_back(MenuNode::separator());
    for (std::string_view colour : COLOUR_NAMES)
        out.push_back(pick({{"label", base::ascii_lower(colour)}}, filled(tr("{} Label"), tr(colour))));
    return out;
}

}  // namespace

std::string filled(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

bool has_targets(const ZorvaApp& app) {
    return app.session.active() || !app.session.library.view.selection.empty();
}

MenuNode text_item(std::string_view id, std::string params, std::string label, bool enabled,
                   std::optional<bool> checked) {
    MenuNode n = item(id, nullptr, std::move(label), std::nullopt, enabled, checked);
    n.params = std::move(params);
    return n;
}

MenuNode delete_submenu(std::string title, std::string_view kind, std::span<const std::string> names) {
    Nodes items;
    for (const std::string& name : names)
        items.push_back(text_item("dialog.deletePreset",
                                  R"({"kind":)" + zorva::json::quoted(kind) + R"(,"name":)" + zorva::json::quoted(name) + "}",
                                  name + "…", true));
    return MenuNode::submenu(std::move(title), std::move(items));
}

std::optional<Nodes> file_edit_submenu(ZorvaApp& app, std::string_view title) {
    if (title == "Import from Device") return import_from_device();
    if (title == "Open Recent Library") return open_recent_library(app);
    if (title == "Export with Preset") return export_with_preset(app);
    if (title == "Previews") return previews(app);
    if (title == "Select by") return select_by();
    return std::nullopt;
}

}  // namespace parts

std::optional<std::vector<MenuNode>> expanded(ZorvaApp& app, std::string_view title) {
    if (auto nodes = parts::file_edit_submenu(app, title)) return nodes;
    if (auto nodes = parts::view_submenu(app, title)) return nodes;
    return parts::photo_submenu(app, title);
}

}  // namespace zorva::ui::menubar
