// Luminar look files and look collections as develop presets.

#include <filesystem>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/presets/import.h"
#include "zorva/foreign/zip.h"
#include "zorva/engine/presets/luminar.h"

namespace zorva::engine::preset_luminar {

using foreign::Plist;
namespace {

using Fail = std::unexpected<base::ErrorCause>;

// The look holds nothing this program can make a preset of.
Fail nothing_usable(std::string text) { return Fail(base::ErrorCause{base::ErrorKind::Unsupported, std::move(text)}); }

// Null, a value of another kind and text that is only white space all come back as nullopt, so
// callers can go straight to their fallback.
std::optional<std::string> trimmed_string(const Plist* value) {
    if (!value || value->kind != Plist::Kind::String) return std::nullopt;
    const auto text = base::trim_white(value->text);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// The native path may hold bytes that are not valid UTF-8, and the result ends up in preset names
// and groups, so it is converted here. "a/Moody.lmp" gives "Moody".
std::string path_stem(const std::filesystem::path& path) { return base::to_valid_utf8(path.stem().native()); }

// A look without a name of its own is named after its file, or after the package folder
// ("Moody.lmp/Contents/...") it is kept in.
std::string look_name_from(std::string_view path_text) {
    const std::filesystem::path path{std::string(path_text)};
    const auto parent = path.parent_path();
    // For "Moody.lmp/Contents/data.lmp" the parent is "Moody.lmp/Contents" and its parent
    // "Moody.lmp", which gives "Moody" and not "data". A "Contents" folder outside a .lmp package
    // falls through to the file's own stem.
    if (base::ascii_iequals(parent.filename().native(), "Contents")) {
        const auto package = parent.parent_path();
        if (base::ascii_iequals(package.extension().native(), ".lmp")) return path_stem(package);
    }
    std::string stem = path_stem(path);
    // An empty path or one ending in a slash has no stem, and the preset still needs a name.
    return stem.empty() ? std::string("Look") : stem;
}

// Archive member names use '/' on every platform, so this splits on it by hand. A name without a
// slash is returned whole; one ending in a slash gives an empty string.
std::string last_component(std::string_view name) {
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Returns the group a collection names for itself. Nullopt covers a description that is absent,
// unreadable, not a dictionary or without a usable GroupName; read_mplumpack then tries the file
// name.
std::optional<std::string> collection_group(const std::vector<foreign::ZipMember>& members) {
    for (const auto& member : members) {
        if (!base::ascii_iequals(last_component(member.name), "PresetsInfo.plist")) continue;
        // Only the first description counts, whatever it holds.
        const auto info = foreign::parse_plist(member.bytes);
        // Returning here, not continuing, keeps a later PresetsInfo.plist from being used in place
        // of a broken first one.
        if (!info || !info->is_dict()) return std::nullopt;
        return trimmed_string(info->get("GroupName"));
    }
    return std::nullopt;
}

}  // namespace

// Turns one look into a preset: the plist's adjustment layers are gathered by Acc into crs-style
// properties, and these go through the same builder as other imported presets. The path is used
// only to name the look when the plist has no Name; no file is opened here.
std::expected<preset_import::Imported, base::ErrorCause> read_lmp(std::string_view path, std::string_view bytes,
                                                             std::optional<std::string_view> group) {
    auto top = foreign::parse_plist(bytes);
    if (!top) return Fail(std::move(top.error()));
    const Plist* layers = top->is_dict() ? top->get("AdjustmentLayers") : nullptr;
    if (!layers) return Fail(base::ErrorCause{base::ErrorKind::Malformed, "not a Luminar look (no adjustment layers)"});
    Acc acc;
    acc.layers(*layers, 1);
    auto props = acc.props();
    // The look's own id is put in after the adjustments, so it replaces any crs:UUID already among
    // them.
    if (auto uuid = trimmed_string(top->get("uuid"))) props["crs:UUID"] = {std::move(*uuid)};
    const std::string name = trimmed_string(top->get("Name")).value_or(look_name_from(path));

    const meta::xmp::ValueMap no_values;
    auto record = preset_import::build(props, &no_values, name, group, false);
    // Two cases get different messages: a look with no adjustments, and one whose adjustments were
    // all passed over. The second lists them, so that skipped texts "A" and "B" read as "(A, B)".
    if (!record) {
        if (acc.skipped.empty()) return nothing_usable("this look has no adjustments");
        std::string list;
        for (const auto& text : acc.skipped) list += (list.empty() ? "" : ", ") + text;
        return nothing_usable("none of this look's settings have a counterpart here (" + list + ")");
    }
    std::string& id = record->preset.id;
    // The id is rewritten to tell a Luminar look from an XMP preset. 9 is the length of
    // "user.xmp.", so the two must change together; an id without that text stays as it is.
    if (const auto at = id.find("user.xmp."); at != std::string::npos) id.replace(at, 9, "user.lmp.");
    // A look that converts in part still succeeds, and what was left behind is reported through
    // unmapped.
    record->unmapped.insert(record->unmapped.end(), acc.skipped.begin(), acc.skipped.end());
    return std::move(*record);
}

// Reads a zipped collection: unpack the wanted members, settle one group for the whole collection,
// then pass each .lmp member to read_lmp. The budget and the skipped list belong to the caller and
// are handed on to the zip reader.
std::expected<std::vector<preset_import::Imported>, base::ErrorCause> read_mplumpack(std::string_view path,
                                                                                std::string_view bytes,
                                                                                foreign::ZipBudget* budget,
                                                                                std::vector<foreign::ZipSkipped>* skipped) {
    foreign::ZipRead how;
    how.budget = budget;
    how.skipped = skipped;
    // The description has to be let through beside the looks, or collection_group would find
    // nothing to read.
    how.wanted = [](std::string_view name) {
        return base::ascii_iequals(std::filesystem::path(std::string(name)).extension().native(), ".lmp") ||
               base::ascii_iequals(last_component(name), "PresetsInfo.plist");
    };
    auto members = foreign::read_zip(bytes, how);
    if (!members) return Fail(std::move(members.error()));
    auto group = collection_group(*members);
    // The group comes from the description first, then from the archive's file name, then from a
    // fixed text, so *group below has a value.
    if (!group) {
        const std::string stem = path_stem(std::filesystem::path{std::string(path)});
        group = stem.empty() ? std::nullopt : preset_import::group_from_dir(stem);
    }
    if (!group) group = "Luminar Looks";

    std::vector<preset_import::Imported> records;
    // One look that fails does not end the import. Its name, message and error kind are kept here
    // while the loop goes on.
    std::vector<foreign::ZipSkipped> unread;
    for (const auto& member : *members) {
        if (!base::ascii_iequals(std::filesystem::path(member.name).extension().native(), ".lmp")) continue;
        // The member's path inside the archive is passed on, so that a look kept in a package
        // folder can take the folder's name.
        auto look = read_lmp(member.name, member.bytes, *group);
        if (look) records.push_back(std::move(*look));
        else unread.push_back({member.name, std::move(look.error().message), look.error().kind});
    }
    return preset_import::records_or_failure(std::move(records), std::move(unread), skipped,
                                             "no looks in this collection");
}

}  // namespace zorva::engine::preset_luminar
