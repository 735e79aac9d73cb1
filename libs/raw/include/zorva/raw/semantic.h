// Semantic masks of a DNG: single-channel mattes naming what they segment (sky, skin, ...),
// read into 16-bit samples, sampled anywhere in the full frame and resampled onto a crop of
// the developed image as an 8-bit mask. Nothing here fails: what cannot be read is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/raw/raw_image.h"

namespace zorva::raw::semantic {

// Stored masks and developed outputs above this many pixels are refused before allocating.
inline constexpr std::uint64_t MAX_MASK_PIXELS = 33'554'432;
// Candidate IFDs examined per file, whether they read or not.
inline constexpr std::size_t MAX_CANDIDATES = 16;

// Where a mask lies inside a larger frame, in mask pixels.
struct SubArea {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;
    friend bool operator==(const SubArea&, const SubArea&) = default;
};

struct SemanticMask {
    std::string semantic_name;  // never empty
    std::optional<std::string> instance_id;
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint16_t> samples;  // width x height, row-major, 65535 = 1.0
    std::optional<SubArea> sub_area;

    // Bilinear value (0 to 1) at a full-frame position in mask pixels (pixel centres at
    // +0.5); 0 outside the mask, whose right and bottom edges still count as inside.
    float value_at(double x, double y) const noexcept;

    // The mask over `crop` of a developed frame of frame_width x frame_height pixels, at about
    // the mask's own density; none for an empty crop or mask, or an output above the limit.
    std::optional<raster::Matte8> developed(std::size_t frame_width, std::size_t frame_height,
                                            const Rect& crop) const;

    friend bool operator==(const SemanticMask&, const SemanticMask&) = default;
};

// Every usable mask of a DNG file, in IFD order; empty when the bytes are not TIFF.
std::vector<SemanticMask> semantic_masks(std::span<const std::uint8_t> bytes);

}  // namespace zorva::raw::semantic
