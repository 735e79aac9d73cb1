#pragma once
// The lens range (LensSpecification): the standard tags, else the lens data of a Nikon maker note.

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "zorva/tiff/tiff.h"

namespace zorva::meta::exif {

// A usable lens or focal figure: finite and above zero.
inline bool positive(double v) { return std::isfinite(v) && v > 0; }

std::optional<std::array<double, 4>> lens_specification(const tiff::Ifd* exif, const tiff::Ifd* ifd0,
                                                        const std::optional<std::string>& make,
                                                        tiff::ByteOrder order);

}  // namespace zorva::meta::exif
