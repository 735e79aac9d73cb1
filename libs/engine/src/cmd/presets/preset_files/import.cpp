// "preset.import": develop presets read from files, folders and archives and added to the
// library; the local-adjustment presets met on the way go to the mask effects.

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/presets/preset_files.h"
#include "zorva/engine/presets/import.h"
#include "zorva/foreign/zip.h"
#include "zorva/engine/presets/read.h"
#include "zorva/engine/presets/files.h"
#include "zorva/engine/presets/profile_refs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/presets/develop_presets.h"

namespace zorva::engine::cmd::preset_files {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
namespace effects = mask_effect_files;

constexpr std::string_view IMPORT = "preset.import";

bool mask_effect_candidate(std::string_view file) {
    // Lower-cased first, so that "A.XMP" counts as well.
    const std::string lower = base::ascii_lower(file);
    return lower.ends_with(".lrtemplate") || lower.ends_with(".xmp") || lower.ends_with(".zip") ||
           lower.ends_with(".bneffect");
}

// The archive members either reader takes: presets, and the mask effects' own files.
bool read_in_import(std::string_view name) {
    return preset_import::archive_member_read(name) || base::ascii_lower(name).ends_with(".bneffect");
}

// The folder of `file` below the parent of the chosen folder: "Film Pack/Warm".
std::optional<std::string> folder_part(const fs::path& chosen, const fs::path& file) {
    // Without the trim, the parent of "/p/Film Pack/" would be "/p/Film Pack" itself and the
    // chosen folder's name would be lost. Trimmed, the root is "/p", and a file in "/p/Film
    // Pack/Warm" gives "Film Pack/Warm". A lone "/" is kept.
    std::string trimmed = chosen.native();
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const fs::path root = fs::path(trimmed).parent_path();
    const fs::path dir = file.parent_path();
    if (dir.empty()) return std::nullopt;
    // A chosen folder given as a bare relative name has no parent, so the file's folder is used as
    // it stands. The comparison works on the text of the paths alone and does not touch the disk.
    const fs::path rel = root.empty() ? dir : dir.lexically_relative(root);
    // A first part of ".." means the file lies outside the root, so it has no folder part.
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return base::to_valid_utf8(rel.native());
}

// Follows the keys down one object at a time. Gives null as soon as a step is missing or is not an
// object; otherwise a pointer into `settings`, valid only while that is unchanged.
const Json* at_path(const Json& settings, std::initializer_list<std::string_view> keys) {
    const Json* at = &settings;
    for (const auto key : keys) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// The profile the preset names, resolved against the library's LUT profiles; its notes say
// what could not be resolved instead of a bare "Look".
Json profile_of(Session& s, develop::presets::Preset& preset, std::vector<std::string>& notes) {
    Json& settings = *preset.settings;
    const auto applied = profile_refs::apply(settings, s.library.prefs.lut_profiles);
    // Without a result the answer is JSON null and the notes stay as they were, a bare "Look"
    // included.
    if (!applied) return nullptr;
    std::erase(notes, std::string("Look"));
    const Json* name = at_path(settings, {"profile", "look", "name"});
    const std::string look = name && name->is_string() ? name->get<std::string>() : std::string();
    using Kind = profile_refs::LookMatch::Kind;
    // Only these two kinds leave a note; for another kind, the "Look" note is removed and nothing
    // takes its place.
    if (applied->match.kind == Kind::ForeignOnly) notes.push_back("Profile \u201c" + look + "\u201d (Lightroom's own)");
    if (applied->match.kind == Kind::Missing) notes.push_back("Profile \u201c" + look + "\u201d (not imported yet)");
    const Json* id = at_path(settings, {"profile", "id"});
    return Json{{"id", id ? *id : Json(nullptr)}, {"name", name ? *name : Json(nullptr)}};
}

}  // namespace

Outcome import(Session& s, const Json& params) {
    std::vector<std::string> paths;
    if (const auto* list = param(params, "paths"); list && list->is_array())
        for (const auto& v : *list)
            if (v.is_string()) paths.push_back(v.get<std::string>());
    // Entries that are not strings were dropped above, so a list holding only such entries is
    // refused like an empty one.
    if (paths.empty()) return std::unexpected(bad(IMPORT, "no paths"));
    std::optional<std::string> forced;
    // A blank group counts as none. A given one is trimmed, replaces the group of each preset
    // read, and is passed on to the mask effects too.
    if (const auto g = str_param(params, "group"); g && !base::trim_white(*g).empty())
        forced = std::string(base::trim_white(*g));
    const Json* dry = param(params, "dryRun");
    // Only a real boolean true makes a dry run; with another value the presets are added.
    const bool dry_run = dry && dry->is_boolean() && dry->get<bool>();

    Json imported = Json::array(), failed = Json::array(), passed_over = Json::array();
    std::vector<effects::Found> found;
    std::vector<effects::Failure> effect_failures;
    std::size_t skipped = 0;
    // Every archive of the import unpacks from one budget, each once for both readers.
    foreign::ZipBudget budget;
    for (const std::string& given : paths) {
        std::error_code ec;
        const fs::path chosen(given);
        // With the error code, a path that cannot be looked at does not throw; it just counts as
        // no folder.
        const bool folder = fs::is_directory(chosen, ec);
        // The paths are expanded one by one, so each file found is known to come from `chosen`,
        // which `folder_part` needs to work out its group.
        for (const std::string& file : presets::expand_preset_paths(std::span(&given, 1))) {
            const auto part = folder ? folder_part(chosen, fs::path(file)) : std::nullopt;
            auto bytes = effects::read_capped(file);
            if (!bytes) {
                failed.push_back(Json::array({file, std::move(bytes.error().message)}));
                continue;
            }
            const bool zip = base::ascii_lower(file).ends_with(".zip");
            const auto effect_group = part ? effects::effect_group_from_dir(*part) : std::nullopt;
            const auto group = part ? preset_import::group_from_dir(*part) : std::nullopt;
            // Only a view of the text held by `group`, which therefore has to stay alive until the
            // readers below are done.
            const auto chosen_group = group ? std::optional<std::string_view>(*group) : std::nullopt;
            std::vector<foreign::ZipSkipped> members_skipped;
            bool effect_file = false, effects_added = false;
            std::expected<std::vector<preset_import::Imported>, base::ErrorCause> read;
            if (zip) {
                foreign::ZipRead how;
                how.budget = &budget;
                how.skipped = &members_skipped;
                how.wanted = read_in_import;
                auto members = foreign::read_zip(*bytes, how);
                if (members) {
                    // The counts before and after tell whether this archive gave the mask effects
                    // anything, a failure included. That decides below whether the preset reader's
                    // error is worth reporting.
                    const std::size_t before = found.size() + effect_failures.size();
                    effect_file = effects::found_in_members(file, *members, effect_group, found, effect_failures);
                    effects_added = found.size() + effect_failures.size() > before;
                    // Works on the members unpacked above, so the archive is not unpacked a second
                    // time for the presets.
                    read = preset_import::read_archive(file, *members, chosen_group, &budget, &members_skipped);
                } else {
                    read = std::unexpected(std::move(members.error()));
                }
            } else {
                // A file that the mask effects take is finished here and is not offered to the
                // preset reader, which could otherwise list it as failed.
                if (mask_effect_candidate(file) && effects::found_in(file, *bytes, effect_group, found, effect_failures))
                    continue;
                read = preset_import::read_presets(file, *bytes, chosen_group, &budget, &members_skipped);
            }
            // Done before the result is tested, so members passed over are listed even when the
            // file as a whole fails.
            for (auto& one : members_skipped)
                passed_over.push_back(Json::array({file + "/" + one.name, std::move(one.reason)}));
            if (!read) {
                // An archive of mask effects only is no failure of the presets.
                if (!(zip && effect_file && effects_added)) failed.push_back(Json::array({file, std::move(read.error().message)}));
                continue;
            }
            for (auto& [preset, notes] : *read) {
                // The group is set before the entry is built, so the report shows the forced one.
                if (forced) preset.group = *forced;
                // Has to come before `add_presets`: the preset is moved away there, and the
                // profile is resolved on its settings.
                Json profile = profile_of(s, preset, notes);
                Json entry{{"name", preset.name}, {"group", preset.group}, {"file", file}, {"profile", std::move(profile)}};
                if (dry_run) {
                    // A dry run leaves the library alone and reports the id the preset came with;
                    // a real run reports the id that adding it returned.
                    entry["id"] = preset.id;
                } else {
                    auto added = DevelopPresets{s}.add_presets({std::move(preset)});
                    // No id back means the preset was not added. It is counted in `skipped` and
                    // appears in neither `imported` nor `failed`.
                    if (added.empty()) {
                        ++skipped;
                        continue;
                    }
                    entry["id"] = std::move(added.front());
                }
                entry["unmapped"] = std::move(notes);
                imported.push_back(std::move(entry));
            }
        }
    }
    for (auto& [file, message] : effect_failures) failed.push_back(Json::array({std::move(file), std::move(message)}));
    // The mask effects of all paths go in together in one call, after the last file has been read.
    // It gets `dry_run` too, so it is called in both modes and its lists fill `effects` and
    // `effectDividers`.
    auto lists = effects::add_found(s, std::move(found), forced, dry_run);
    if (!lists) return std::unexpected(std::move(lists.error()));
    return Json{{"effectDividers", std::move(lists->second)},
                {"effects", std::move(lists->first)},
                {"failed", std::move(failed)},
                {"imported", std::move(imported)},
                {"skipped", skipped},
                {"skippedMembers", std::move(passed_over)}};
}

}  // namespace zorva::engine::cmd::preset_files
