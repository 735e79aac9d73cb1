// The item's clean aperture, rotation and mirror applied to an interleaved RGB(A) buffer, in
// the order the item lists them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/heif/error.h"
#include "zorva/heif/properties.h"

namespace zorva::heif::orient {

struct Rect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The aperture's rectangle. A left edge midway between two columns takes the smaller column,
// a top edge midway between two rows the larger row. Malformed CLAP_TEXT when it does not fit.
std::expected<Rect, Error> crop_rect(std::uint64_t width, std::uint64_t height, const CleanAperture& clap);

// Whether a clean aperture starts on an odd column or row (then chroma is interpolated).
std::expected<bool, Error> odd_crop(std::uint64_t width, std::uint64_t height, std::span<const ItemTransform> transforms);

struct Buffer {
    std::vector<std::uint16_t> samples;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned channels = 3;
};

std::expected<Buffer, Error> apply(Buffer buf, std::span<const ItemTransform> transforms);

}  // namespace zorva::heif::orient
