#pragma once
// The program's own preset files (".bnpreset"): presets written as one tagged JSON document,
// read back together with the looser shapes and the Camera Raw XMP presets an import meets;
// and the candidate files of the paths an import is given.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/develop/presets.h"
#include "zorva/json/describe.h"

namespace zorva::engine::presets {

inline constexpr std::string_view PRESET_FILE_FORMAT = "brennil.preset";
inline constexpr std::uint32_t PRESET_FILE_VERSION = 1;
inline constexpr std::string_view PRESET_FILE_EXTENSION = "bnpreset";
// The group of a read preset whose own group is blank.
inline constexpr std::string_view IMPORTED_GROUP = "Imported Presets";

struct PresetFile {
    std::string format;
    std::uint32_t version = 0;  // any value is read; files written carry PRESET_FILE_VERSION
    std::vector<develop::presets::Preset> presets;

    friend bool operator==(const PresetFile&, const PresetFile&) = default;
};

constexpr auto json_record(std::type_identity<PresetFile>) {
    using json::field;
    return json::record("PresetFile", field("format", &PresetFile::format).required(),
                        field("version", &PresetFile::version).required(),
                        field("presets", &PresetFile::presets).required());
}

// The file text of `presets`, each written with "favorite" and "builtin" false: indented by
// two spaces, settings keys sorted, no line break at the end.
std::string to_bnpreset(std::span<const develop::presets::Preset> presets);

// The presets of one file in file order, from its whole content: a tagged document, a list
// of presets, one preset, or a Camera Raw XMP preset (by the extension "xmp", or content
// beginning with "<" in a file not named ".bnpreset"). `path` serves only for its name:
// blank names take its stem and blank groups IMPORTED_GROUP. The error's text is for the
// user: malformed for a file that is not a preset file, unsupported for a tagged document of
// another format; a file either gives all its presets or none.
std::expected<std::vector<develop::presets::Preset>, base::ErrorCause> parse_preset_file(
    const std::filesystem::path& path, std::string_view bytes);

// The files a preset import reads for `paths`: a folder becomes the preset files found below
// it (walk order, hidden entries left out), anything else stays as given.
std::vector<std::string> expand_preset_paths(std::span<const std::string> paths);

}  // namespace zorva::engine::presets
