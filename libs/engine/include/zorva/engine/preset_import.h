#pragma once
// What the import of foreign presets and looks shares with other importers: the members of
// a zip archive, and the preset group a folder's name gives.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::engine::preset_import {

// All members of one archive together unpack to at most this.
inline constexpr std::uint64_t ZIP_TOTAL_CAP = std::uint64_t{256} << 20;

struct ZipMember {
    std::string name;  // as stored: a relative path inside the archive
    std::string bytes;
};

// The archive's members in central-directory order, stored ones copied and deflated ones
// inflated; "not a zip file", "bad zip central directory", "{}: bad local header", "{}:
// unsupported compression method {}" or "{}: unpacks to more than {} MB, too much for a
// preset".
std::expected<std::vector<ZipMember>, std::string> read_zip(std::string_view archive);

// The group a folder path or name gives: the last component, split at slashes and
// backslashes, that is not empty, not a ".lmp" bundle and not made only of numbers and
// generic words ("presets", "user", "version 2", ...); none when every one is.
std::optional<std::string> group_from_dir(std::string_view path);

}  // namespace zorva::engine::preset_import
