// "profile.import", "profile.deleteImported" and the registering of a library's profiles.

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/presets/import.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/fsx/read.h"
#include "zorva/pipeline/lut.h"

namespace zorva::engine::cmd::lut_profiles {
namespace {

namespace fs = std::filesystem;
namespace lut = pipeline::lut;

constexpr std::string_view IMPORT = "profile.import";
constexpr std::string_view DELETE = "profile.deleteImported";
constexpr std::string_view PROFILES_FOLDER = "Profiles";
constexpr std::string_view DEFAULT_GROUP = "Imported";
constexpr std::string_view LOG_TARGET = "zorva_engine::develop";

// The library's "Profiles" folder when the library has a folder on disk.
std::optional<fs::path> profiles_folder(const Session& session) {
    if (!session.library.storage || !session.library.storage->persistent) return std::nullopt;
    return session.library.storage->folder / PROFILES_FOLDER;
}

bool taken(const Session& session, std::string_view id) {
    return std::any_of(session.library.prefs.lut_profiles.begin(), session.library.prefs.lut_profiles.end(),
                       [&](const LutProfile& p) { return p.id == id; });
}

std::string new_id(const Session& session, std::string_view group, std::string_view name) {
    const auto slug = zorva::develop::presets::slug(fmt::format("{}-{}", group, name));
    auto id = fmt::format("{}{}", lut::PROFILE_PREFIX, slug);
    for (int n = 2; taken(session, id); ++n) id = fmt::format("{}{}-{}", lut::PROFILE_PREFIX, slug, n);
    return id;
}

// Writes the copy: atomically in the library's folder; else in this process's private
// temporary folder, never through a link someone else placed. The copy's path, or the
// command's error.
std::expected<fs::path, EngineError> write_copy(const std::optional<fs::path>& folder, std::string_view id,
                                                std::string_view text) {
    const auto file = fmt::format("{}.cube", id.substr(lut::PROFILE_PREFIX.size()));
    if (folder) {
        const auto path = *folder / file;
        if (auto written = fsx::replace(path, text); !written)
            return std::unexpected(bad(IMPORT, base::ErrorCause{written.error().kind(),
                                                                fmt::format("{}: {}", path.string(), written.error().message())}));
        return path;
    }
    // A disk that refuses the copy is no fault of the parameters: the failure keeps its kind.
    auto temp = fsx::private_temp_dir();
    if (!temp) return std::unexpected(bad(IMPORT, base::ErrorCause::of(temp.error())));
    const auto path = *temp / file;
    if (auto written = fsx::write_fresh(path, text); !written)
        return std::unexpected(bad(IMPORT, base::ErrorCause::of(written.error())));
    return path;
}

// The file lies directly in the library's "Profiles" folder, reached without "..", and is a
// plain file: only then may a deletion touch it. prefs.json travels with the library, so its
// paths are not trusted further.
bool own_copy(const fs::path& profiles, const std::string& file) {
    const fs::path path(file);
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    const auto normal = path.lexically_normal();
    if (normal.parent_path() != profiles.lexically_normal()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(normal, ec));
}

Outcome delete_imported(Session& session, const nlohmann::json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(DELETE, "missing id"));
    auto& list = session.library.prefs.lut_profiles;
    const auto it = std::find_if(list.begin(), list.end(), [&](const LutProfile& p) { return p.id == *id; });
    if (it == list.end()) return std::unexpected(bad(DELETE, fmt::format("no imported profile `{}`", *id)));
    const auto at = it - list.begin();
    const LutProfile removed = std::move(*it);
    list.erase(it);
    // prefs.json goes first: while it still names the file, the file stays. A save that
    // fails leaves the profile listed and usable, as the disk still has it.
    if (auto saved = LibraryFiles{session}.save_prefs(); !saved) {
        list.insert(list.begin() + at, removed);
        return std::unexpected(std::move(saved.error()));
    }
    session.library.luts = std::make_shared<const lut::LutSet>(session.library.luts->without(removed.id));
    if (const auto folder = profiles_folder(session); folder && own_copy(*folder, removed.file)) {
        std::error_code ignored;
        fs::remove(fs::path(removed.file).lexically_normal(), ignored);
    }
    profile_refs::refresh(session);
    return nlohmann::json{{"deleted", removed.id}};
}

}  // namespace

