// The dynamic submenus of File and Edit, and the one entry to every dynamic submenu.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/base/ascii.h"
#include "zorva/json/writer.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/render/region.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/engine/export/presets.h"

namespace zorva::ui::menubar {
namespace parts {
namespace {

using i18n::tr;
using nlohmann::json;

// One item per device, told apart by the path in its params. With no device, a single disabled
// item takes the list's place, so the submenu is not empty and tidy() keeps it.
Nodes import_from_device(const ViewScope& scope) {
    Nodes out;
    for (const auto& device : engine::devices::devices(scope.session.long_threads))
        out.push_back(item("file.addFromDevice", {{"path", device.path}}, device.name + "…", std::nullopt, true, std::nullopt));
    if (out.empty()) out.push_back(item("file.addFromDevice", nullptr, "No Camera or Card Found", std::nullopt, false, std::nullopt));
    return out;
}

// The path's names without empty ones, so that a trailing separator changes nothing.
std::vector<std::string> path_components(const std::filesystem::path& path) {
    // "/a/b/" yields "/", "a", "b" and an empty last part; dropping that part makes it equal to
    // "/a/b". The comparison is purely by name: links and ".." are not resolved.
    std::vector<std::string> out;
    for (const auto& part : path)
        if (!part.empty()) out.push_back(part.string());
    return out;
}

// Lists the recent libraries in the order of the settings, each labelled with its name and parent
// folder, with a check mark on the open one. A path that is not reported as a folder stays listed
// but disabled.
Nodes open_recent_library(ZorvaApp& app) {
    const bool can_switch = !panels::settings::can_switch_library(app);
    // Stays empty without persistent storage; each item then gets an explicit false rather than no
    // check state.
    std::optional<std::vector<std::string>> current;
    if (const auto& storage = app.session().library.storage; storage && storage->persistent)
        current = path_components(storage->folder);
    Nodes out;
    for (const std::string& path : app.state().settings.recent_libraries) {
        const std::string name = panels::settings::library_name(path);
        // parent_path() of "/a/b/" would be "/a/b", so trailing slashes go first to get "/a". The
        // length test leaves a lone "/" alone.
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
        const std::string parent = std::filesystem::path(trimmed).parent_path().string();
        // Never the file system itself: a dead network mount must not hold the frame.
        const bool folder = panels::left::fs_is_dir(app, app.kit(), path);
        std::string params;
        // The 12 spare bytes cover the 8 of the opening text, two quotes and the closing brace.
        // Escaped characters may still make the string grow.
        params.reserve(path.size() + 12);
        params += R"({"path":)";
        zorva::json::append_quoted(params, path);
        params += '}';
        add_text_item(out, "app.openLibrary", std::move(params), name + " — " + parent, can_switch && folder,
                      current && *current == path_components(std::filesystem::path(path)));
    }
    // The same command id serves as the disabled placeholder and as the working clear item.
    if (out.empty()) {
        out.push_back(item("app.clearRecentLibraries", nullptr, "No Recent Libraries", std::nullopt, false, std::nullopt));
    } else {
        out.push_back(MenuNode::separator());
        out.push_back(item("app.clearRecentLibraries", nullptr, "Clear Recent Libraries", std::nullopt, true, std::nullopt));
    }
    return out;
}

// The presets come first, then the custom export dialog and the submenu for deleting presets.
// Without a target photo the export items are disabled, but deleting presets stays possible.
Nodes export_with_preset(const ViewScope& scope) {
    const bool targets = has_targets(scope);
    Nodes out;
    // Starting with true puts a separator wherever a user preset follows a built-in one: built-in,
    // built-in, user, user gives one, before the third. A list that opens with a user preset gets
    // a leading separator, which tidy() drops.
    bool previous_builtin = true;
    for (const auto& listed : engine::ExportPresets{scope.session}.all()) {
        if (!listed.builtin && previous_builtin) out.push_back(MenuNode::separator());
        previous_builtin = listed.builtin;
        std::string params;
        params.reserve(listed.preset.name.size() + 32);
        params += R"({"background":true,"preset":)";
        zorva::json::append_quoted(params, listed.preset.name);
        params += '}';
        add_text_item(out, "app.export", std::move(params), listed.preset.name, targets);
    }
    out.push_back(MenuNode::separator());
    out.push_back(item("dialog.export", nullptr, "Custom…", std::nullopt, targets, std::nullopt));
    // Just the names from the preferences are offered for deletion, not the built-in presets of
    // the list above. With none, the submenu has no children and tidy() removes it.
    std::vector<std::string> names;
    for (const auto& preset : scope.session.library.prefs.export_presets) names.push_back(preset.name);
    out.push_back(delete_submenu("Delete Preset", "export", names));
    return out;
}

Nodes previews(const ViewScope& scope) {
    auto& session = scope.session;
    // A selection of one photo still counts as "Visible"; "Selected" starts at two.
    const std::string_view which = tr(session.library.view.selection.size() < 2 ? "Visible" : "Selected");
    // While a build runs, the items that build or discard standard, full or smart previews are
    // disabled and the stop item is enabled. A null preview_build means that nothing runs.
    const bool running = session.preview_build && session.preview_build->running();
    // The smart preview items also need persistent storage.
    const bool smart_folder = session.library.storage && session.library.storage->persistent;
    const std::uint32_t limit = scope.state.settings.preview_limit;
    // The pattern is translated before the word goes in, since the translation is looked up by the
    // text that still has its "{}".
    const auto scoped = [&](std::string_view pattern) { return filled(tr(pattern), which); };
    return {
        lasting_item("library.buildPreviews",
                     R"({"edge":)" + std::to_string(region::region_cap(limit)) + R"(,"size":"standard"})",
                     scoped("Build Standard-Sized Previews ({})"), std::nullopt, !running, std::nullopt),
        lasting_item("library.buildPreviews", R"({"size":"full"})", scoped("Build 1:1 Previews ({})"), std::nullopt,
                     !running, std::nullopt),
        lasting_item("library.cancelPreviews", std::nullopt, NodeText::borrowed("Stop Building Previews"), std::nullopt,
                     running, std::nullopt),
        MenuNode::separator(),
        lasting_item("library.smartPreviews", R"({"background":true})", scoped("Build Smart Previews ({})"),
                     std::nullopt, !running && smart_folder, std::nullopt),
        lasting_item("library.smartPreviews", R"({"background":true,"discard":true})",
                     scoped("Discard Smart Previews ({})"), std::nullopt, !running && smart_folder, std::nullopt),
        MenuNode::separator(),
        lasting_item("library.clearPreviews", std::nullopt, NodeText::borrowed("Discard Preview Cache"), std::nullopt,
                     true, std::nullopt),
    };
}

// Each name is both the text to translate and, in lower case, the value sent: "Red" gives
// {"label":"red"}.
constexpr std::string_view COLOUR_NAMES[] = {"Red", "Yellow", "Green", "Blue", "Purple"};

// All items run one command and differ in params alone. Nothing here depends on the selection or
// the library, so every item is enabled.
Nodes select_by() {
    const auto pick = [](std::string params, NodeText label) {
        return lasting_item("library.selectBy", std::move(params), std::move(label), std::nullopt, true, std::nullopt);
    };
    Nodes out{pick(string_param("flag", "pick"), NodeText::borrowed("Picks")),
              pick(string_param("flag", "reject"), NodeText::borrowed("Rejects")),
              pick(string_param("flag", "none"), NodeText::borrowed("Unflagged")), MenuNode::separator()};
    // Grows by one star per turn, so at n = 3 the item reads "★★★ and higher" in English and
    // carries {"rating":3}.
    std::string stars;
    for (int n = 1; n <= 5; ++n) {
        stars += "★";
        out.push_back(pick(json_param("rating", std::to_string(n)), filled(tr("{} and higher"), stars)));
    }
    // Rating 0 needs the explicit "eq" operator, which the star items above do without.
    out.push_back(pick(R"({"rating":0,"ratingOp":"eq"})", NodeText::borrowed("Unrated")));
    out.push_back(MenuNode::separator());
    for (std::string_view colour : COLOUR_NAMES)
        out.push_back(pick(string_param("label", base::ascii_lower(colour)), filled(tr("{} Label"), tr(colour))));
    return out;
}

}  // namespace

// Replaces the first "{}" and nothing else: "Undo {}" with "Crop" gives "Undo Crop". A pattern
// without "{}" comes back unchanged, and a "{}" inside the value is not filled again.
std::string filled(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// An active photo is enough, even when the selection is empty.
bool has_targets(const ViewScope& scope) {
    return scope.session.active() || !scope.session.library.view.selection.empty();
}

// The answers are thrown away; the asking is what counts. The paths must be the very strings
// open_recent_library() passes to fs_is_dir(), so that both put the same question.
void ask_what_items_wait_on(const panels::SidebarScope& scope, kit::Context& ctx) {
    for (const std::string& path : scope.state.settings.recent_libraries) (void)panels::left::fs_is_dir(scope, ctx, path);
}

namespace {

// {"key":value}, the value quoted when it is a string.
std::string one_param(std::string_view key, std::string_view value, bool quote) {
    std::string out;
    out.reserve(key.size() + value.size() + 8);
    out += '{';
    zorva::json::append_quoted(out, key);
    out += ':';
    // An unquoted value is pasted in as it stands, so it must already be valid JSON. The key is
    // quoted and escaped either way.
    if (quote) {
        zorva::json::append_quoted(out, value);
    } else {
        out += value;
    }
    out += '}';
    return out;
}

}  // namespace

// For numbers and other ready JSON: "rating" and "3" give {"rating":3}, where string_param() would
// give {"rating":"3"}.
std::string json_param(std::string_view key, std::string_view json_value) { return one_param(key, json_value, false); }

std::string string_param(std::string_view key, std::string_view value) { return one_param(key, value, true); }

// Fills the new node directly inside the list instead of building one and moving it in. No
// shortcut is set.
void add_text_item(Nodes& out, std::string_view lasting_id, std::string params, NodeText label, bool enabled,
                   std::optional<bool> checked) {
    MenuNode& n = out.emplace_back();
    n.kind = MenuNode::Kind::item;
    n.id = NodeText::borrowed(lasting_id);
    n.params = std::move(params);
    n.label = std::move(label);
    n.enabled = enabled;
    n.checked = checked;
}

// Each item opens the delete dialog with the kind and the bare name in its params; the "…" belongs
// to the label alone. An empty list of names gives a submenu without children.
MenuNode delete_submenu(NodeText title, std::string_view kind, std::span<const std::string> names) {
    Nodes items;
    items.reserve(names.size());
    for (const std::string& name : names) {
        std::string params;
        params.reserve(kind.size() + name.size() + 24);
        params += R"({"kind":)";
        zorva::json::append_quoted(params, kind);
        params += R"(,"name":)";
        zorva::json::append_quoted(params, name);
        params += '}';
        add_text_item(items, "dialog.deletePreset", std::move(params), name + "…", true);
    }
    return MenuNode::submenu(std::move(title), std::move(items));
}

// Titles are compared in English, as the layout and the menu paths write them, not as translated.
// No value means that the title belongs to another group, while an empty list would mean a known
// submenu with nothing in it.
std::optional<Nodes> file_edit_submenu(ZorvaApp& app, std::string_view title) {
    if (title == "Import from Device") return import_from_device(app);
    if (title == "Open Recent Library") return open_recent_library(app);
    if (title == "Export with Preset") return export_with_preset(app);
    if (title == "Previews") return previews(app);
    if (title == "Select by") return select_by();
    return std::nullopt;
}

}  // namespace parts

// The first group that knows the title answers. If the last one does not know it either, the
// caller gets no value and shows the static entries alone.
std::optional<std::vector<MenuNode>> expanded(ZorvaApp& app, std::string_view title) {
    if (auto nodes = parts::file_edit_submenu(app, title)) return nodes;
    if (auto nodes = parts::view_submenu(app, title)) return nodes;
    return parts::photo_submenu(app, title);
}

}  // namespace zorva::ui::menubar
