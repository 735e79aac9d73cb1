#pragma once
// Mask-effect files (".bneffect"): presets with their groups, stars and kept foreign settings
// in one JSON document, written by the export command and read by the import. The import also
// reads Camera Raw local-correction presets and Lightroom local-adjustment templates, alone,
// in folders or in zip archives; the develop-preset import routes the local presets it meets
// through the same operations.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/json/boxed.h"

namespace zorva::meta::xmp {
struct XmpData;
}
namespace zorva::foreign {
struct Lua;
struct ZipMember;
}

namespace zorva::engine::cmd::mask_effect_files {

// "mask.exportEffects": {path, names?, group?} -> {count, path}.
Outcome export_effects(Session& session, const nlohmann::json& params);

// The presets of a file's bytes, blank names dropped and each normalized; or why not: malformed
// (of the reader's kind), or not found when no preset is left.
std::expected<std::vector<mask_effects::MaskEffect>, base::ErrorCause> parse_file(std::string_view bytes);

// --- foreign local-adjustment presets

// A Camera Raw local field (name without "crs:") to its value; sorted by name.
using Fields = std::map<std::string, json::Boxed>;

// One foreign preset read: the preset and the labels of the settings it keeps but cannot apply
// (sorted, each once).
using LocalPreset = std::pair<mask_effects::MaskEffect, std::vector<std::string>>;

// Whether the text of an XMP file is a Camera Raw local-correction preset.
bool is_local_xmp(std::string_view text);
// The crs:Local… fields of a packet (as JSON strings): the simple ones, else for a preset of
// type "Local" those of its first correction; none when it has none.
std::optional<Fields> xmp_local_fields(const meta::xmp::XmpData& xmp);
// A Camera Raw local-correction preset; `fallback` names one that names itself nowhere. XMP of
// another kind is unsupported; a packet the reader refuses keeps its kind.
std::expected<LocalPreset, base::ErrorCause> parse_local_xmp(std::string_view text, std::string_view fallback);

// Whether the text is a Lightroom local-adjustment template (type "LocalizedAdjustmentPreset").
bool is_lr_local_template(std::string_view text);
// Another template is unsupported, one without adjustments or unreadable malformed.
std::expected<LocalPreset, base::ErrorCause> parse_lr_local_template(std::string_view text, std::string_view fallback);

// A Lua value as JSON: tables with keyed entries as objects of those entries, other tables as
// arrays; tables from depth 16 on and numbers that are not finite as null.
nlohmann::json lua_json(const foreign::Lua& value, int depth);

// The preset of the mapped adjustment values (an object of LocalAdjustments keys) and the kept
// settings; or "unreadable local preset: " and why.
std::expected<LocalPreset, base::ErrorCause> build(std::string_view name, const nlohmann::json& mapped, const Fields& kept);

// What the user is told a kept setting is: "LocalGrain" -> "Grain", "LocalRedCurve" -> "Curve".
std::string setting_label(std::string_view name);

// --- import

// Files larger than this are not read as presets.
inline constexpr std::uint64_t READ_CAP = std::uint64_t{64} << 20;

// A regular file's bytes (links followed), at most READ_CAP of them; or the system's error
// (of its kind), "not a regular file" (unsupported) or "too large for a preset file (N MB)".
std::expected<std::string, base::ErrorCause> read_capped(const std::filesystem::path& path);

// The group a folder path gives, folders named only for masks ("Local Adjustment Presets",
// "Brush Effects") left out; none when nothing names one.
std::optional<std::string> effect_group_from_dir(std::string_view dir);

// One preset found, on its way into the library.
struct Found {
    mask_effects::MaskEffect effect;
    std::vector<std::string> unmapped;
    std::string file;  // the file label: the path, or "archive/member"
    std::string dir;   // the folder label: the file's parent folder, or "archive/folder in it"
    std::optional<std::string> group;  // the folder group the preset falls back to
    bool keep = false;                 // keeps the group it came with
};

// A failure: (file label, message).
using Failure = std::pair<std::string, std::string>;

// Reads one file or archive of mask-effect material, appending its presets to `found` and its
// refusals to `failed`; false (nothing appended) when it is no such material.
bool found_in(std::string_view file, std::string_view bytes, std::optional<std::string> group,
              std::vector<Found>& found, std::vector<Failure>& failed);
// The same for the members of the zip archive `file`, already unpacked.
bool found_in_members(std::string_view file, const std::vector<foreign::ZipMember>& members,
                      std::optional<std::string> group, std::vector<Found>& found, std::vector<Failure>& failed);

// Gives the found presets their groups and, unless a dry run or nothing was found, stores them
// (old empty presets named like the dividers removed) and saves prefs.json. Returns the reply's
// "imported" and "dividers" lists.
std::expected<std::pair<nlohmann::json, nlohmann::json>, EngineError> add_found(Session& session,
                                                                                 std::vector<Found> found,
                                                                                 std::optional<std::string> group,
                                                                                 bool dry_run);

// "mask.importEffects": {path | paths, group?, dryRun?} -> {dividers, failed, imported}.
Outcome import_effects(Session& session, const nlohmann::json& params);

// The title a divider preset ("10 ----- DETAIL ----- 10") gives its group: "Detail"; none for a
// preset with settings or a name that is no divider.
std::optional<std::string> divider_title(const mask_effects::MaskEffect& effect);
// The number a name begins with (at most 18 digits): "007 Film" -> 7.
std::optional<std::uint64_t> leading_number(std::string_view name);

namespace effect_files {

// One file to read: the path, its text (as UTF-8, bad bytes replaced), its folder group and
// whether the caller named it.
struct Entry {
    std::filesystem::path file;
    std::string path;
    std::optional<std::string> group;
    bool named = false;
};

// The files of a folder worth reading (".zip", ".xmp", ".bneffect", ".lrtemplate"), the chosen
// folder and at most 8 levels below it, in path order; a folder already entered on the way
// down (a link back up) is not entered again.
void walk(const std::filesystem::path& dir, const std::filesystem::path& root, std::vector<Entry>& out);

}  // namespace effect_files

}  // namespace zorva::engine::cmd::mask_effect_files
