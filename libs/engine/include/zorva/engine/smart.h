#pragma once
// Smart previews: a compact copy of a photo's source pixels kept in the library, so that the
// photo stays editable while its original is offline. Here: where a photo's file lies in the
// smart-preview folder, and reading one back. Free functions, no state, any thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/decoded_source.h"
#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::engine::smart {

// The hash of the photo's source text, 32 hex digits, then ".bnsp".
std::string file_name(const catalog::model::Photo& photo);
// folder / first two characters of the name / name.
std::filesystem::path sharded_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo);
// The file of the older layout, straight in the folder.
std::filesystem::path flat_file_path(const std::filesystem::path& folder, const catalog::model::Photo& photo);

// The picture (linear, the stored values times the scale) and the camera tone, if any.
std::expected<std::pair<raster::RgbImage, std::optional<pipeline::tone::CameraTone>>, std::string> decode(
    std::span<const std::uint8_t> bytes);
// A source without facts of its own, carrying the camera tone.
std::expected<DecodedSource, std::string> load(const std::filesystem::path& path);
// A complete file: magic, version, a header with positive integer "w" and "h", and a JPEG
// that starts and ends. Reads 4096 bytes from the start and 2 from the end.
bool is_valid(const std::filesystem::path& path);

}  // namespace zorva::engine::smart
