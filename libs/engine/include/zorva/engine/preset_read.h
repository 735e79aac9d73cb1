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

#include "zorva/develop/presets.h"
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
// source names none. At least one preset, or a text for the user.
std::expected<std::vector<Imported>, std::string> read_presets(std::string_view path, std::string_view bytes,
                                                               std::optional<std::string_view> default_group);

}  // namespace zorva::engine::preset_import
