/*
 * Packs a tile's floats for the wire and unpacks them again. Values go through 16-bit half codes,
 * which are laid out as two planes, all low bytes first and all high bytes after, and then
 * deflated as one stream. The unpacking side must be told the value count, because it inflates
 * into a buffer of exactly that layout before joining the planes. Failures come back as texts.
 */
#include "zorva/denoise/remote_wire.h"

#include "zorva/denoise_core/product/f16.h"
#include "zorva/denoise_core/reserve.h"

namespace zorva::denoise::remote::wire {
namespace {

namespace deflate = denoise_core::deflate;
constexpr int LEVEL = 1;
const std::string NO_MEMORY = "not enough memory for denoise";

}  // namespace

std::expected<deflate::Bytes, std::string> pack(std::span<const float> values) {
    const std::size_t n = values.size();
    auto halves = denoise_core::reserve_for_overwrite<deflate::Bytes>(2 * n, [] { return NO_MEMORY; });
    if (!halves) return std::unexpected(halves.error());
    for (std::size_t i = 0; i < n; ++i) {
        // With n = 4, a code of 0x3c01 for value 1 puts 0x01 at index 1 and 0x3c at index 5.
        const std::uint16_t code = denoise_core::product::to_f16(values[i]);
        (*halves)[i] = static_cast<std::uint8_t>(code & 0xff);
        (*halves)[n + i] = static_cast<std::uint8_t>(code >> 8);
    }
    auto packed = deflate::compress(*halves, LEVEL);
    if (!packed) return std::unexpected(packed.error() == deflate::Fault::NoMemory ? NO_MEMORY : "the compressor gave no output");
    return std::move(*packed);
}

std::expected<std::vector<float>, std::string> unpack(std::span<const std::uint8_t> stream, std::size_t count) {
    auto halves = denoise_core::reserve_for_overwrite<deflate::Bytes>(2 * count, [] { return NO_MEMORY; });
    if (!halves) return std::unexpected(halves.error());
    // The buffer holds exactly two bytes per value, so a stream that ends early or runs past it is
    // refused, and no partly filled tile gets through.
    switch (deflate::inflate(stream, *halves).how) {
        case deflate::Inflated::Whole: break;
        case deflate::Inflated::Short: return std::unexpected("payload size doesn't match the tile");
        case deflate::Inflated::NoMemory: return std::unexpected(NO_MEMORY);
        case deflate::Inflated::Damaged:
        case deflate::Inflated::TooLong: return std::unexpected("payload doesn't inflate to the tile size");
    }
    auto values = denoise_core::reserve_for_overwrite<std::vector<float>>(count, [] { return NO_MEMORY; });
    if (!values) return std::unexpected(values.error());
    const auto table = denoise_core::product::f16_table();
    // The high byte is shifted and joined as an int; the cast brings it back to a 16-bit table
    // index.
    for (std::size_t i = 0; i < count; ++i)
        (*values)[i] = table[static_cast<std::uint16_t>((*halves)[i] | (*halves)[count + i] << 8)];
    return std::move(*values);
}

}  // namespace zorva::denoise::remote::wire