Outcome import(Session& session, const nlohmann::json& params) {
    std::vector<std::string> paths;
    if (const auto* given = param(params, "paths"); given && given->is_array()) {
        for (const auto& path : *given) {
            if (path.is_string()) paths.push_back(path.get<std::string>());
        }
    }
    if (paths.empty()) return std::unexpected(bad(IMPORT, "no paths"));
    const auto folder = profiles_folder(session);
    if (folder) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec) return std::unexpected(bad(IMPORT, fmt::format("{}: {}", folder->string(), ec.message())));
    }

    auto gathered = cube_files(paths);
    auto failed = nlohmann::json::array();
    for (auto& [stem, message] : gathered.failed) failed.push_back({stem, message});
    auto imported = nlohmann::json::array();
    auto luts = *session.library.luts;
    std::optional<EngineError> stopped;
    for (auto& item : gathered.items) {
        auto table = lut::Lut3d::parse_cube(item.text);
        if (!table) {
            failed.push_back({item.stem, table.error()});
            continue;
        }
        const bool titled = table->title && !base::trim_white(*table->title).empty();
        const std::string name = titled ? *table->title : item.stem;
        const std::string group =
            preset_import::group_from_dir(item.group_source.value_or("")).value_or(std::string(DEFAULT_GROUP));
        auto id = new_id(session, group, name);
        auto copy = write_copy(folder, id, item.text);
        if (!copy) {
            stopped = std::move(copy.error());
            break;
        }
        luts = luts.with(id, std::move(*table));
        imported.push_back({{"id", id}, {"name", name}, {"group", group}});
        session.library.prefs.lut_profiles.push_back({std::move(id), name, group, copy->string()});
    }
    session.library.luts = std::make_shared<const lut::LutSet>(std::move(luts));
    // What was copied and listed before a copy failed is saved too: its files are there.
    auto saved = LibraryFiles{session}.save_prefs();
    if (stopped) {
        if (!saved) base::log::error(LOG_TARGET, fmt::format("{}: {}", IMPORT, saved.error().message()));
        return std::unexpected(std::move(*stopped));
    }
    if (!saved) return std::unexpected(std::move(saved.error()));
    profile_refs::refresh(session);
    auto skipped = nlohmann::json::array();
    for (auto& [member, reason] : gathered.skipped) skipped.push_back({member, reason});
    return nlohmann::json{{"imported", std::move(imported)}, {"failed", std::move(failed)},
                          {"skippedMembers", std::move(skipped)}};
}

void register_all(Session& session) {
    lut::LutSet luts;
    for (const auto& profile : session.library.prefs.lut_profiles) {
        const auto text = fsx::read_regular(profile.file, CUBE_CAP);
        if (!text) continue;
        auto table = lut::Lut3d::parse_cube(*text);
        if (table) luts = luts.with(profile.id, std::move(*table));
    }
    session.library.luts = std::make_shared<const lut::LutSet>(std::move(luts));
}

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "profile.import", "Import Profiles", {},
         "{paths: [.cube file, folder or .zip]} \u2014 3D LUTs become creative profiles (Amount 0\u2013200 %; "
         "rendered on the CPU) in the profile browser's groups (folder / zip name, else Imported) \u2192 "
         "{imported: [{id, name, group}], failed}",
         always, import, true, false, "paths"},
        {std::nullopt, "profile.deleteImported", "Delete Imported Profile", {},
         "{id: lut:\u2026}",
         always, delete_imported, true, false, "id"},
    };
}

}  // namespace zorva::engine::cmd::lut_profiles
