// The front door of raw decoding: what kind of raw file some bytes are (probe), and the
// validated RawImage they decode to (decode_with), dispatched to the format's decoder.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "zorva/raw/raw_image.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw {

// None when the bytes are no raw file this system knows. Never fails.
std::optional<RawFormat> probe(std::span<const std::uint8_t> bytes);

// A validated image; with metadata_only, without samples. `max_bytes` bounds the decoded
// samples of the formats read here (see tiffraw::read_image).
std::expected<RawImage, RawError> decode_with(std::span<const std::uint8_t> bytes, bool metadata_only,
                                              std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);
// A photo's decode: its samples within what the decode allowance leaves them
// (allowed_sample_bytes), refused before they are unpacked when they need more.
std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes);
std::expected<RawInfo, RawError> probe_info(std::span<const std::uint8_t> bytes);

// Any IFD that looks like raw sensor data.
bool has_raw_ifd(const tiff::Tiff& tiff);

// A TIFF whose first image is only a reduced copy of a larger raw image kept elsewhere.
struct ThumbnailShell {
    std::uint32_t width = 0, height = 0;          // the first image
    std::uint32_t raw_width = 0, raw_height = 0;  // the full raw image
    friend bool operator==(const ThumbnailShell&, const ThumbnailShell&) = default;
};
std::optional<ThumbnailShell> thumbnail_shell(const tiff::Tiff& tiff, std::uint64_t file_length);

bool has_pentax_maker_note(const tiff::Tiff& tiff, std::span<const std::uint8_t> bytes);
bool is_preview_container(const tiff::Ifd& ifd);
bool is_leaf_mosaic(const tiff::Ifd& ifd);

}  // namespace zorva::raw
