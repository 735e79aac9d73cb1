// The last step of every decode: the resolved linear pixels with what the file said besides,
// fitted to the caller's box, into a Decoded image.
#pragma once

#include <optional>

#include "zorva/codecs/convert.h"

namespace zorva::codecs::convert {

// What the decoder's samples were, for the record.
struct SampleKind {
    SampleLayout layout = SampleLayout::Rgb;
    std::uint8_t bit_depth = 8;
    bool float_samples = false;
};

namespace detail {

// May throw std::bad_alloc (fitting allocates); finish() turns that into an error. The fit is
// read against the options' cancel flag: cancelled, then.
std::expected<Decoded, Error> assemble(Format format, raster::Image<raster::Rgb> rgb, space::SourceSpace space,
                 std::optional<raster::Image<float>> alpha, SourceInfo info, SampleKind kind,
                 std::uint32_t source_width, std::uint32_t source_height, const DecodeOptions& options);

}  // namespace detail

}  // namespace zorva::codecs::convert
