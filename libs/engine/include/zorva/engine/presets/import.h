#pragma once
// What the import of foreign presets and looks shares with other importers: the preset group
// a folder's name gives, and a photo's XMP packet.

#include <optional>
#include <string>
#include <string_view>

namespace zorva::engine::preset_import {

// The group a folder path or name gives: the last component, split at slashes and
// backslashes, that is not empty, not a ".lmp" bundle and not made only of numbers and
// generic words ("presets", "user", "version 2", ...); none when every one is.
std::optional<std::string> group_from_dir(std::string_view path);

// The first "<x:xmpmeta" … "</x:xmpmeta>" of a file's bytes, as UTF-8 with bad bytes
// replaced; none without both.
std::optional<std::string> embedded_xmp(std::string_view bytes);

}  // namespace zorva::engine::preset_import
