// The preset import's reader of one file: dispatch by extension, archives member by member.

#include <filesystem>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/presets/import.h"
#include "zorva/foreign/zip.h"
#include "zorva/engine/presets/luminar.h"
#include "zorva/engine/presets/read.h"
#include "zorva/engine/presets/files.h"
#include "zorva/foreign/lua_flatten.h"
#include "zorva/meta/xmp.h"

namespace zorva::engine::preset_import {
namespace {

using Fail = std::unexpected<base::ErrorCause>;
using Records = std::expected<std::vector<Imported>, base::ErrorCause>;
using foreign::ZipBudget;
using foreign::ZipMember;
using foreign::ZipSkipped;

// The file holds nothing this program can make a preset of.
Fail nothing_usable(std::string_view text) { return Fail(base::ErrorCause{base::ErrorKind::Unsupported, std::string(text)}); }

// Text as read from a file: bad bytes replaced and any byte-order marks in front dropped.
std::string file_text(std::string_view bytes) {
    std::string text = base::to_valid_utf8(bytes);
    // The marks are counted first and erased in one go, so the text is shifted only once.
    std::size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with("\xEF\xBB\xBF")) marks += 3;
    text.erase(0, marks);
    return text;
}

// Turns the "nothing found" of `build` into an Unsupported failure that carries the caller's
// message.
Records single_record(std::optional<Imported> record, std::string_view nothing) {
    if (!record) return nothing_usable(nothing);
    std::vector<Imported> out;
    out.push_back(std::move(*record));
    return out;
}

Records xmp_preset(std::string_view bytes, const std::string& stem, std::optional<std::string_view> group) {
    const auto packet = meta::xmp::parse_xmp(file_text(bytes));
    if (!packet) return Fail(base::ErrorCause::of(packet.error()));
    std::string name = stem;
    // A name inside the file wins over the file name, unless it is missing or only white space.
    if (const auto it = packet->props.find("crs:Name"); it != packet->props.end() && !it->second.empty()) {
        const auto given = base::trim_white(it->second.front());
        if (!given.empty()) name = std::string(given);
    }
    // The `false` says this is no photo, so crop, geometry and a custom white balance stay in the
    // preset.
    return single_record(build(packet->props, &packet->values, name, group, false), "no develop settings in this XMP file");
}

Records template_preset(std::string_view bytes, const std::string& stem, std::optional<std::string_view> group) {
    auto flat = foreign::lrtemplate_props(file_text(bytes));
    if (!flat) return Fail(std::move(flat.error()));
    const std::string name = flat->title.value_or(stem);
    return single_record(build(flat->settings.props, &flat->settings.values, name, group, false),
               "no develop settings we can use in this template");
}

Records photo_edits(std::string_view bytes, const std::string& stem, std::optional<std::string_view> group) {
    // Only the packet cut out of the photo is parsed, not the image bytes around it. The preset is
    // always named after the file, and `build` is told to drop what belongs to this one picture.
    const auto xmp = embedded_xmp(bytes);
    if (!xmp) return nothing_usable("this photo carries no edits (no XMP)");
    const auto packet = meta::xmp::parse_xmp(*xmp);
    if (!packet) return Fail(base::ErrorCause::of(packet.error()));
    return single_record(build(packet->props, &packet->values, stem, group, true), "this photo carries no edits we can use");
}

Records own_file(std::string_view path, std::string_view bytes, std::optional<std::string_view> group) {
    auto presets = presets::parse_preset_file(std::filesystem::path{std::string(path)}, bytes);
    if (!presets) return Fail(std::move(presets.error()));
    std::vector<Imported> out;
    for (auto& preset : *presets) {
        // The given group replaces only the default one; a group the file chose for itself stays.
        if (group && preset.group == DEFAULT_IMPORT_GROUP) preset.group = std::string(*group);
        out.push_back({std::move(preset), {}});
    }
    return out;
}

bool read_in_archive(std::string_view extension) {
    // "zip" is not in the list, so a zip inside an archive is not opened and `read_presets` cannot
    // recurse through nested zips. Of the photo formats only "dng" is read here, although
    // `read_presets` takes JPEG and TIFF files given directly.
    for (const std::string_view known : {"xmp", "dng", "lmp", "bnpreset", "mplumpack", "lrtemplate"})
        if (extension == known) return true;
    return false;
}

std::string extension_of(const std::filesystem::path& path) {
    const auto ext = path.extension().native();
    // The test for empty is needed: `substr(1)` on an empty view throws. A lone "." passes it and
    // gives an empty extension.
    return ext.empty() ? std::string() : base::ascii_lower(std::string_view(ext).substr(1));
}

}  // namespace

bool archive_member_read(std::string_view name) {
    return read_in_archive(extension_of(std::filesystem::path{std::string(name)}));
}

