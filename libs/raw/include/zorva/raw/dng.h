// The DNG reader: a DNG file, or a TIFF-based raw file with DNG-style tags, into a validated
// RawImage. The raw IFD is the largest full-resolution CFA or LinearRaw image of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/raw_image.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::dng {

// Metadata-only: every field but the samples, after checking the layout and the first chunk's
// header. `max_bytes` bounds the decoded samples (see tiffraw::read_image).
std::expected<RawImage, RawError> decode_as(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                            std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

// The raw image IFD: NewSubfileType 0 (or none), CFA or LinearRaw, the largest area; the later
// one among equals.
const tiff::Ifd* raw_ifd(const tiff::Tiff& tiff);

// A TIFF that is no DNG but can still be decoded by decode_as as CFA data.
bool is_plain_cfa_tiff(const tiff::Tiff& tiff, std::span<const std::uint8_t> bytes);

// The DNG colour tags; each from the raw IFD when it has it, else from IFD0.
ColorData color_data(const tiff::Ifd& ifd0, const tiff::Ifd& raw, tiff::ByteOrder order);

// Nine finite values with |determinant| above 1e-12, row-major.
std::optional<color::Mat3> mat3(const std::optional<std::vector<double>>& values);

// For an axis of `count` positions stored as `fields` interleaved fields: the image position of
// every stored position (count 6, fields 2: 0, 2, 4, 1, 3, 5).
std::vector<std::size_t> field_map(std::size_t count, std::size_t fields);

}  // namespace zorva::raw::dng
