// The watched folder: its settings, and the scan that imports the files that stayed as they
// were since the previous look.

#include <filesystem>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/library/library.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/import/auto_import.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

// Keeps the watched folder's settings in the library preferences and, on a scan, compares a
// listing of the folder with the records the previous scan left. Files found ready go to the
// `library.import` command or, when `start` is false, back to the caller as parameters for it. The
// records live in the library state between calls, so a new file needs at least two scans. It is
// marked as handed out before the import runs.
constexpr std::string_view AUTO_IMPORT = "library.autoImport";

// A detached copy of the preferences: `auto_import` edits it freely and stores it only after the
// folder check, so a refused folder changes nothing.
struct AutoSettings {
    std::optional<std::string> folder;
    bool copy = false;
    std::optional<std::string> album;
};

AutoSettings settings_of(const Session& s) {
    const import::ImportDefaults& defaults = s.library.prefs.import_defaults;
    return {defaults.auto_folder, defaults.auto_copy, defaults.auto_album};
}

Json settings_json(const AutoSettings& a) {
    return Json{{"album", a.album ? Json(*a.album) : Json(nullptr)},
                {"copy", a.copy},
                {"folder", a.folder ? Json(*a.folder) : Json(nullptr)}};
}

void store_settings(Session& s, const AutoSettings& a) {
    import::ImportDefaults& defaults = s.library.prefs.import_defaults;
    defaults.auto_folder = a.folder;
    defaults.auto_copy = a.copy;
    defaults.auto_album = a.album;
    // The folder kept in the library state is derived from these defaults, so a settings change
    // has to pass through here for the two to agree.
    s.library.auto_import_folder = engine::library::watched_folder(defaults);
}

// `path` is a view into the caller's JSON or into the scan's own listing, and must not outlive
// either.
struct ListedFile {
    std::string_view path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};
using Listed = std::vector<ListedFile>;

// The listing the caller made: [path, size, modified] arrays (the time may be left out),
// other elements skipped. The paths stay in the parameters.
Listed given_listing(const Json& listing) {
    Listed out;
    out.reserve(listing.size());
    for (const Json& entry : listing) {
        // Path and size are required: ["/in/a.jpg", 120] is taken with time 0, while ["/in/a.jpg"]
        // is skipped.
        if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string()) continue;
        const auto size = whole_number(entry[1]);
        if (!size) continue;
        std::int64_t modified = 0;
        if (entry.size() > 2 && entry[2].is_number_integer()) modified = entry[2].get<std::int64_t>();
        // `get_ref` yields the string inside the JSON; a `get<std::string>()` here would be a
        // temporary and leave the view dangling.
        out.push_back({entry[0].get_ref<const std::string&>(), *size, modified});
    }
    return out;
}

// The first plain album of that name, letter case aside, in id order.
std::optional<AlbumId> album_named(const Session& s, std::string_view name) {
    for (const auto& [id, album] : s.library.catalog.albums())
        if (!album.folder && !album.smart && base::ascii_iequals(album.name, name)) return id;
    return std::nullopt;
}

}  // namespace

// An absent key keeps its setting. A `folder` or `album` key that is present but blank, such as "
// ", clears it, whereas a `copy` that is not a boolean is ignored. Without any of the keys the
// call answers with the current settings.
Outcome auto_import(Session& s, const Json& params) {
    AutoSettings settings = settings_of(s);
    if (params.is_object() && params.contains("folder")) {
        const auto text = str_param(params, "folder");
        const auto trimmed = text ? base::trim_white(*text) : std::string_view();
        if (!trimmed.empty()) {
            std::error_code ec;
            // With the error code overload, a path that cannot be examined counts as no folder and
            // is refused instead of throwing.
            if (!std::filesystem::is_directory(std::filesystem::path(std::string(trimmed)), ec))
                return std::unexpected(bad(AUTO_IMPORT, fmt::format("`{}` is not a folder", trimmed)));
            settings.folder = std::string(trimmed);
        } else {
            settings.folder.reset();
        }
    }
    if (const Json* copy = param(params, "copy"); copy && copy->is_boolean()) settings.copy = copy->get<bool>();
    if (params.is_object() && params.contains("album")) {
        const auto text = str_param(params, "album");
        const auto trimmed = text ? base::trim_white(*text) : std::string_view();
        if (!trimmed.empty())
            settings.album = std::string(trimmed);
        else
            settings.album.reset();
    }
    // `save_prefs` is given only the session, so the new values must be in its preferences first.
    store_settings(s, settings);
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    return settings_json(settings);
}

