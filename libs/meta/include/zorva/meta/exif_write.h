#pragma once
// A metadata record as an EXIF block for exported files: a little-endian classic TIFF
// stream (no "Exif" identifier) with IFD0, the EXIF IFD and, with a position, the GPS IFD.
// Only a fixed set of fields is written, each only when present and usable.

#include <cstdint>
#include <expected>
#include <vector>

#include "zorva/meta/metadata.h"
#include "zorva/tiff/error.h"

namespace zorva::meta::exif {

// The written stream. A writer error is the caller's error: it never becomes an empty
// block reported as success.
std::expected<std::vector<std::uint8_t>, tiff::TiffError> write_exif(const Metadata& md);

}  // namespace zorva::meta::exif
