#pragma once
// Develop presets read from foreign files: Camera Raw XMP presets, Lightroom templates,
// photos carrying edits, zip archives of these, Luminar looks and the program's own preset
// files. Every foreign source is made into a preset by one builder, so that all get the
// same ids, groups and list of settings without effect.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/zip.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::engine::preset_import {

inline constexpr std::string_view DEFAULT_IMPORT_GROUP = "Imported Presets";

struct Imported {
    develop::presets::Preset preset;
    std::vector<std::string> unmapped;  // the source's settings that had no effect
};

// The preset the Camera Raw properties make, named `name`; none when no setting converts.
// Its group is crs:Group, else `default_group`, else "Imported Presets"; its id "user.xmp."
// and crs:UUID lower-cased, else the slug of group "-" name. `from_photo` leaves out what
// belongs to one photo: crop, geometry and a custom or as-shot white balance.
std::optional<Imported> build(const meta::xmp::PropertyMap& props, const meta::xmp::ValueMap* values,
                              std::string_view name, std::optional<std::string_view> default_group, bool from_photo);

// The presets of one file by its extension; `path` serves only for its extension, its stem
// and (inside archives) its folders. `default_group` names the group of presets whose
// source names none. At least one preset, or a failure for the user: unsupported when the
// file holds nothing to make a preset of, else the reader's kind. Archives unpack within
// `budget` when given; with `skipped`, an archive's members that cannot be read are listed
// there when others can (see read_zip).
std::expected<std::vector<Imported>, base::ErrorCause> read_presets(std::string_view path, std::string_view bytes,
                                                               std::optional<std::string_view> default_group,
                                                               foreign::ZipBudget* budget = nullptr,
                                                               std::vector<foreign::ZipSkipped>* skipped = nullptr);
// Whether read_archive reads a member of this name (by its extension).
bool archive_member_read(std::string_view name);
// The presets of a zip archive's members, already unpacked, as read_presets reads them.
std::expected<std::vector<Imported>, base::ErrorCause> read_archive(std::string_view path,
                                                               const std::vector<foreign::ZipMember>& members,
                                                               std::optional<std::string_view> default_group,
                                                               foreign::ZipBudget* budget = nullptr,
                                                               std::vector<foreign::ZipSkipped>* skipped = nullptr);

// What an archive's members gave: the records when there are any, with the members that did
// not read added to `skipped` (when given); else the members' reasons joined by "; ", of the
// first member's kind, else `nothing` (unsupported).
std::expected<std::vector<Imported>, base::ErrorCause> records_or_failure(std::vector<Imported> records,
                                                                     std::vector<foreign::ZipSkipped> unread,
                                                                     std::vector<foreign::ZipSkipped>* skipped,
                                                                     std::string_view nothing);

}  // namespace zorva::engine::preset_import
