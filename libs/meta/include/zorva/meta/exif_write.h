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

// What a file's own EXIF says of its picture, beside the photo's metadata: the tags readers
// require of an image file's EXIF (its pixel size, colour space, density and, for a JPEG,
// how its components are stored).
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool srgb = false;      // ColorSpace 1 (sRGB); otherwise 0xFFFF (uncalibrated)
    std::uint16_t ppi = 0;  // X and Y resolution in pixels per inch; none when 0
    bool ycbcr = false;     // a JPEG's Y, Cb, Cr components, chroma centred
};
std::expected<std::vector<std::uint8_t>, tiff::TiffError> write_exif(const Metadata& md, const Picture& picture);

}  // namespace zorva::meta::exif