Outcome auto_import_scan(Session& s, const Json& params) {
    const AutoSettings settings = settings_of(s);
    if (!settings.folder)
        return Json{{"folder", nullptr}, {"imported", Json::array()}};
    const std::string& folder = *settings.folder;

    // Declared outside the branch because `listing` holds views into its paths until the end of
    // the function.
    std::vector<engine::library::WatchedFile> own_listing;
    Listed listing;
    if (const Json* given = param(params, "listing"); given && given->is_array()) {
        listing = given_listing(*given);
    } else {
        auto listed = engine::library::list_auto_import_folder(std::filesystem::path(folder));
        if (!listed) return std::unexpected(bad("library.autoImportScan", std::move(listed.error())));
        own_listing = std::move(*listed);
        listing.reserve(own_listing.size());
        for (const auto& file : own_listing) listing.push_back({file.path, file.size, file.modified});
    }

    // Views into the catalog's own strings, used only by the loop below; the import, which may
    // change the catalog, runs after that.
    std::unordered_set<std::string_view> in_catalog;
    in_catalog.reserve(s.library.catalog.photos().size());
    for (const auto& [id, photo] : s.library.catalog.photos())
        if (const auto* file = photo->source.as_file()) in_catalog.insert(file->path);

    // A file is ready once two scans in a row saw it with the same size (not 0) and time and
    // it was not handed out as it is. The map holds the listed files outside the catalog.
    AutoImportScan& scan = s.library.auto_import_scan;
    // Each scan has its number. Files seen are stamped with it, and a record with an older number
    // belongs to a file that has left the listing.
    const std::uint64_t now = ++scan.scans;
    Json ready = Json::array();
    for (const auto& listed : listing) {
        if (in_catalog.contains(listed.path)) {
            // Once a file is in the catalog its record is dropped; should the photo leave the
            // catalog later, the file starts over as a new one.
            if (const auto known = scan.files.find(listed.path); known != scan.files.end()) scan.files.erase(known);
            continue;
        }
        auto at = scan.files.find(listed.path);
        const bool fresh = at == scan.files.end();
        if (fresh) at = scan.files.emplace(std::string(listed.path), AutoImportFile{}).first;
        AutoImportFile& file = at->second;
        // Example: a file first seen with 120 bytes is recorded, and the next scan, finding size
        // and time unchanged, hands it out. A third scan passes over it as handed. If it then
        // grows to 150 bytes, that scan records it anew and the following one may hand it out
        // again.
        const bool same = !fresh && file.size == listed.size && file.modified == listed.modified;
        // Replacing the whole record also clears `handed`, so a changed file becomes eligible
        // again.
        if (!same) file = AutoImportFile{listed.size, listed.modified};
        file.scan = now;
        if (!same || file.handed || listed.size == 0) continue;
        file.handed = true;  // whatever happens next; a failure the import reports undoes it
        ready.push_back(listed.path);
    }
    // Files the folder no longer lists are forgotten.
    std::erase_if(scan.files, [now](const auto& entry) { return entry.second.scan != now; });
    if (ready.empty()) return Json{{"folder", folder}, {"imported", Json::array()}};

    // "skip" is spelled out because `import_params` falls back to "restore" when `onDeleted` is
    // absent.
    Json import_params_json{{"paths", std::move(ready)}, {"mode", settings.copy ? "copy" : "add"}, {"onDeleted", "skip"}};
    // An existing album goes by id. Otherwise only the name is passed, and `import_batch_done`
    // creates the album once there are photos for it.
    if (settings.album) {
        if (const auto album = album_named(s, *settings.album))
            import_params_json["album"] = album->value;
        else
            import_params_json["albumName"] = *settings.album;
    }
    // The caller runs the import itself. The files are already marked as handed, so the next scan
    // does not offer them again unless they change or a reported failure undoes the mark.
    if (const Json* start = param(params, "start"); start && start->is_boolean() && !start->get<bool>())
        return Json{{"folder", folder}, {"import", std::move(import_params_json)}, {"imported", Json::array()}};

    // The import command moves the selection to its first photo; these copies put the user's own
    // back after a scan has imported.
    const auto selection = s.library.view.selection;
    const auto active = s.library.view.active;
    auto result = s.execute("library.import", std::move(import_params_json));
    if (!result) return std::unexpected(std::move(result.error()));
    s.library.view.selection = selection;
    s.library.view.active = active;
    // `imported` stays null unless the import's answer has that key.
    Json out{{"folder", folder}, {"imported", nullptr}};
    if (result->is_object()) {
        if (const auto imported = result->find("imported"); imported != result->end()) out["imported"] = *imported;
        if (const auto warnings = result->find("warnings"); warnings != result->end()) out["warnings"] = *warnings;
    }
    return out;
}

}  // namespace zorva::engine::cmd::library