// Decides whether a collection counts as read. One record is enough for success, and the unread
// members then go to `skipped`, or are dropped if that is null. With no records the result is a
// failure, and `skipped` gets nothing from here because the reasons are in the message.
Records records_or_failure(std::vector<Imported> records, std::vector<ZipSkipped> unread,
                           std::vector<ZipSkipped>* skipped, std::string_view nothing) {
    if (!records.empty()) {
        if (skipped) skipped->insert(skipped->end(), std::make_move_iterator(unread.begin()),
                                     std::make_move_iterator(unread.end()));
        return records;
    }
    if (unread.empty()) return nothing_usable(nothing);
    // Told as the first member's failure, with every member's reason.
    const base::ErrorKind kind = unread.front().kind;
    std::string notes;
    // Gives text such as "a.xmp: reason; b.lmp: reason".
    for (const auto& member : unread) {
        if (!notes.empty()) notes += "; ";
        notes += member.name + ": " + member.reason;
    }
    return Fail(base::ErrorCause{kind, std::move(notes)});
}

// Reads the members one by one through `read_presets` and gathers records and failures, so a bad
// member does not stop the rest. Each member's group comes from its own folder, else from the
// archive's name, else from the caller.
Records read_archive(std::string_view path, const std::vector<ZipMember>& members,
                     std::optional<std::string_view> group, ZipBudget* budget, std::vector<ZipSkipped>* skipped) {
    std::string stem = base::to_valid_utf8(std::filesystem::path{std::string(path)}.stem().native());
    if (stem.empty()) stem = "Preset";
    const auto archive_group = group_from_dir(stem);
    std::vector<Imported> records;
    std::vector<ZipSkipped> unread;
    for (const auto& member : members) {
        // Tested here as well as in the zip reader's filter, so this function does not depend on
        // its caller having filtered the members.
        if (!read_in_archive(extension_of(std::filesystem::path{member.name}))) continue;
        std::optional<std::string> member_group;
        if (const auto slash = member.name.rfind('/'); slash != std::string::npos)
            member_group = group_from_dir(std::string_view(member.name).substr(0, slash));
        if (!member_group) member_group = archive_group;
        // `chosen` is a view of `member_group`, which is declared inside the loop so that it
        // outlives the call below.
        const auto chosen = member_group ? std::optional<std::string_view>(*member_group) : group;
        // A collection inside the archive lists its own members that do not read as this one's.
        std::vector<ZipSkipped> inner;
        // The same budget goes down into nested collections, so they draw on one allowance instead
        // of starting a new one.
        auto read = read_presets(member.name, member.bytes, chosen, budget, &inner);
        // The member's name goes in front, as in "Pack.mplumpack/warm.lmp", to show where the
        // inner entry sits.
        for (auto& one : inner) unread.push_back({member.name + "/" + one.name, std::move(one.reason), one.kind});
        if (read) {
            for (auto& record : *read) records.push_back(std::move(record));
        } else {
            unread.push_back({member.name, std::move(read.error().message), read.error().kind});
        }
    }
    return records_or_failure(std::move(records), std::move(unread), skipped, "no presets in this archive");
}

// Picks the reader by the lowercased extension, so "WARM.XMP" and "warm.xmp" are treated alike. A
// zip comes back here once for each member it can use. The group is only a default, which the
// readers may override with one found in the file.
std::expected<std::vector<Imported>, base::ErrorCause> read_presets(std::string_view path, std::string_view bytes,
                                                               std::optional<std::string_view> default_group,
                                                               ZipBudget* budget, std::vector<ZipSkipped>* skipped) {
    const std::filesystem::path where{std::string(path)};
    std::string stem = base::to_valid_utf8(where.stem().native());
    if (stem.empty()) stem = "Preset";
    const std::string ext = extension_of(where);
    if (ext == "zip") {
        foreign::ZipRead how;
        how.budget = budget;
        how.skipped = skipped;
        // Uses the same rule as `read_archive`, so the zip reader is asked only for members that
        // would be read afterwards.
        how.wanted = archive_member_read;
        auto members = foreign::read_zip(bytes, how);
        if (!members) return Fail(std::move(members.error()));
        return read_archive(path, *members, default_group, budget, skipped);
    }
    if (ext == "lmp") {
        auto look = preset_luminar::read_lmp(path, bytes, default_group);
        if (!look) return Fail(std::move(look.error()));
        std::vector<Imported> out;
        out.push_back(std::move(*look));
        return out;
    }
    if (ext == "mplumpack") return preset_luminar::read_mplumpack(path, bytes, budget, skipped);
    if (ext == "xmp") return xmp_preset(bytes, stem, default_group);
    if (ext == "lrtemplate") return template_preset(bytes, stem, default_group);
    if (ext == "dng" || ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff")
        return photo_edits(bytes, stem, default_group);
    // Any other extension, or none, ends up here; `parse_preset_file` then looks at the content to
    // tell XMP from JSON.
    return own_file(path, bytes, default_group);
}

}  // namespace zorva::engine::preset_import
