// The marker segments of a lossless JPEG stream up to its scan.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "huffman.h"

namespace zorva::ljpeg::detail {

struct Header {
    std::vector<std::uint8_t> ids;       // frame components, in frame order
    std::vector<std::uint8_t> sampling;  // horizontal factor high nibble, vertical low
    std::array<std::optional<Huffman>, 4> tables;
    std::vector<std::uint8_t> scan_tables;  // table id per scan component
    std::uint32_t precision = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t selection = 0;
    std::uint32_t point_transform = 0;
    std::uint32_t restart_interval = 0;
    std::size_t data_start = 0;

    std::size_t components() const { return ids.size(); }
};

std::expected<std::uint16_t, Error> be16(std::span<const std::uint8_t> bytes, std::size_t at);
std::expected<Header, Error> parse_header(std::span<const std::uint8_t> bytes);
// V of a subsampled layout (1 or 2).
std::expected<std::uint32_t, Error> check_subsampled(const Header& h);
// Conditions of selection value 8.
std::expected<void, Error> hasselblad_frame(const Header& h);

// Common size checks: total samples against the limit and the entropy data's length.
std::expected<void, Error> check_size(const Header& h, std::size_t input_size, std::uint64_t total,
                                         std::uint64_t max_samples);

// Selection value 8: pairs of pixels with two running values per row.
std::expected<std::vector<std::uint16_t>, Error> decode_hasselblad(const Header& h, std::span<const std::uint8_t> bytes,
                                                                      std::uint64_t max_samples);

}  // namespace zorva::ljpeg::detail
