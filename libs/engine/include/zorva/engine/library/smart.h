#pragma once
// Smart previews: a compact copy of a photo's source pixels kept in the library, so that the
// photo stays editable and exportable while its original is offline. The file ("BNSP", a
// version line, a one-line JSON header, then a baseline JPEG of the pixels divided by a
// scale), where a photo's file lies in the smart-preview folder (shard subfolders named by
// the first two hex digits; older files lie flat), the validity and staleness tests, the
// folder's look marker, its write test, and moving a folder's files elsewhere. Free
// functions, no state, any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::engine::smart {

// Files below either version are stale; the folder marker holds both.
inline constexpr std::uint64_t LOOK_VERSION = 9;
inline constexpr std::uint64_t ENCODING_VERSION = 2;
// Our writer stores at most 2560 pixels a side; a stored JPEG above this is not ours.
inline constexpr std::uint32_t MAX_STORED_SIDE = 8192;
inline constexpr std::string_view MARKER = "look-version";

// What happens to the smart previews of the old folder when the folder changes.
enum class Existing : std::uint8_t { Move, Leave, Discard };
// "move", "leave", "discard" exactly; anything else: none.
std::optional<Existing> parse_existing(std::string_view text);

// The hash of the photo's source text (its content hash, else "file:{path}:{size}", else
// "demo:{scene}"), 32 hex digits, then ".bnsp".
std::string file_name(const catalog::model::Photo& photo);
// folder / first two characters of the name / name.
std::filesystem::path sharded_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo);
// The file of the older layout, straight in the folder.
std::filesystem::path flat_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo);
// The sharded path when something is there, else the flat one when something is there,
// else the sharded path.
std::filesystem::path existing_file_path(const std::filesystem::path& folder, const std::filesystem::path& sharded);

// Every smart-preview file of the folder: the well-named files of the shard subfolders and
// any ".bnsp" file straight in the folder. An unreadable folder gives none.
std::vector<std::filesystem::path> files(const std::filesystem::path& folder);
// (number of files, their bytes), both saturating.
std::pair<std::uint64_t, std::uint64_t> stats(const std::filesystem::path& folder);

// The file's bytes: values divided by a scale that lets only the brightest 0.05 % clip,
// sRGB-coded into a quality-97 JPEG without any metadata segment. A picture over 65535 pixels
// a side is too large.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> encode(const raster::RgbImage& image,
                                                                 const std::optional<pipeline::tone::CameraTone>& tone);
// The picture (linear, the stored values times the scale) and the camera tone, if any; a
// damaged tone is dropped. Bytes that are no smart preview are malformed; the JPEG decoder's
// failures keep their kind.
std::expected<std::pair<raster::RgbImage, std::optional<pipeline::tone::CameraTone>>, base::ErrorCause> decode(
    std::span<const std::uint8_t> bytes);
// A source without facts of its own, carrying the camera tone. Regular files only; a file
// that does not decode is malformed.
std::expected<DecodedSource, base::ErrorCause> load(const std::filesystem::path& path);

// A complete file: magic, version, a header with positive integer "w" and "h", and a JPEG
// that starts and ends. Reads 4096 bytes from the start and 2 from the end.
bool is_valid(const std::filesystem::path& path);
// A valid file made by an older look or encoding version.
bool is_stale(const std::filesystem::path& path);

// The folder's marker names the current versions.
bool look_checked(const std::filesystem::path& folder);
// Writes the marker ("9 2" and a line feed) atomically; "{marker}: {text}" on failure, of the
// system's kind.
std::expected<void, base::ErrorCause> mark_look_checked(const std::filesystem::path& folder);

// The folder exists (made, one level, when its parent does) and takes a file. A folder whose
// parent is missing too (a drive not connected) is not found; the system's refusals keep
// their errno's kind.
std::expected<void, base::ErrorCause> check_writable(const std::filesystem::path& folder);

// The rename of migrate; tests put a failing one in to reach the copy-then-remove path.
using RenameStep = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code system_rename(const std::filesystem::path& from, const std::filesystem::path& to);

struct Migrated {
    std::uint64_t handled = 0;
    std::vector<std::string> errors;  // "{old file}: {text}", one per failed file
};
// Moves, discards or leaves the old folder's smart previews. Nothing happens for Leave or
// when both name the same folder.
Migrated migrate(const std::filesystem::path& from, const std::filesystem::path& to, Existing existing,
                 const RenameStep& rename = system_rename);

}  // namespace zorva::engine::smart
