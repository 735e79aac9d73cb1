// The layout check of the strip and tile reader: hard limits that hold before any decoding.
#include <algorithm>
#include <fmt/format.h>

#include "tiffraw_support.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {

using detail::ceil_div;
using detail::sat_add;
using detail::sat_mul;

// Sorts the chunks' byte ranges and merges them, so bytes shared by several chunks count once.
// Ranges 0 to 100, 50 to 120 and 200 to 210 give 100 + 20 + 10 = 130. Chunks for which chunk_bytes
// gives nothing add nothing.
std::uint64_t unique_bytes(std::span<const std::uint8_t> bytes, std::span<const tiff::Chunk> chunks) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(chunks.size());
    for (const auto& c : chunks)
        if (const auto b = tiff::chunk_bytes(bytes, c)) ranges.emplace_back(c.offset, c.offset + b->size());
    std::ranges::sort(ranges);
    std::uint64_t total = 0, end = 0;
    bool open = false;
    for (const auto& [s, e] : ranges) {
        if (!open || s >= end) {
            total = sat_add(total, e - s);
            end = e;
            open = true;
        } else if (e > end) {
            total = sat_add(total, e - end);
            end = e;
        }
    }
    return total;
}

// Returns the image's sample count, which read_image uses to size its output. Every test here
// works from the layout alone and decodes nothing.
std::expected<std::uint64_t, RawError> check_image(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info) {
    std::uint64_t total = 0;
    // Overflow is refused rather than wrapped, and so is zero, so later code can rely on a total
    // from 1 to MAX_SAMPLES.
    if (__builtin_mul_overflow(std::uint64_t{info.width}, std::uint64_t{info.height}, &total) ||
        __builtin_mul_overflow(total, std::uint64_t{info.samples}, &total) || total == 0 || total > MAX_SAMPLES)
        return std::unexpected(RawError::limit("image too large"));

    const unsigned bits = info.bits.empty() ? 1 : info.bits[0];
    if (detail::is_float(info)) {
        if (bits != 16 && bits != 24 && bits != 32)
            return std::unexpected(RawError::unsupported(fmt::format("{}-bit floating point samples", bits)));
    } else if (bits < 1 || bits > 16) {
        return std::unexpected(RawError::unsupported(fmt::format("{}-bit integer samples", bits)));
    }

    const auto chunks = info.chunks(bytes.size());
    if (chunks.empty()) return std::unexpected(RawError::corrupt("no image data chunks"));

    std::uint64_t expected = 0;
    // A 1000 by 700 image in 256 by 256 tiles expects 4 * 3 = 12 chunks, or 36 when three samples
    // are stored as separate planes. Surplus chunks are accepted.
    if (const auto* t = std::get_if<tiff::Tiles>(&info.layout))
        expected = sat_mul(ceil_div(info.width, t->tile_width), ceil_div(info.height, t->tile_length));
    else
        expected = ceil_div(info.height, std::get<tiff::Strips>(info.layout).rows_per_strip);
    if (info.planar == 2) expected = sat_mul(expected, info.samples);
    if (chunks.size() < expected)
        return std::unexpected(RawError::corrupt(fmt::format("{} image data chunks, expected {}", chunks.size(), expected)));

    const std::uint64_t have = unique_bytes(bytes, chunks);
    // Allows at most 2048 samples per distinct byte, so 1000 bytes can stand for 2,048,000
    // samples. Below 2^53 the product cannot wrap; from there on it would exceed any 64-bit total,
    // so the test is skipped.
    if (have < (std::uint64_t{1} << 53) && have * 2048 < total)
        return std::unexpected(
            RawError::corrupt(fmt::format("{} bytes of image data cannot hold {} samples", have, total)));

    std::uint64_t area = 0;
    const std::uint64_t per_pixel = detail::chunk_samples(info);
    // Chunk areas count padding outside the image too, and saturate instead of wrapping to a small
    // sum.
    for (const auto& c : chunks) area = sat_add(area, sat_mul(sat_mul(c.width, c.height), per_pixel));
    if (area > sat_add(sat_mul(4, total), 16'777'216))
        return std::unexpected(RawError::limit("image chunks far larger than the image"));
    return total;
}

// The floor is two bits per sample: 100 bytes pass for up to 400 samples. The 2^62 guard keeps the
// product from wrapping.
std::expected<void, RawError> ensure_strip_holds(std::uint64_t byte_count, std::uint64_t samples) {
    if (byte_count < (std::uint64_t{1} << 62) && byte_count * 4 < samples)
        return std::unexpected(
            RawError::corrupt(fmt::format("{} bytes of raw data cannot hold {} samples", byte_count, samples)));
    return {};
}

std::expected<void, RawError> ensure_chunk_in_file(std::uint64_t file_size, const tiff::Chunk& chunk) {
    // A huge offset plus length saturates and fails the test, where a wrapped sum could pass it.
    // Ending exactly at the file size is accepted.
    const std::uint64_t end = sat_add(chunk.offset, chunk.length);
    if (end > file_size)
        return std::unexpected(RawError::corrupt(
            fmt::format("the file ends inside its image data: chunk {} runs to byte {} of a {}-byte file", chunk.index,
                        end, file_size)));
    return {};
}

}  // namespace zorva::raw::tiffraw
