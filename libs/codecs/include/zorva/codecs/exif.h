// The two EXIF facts decoding needs (orientation, and whether the file declares Adobe RGB
// through the interoperability index), read over a borrowed TIFF stream through the TIFF
// library's IFD view. Nothing here fails: unreadable input gives empty answers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/base/orientation.h"
#include "zorva/tiff/walk.h"

namespace zorva::codecs::exif {

// The entries of an EXIF IFD read here (a TIFF stream's IFD0, EXIF and interoperability
// IFDs): at most this many.
inline constexpr std::uint64_t MAX_ENTRIES = 4096;

// The stream's classic TIFF header ("II" or "MM", 42); none otherwise (BigTIFF too).
std::optional<tiff::StreamHeader> open(std::span<const std::uint8_t> bytes);

struct ExifSummary {
    std::optional<base::Orientation> orientation;  // when present and one of the eight
    bool adobe_rgb = false;
    friend bool operator==(const ExifSummary&, const ExifSummary&) = default;
};

// Orientation from IFD0; Adobe RGB when the EXIF IFD's ColorSpace is 65535 and the
// interoperability index begins "R03". Input that is not a TIFF stream gives the empty summary.
ExifSummary summarize(std::span<const std::uint8_t> tiff_stream);

}  // namespace zorva::codecs::exif
