/*
 * Public entry points that forward to the reader: full parsing under default or caller-given
 * limits, and a sniff that reads the header alone and turns its failure into an empty result.
 */
#include "zorva/tiff/reader.h"
#include "zorva/tiff/tiff.h"

namespace zorva::tiff {

std::expected<Tiff, TiffError> Tiff::parse(std::span<const std::uint8_t> bytes) { return reader::parse(bytes, Limits{}); }

std::expected<Tiff, TiffError> Tiff::parse_with(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return reader::parse(bytes, limits);
}

std::optional<std::pair<ByteOrder, bool>> Tiff::sniff(std::span<const std::uint8_t> bytes) {
    const auto h = reader::header_with(bytes, true);
    if (!h) return std::nullopt;
    return std::pair{h->order, h->bigtiff};
}

}  // namespace zorva::tiff
