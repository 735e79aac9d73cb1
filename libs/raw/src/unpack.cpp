/*
 * Turns packed samples of 1 to 16 bits into 16-bit integers, taking bits from the high or the low
 * end of the bytes. The 32-bit-word variant puts its bytes into big-endian order and then uses the
 * high-end reader, so both share one decoding path. The size of the output decides how many
 * samples are made, and input that runs out continues as zero bits. A width outside the range
 * leaves the output untouched.
 */
#include "zorva/raw/unpack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zorva::raw::unpack {

void unpack_msb(std::span<const std::uint8_t> data, unsigned bits, std::span<std::uint16_t> out) noexcept {
    if (bits == 0 || bits > 16) return;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    // While a sample's eight bytes lie inside the data, each sample is cut from one big-endian
    // load on its own, with no running state between samples.
    std::size_t i = 0;
    if (data.size() >= 8) {
        // A sample qualifies while its first byte is at most size - 8. With 20 bytes and 12 bits
        // that gives 96 / 12 + 1 = 9 samples, the ninth loading bytes 12 to 19.
        const std::size_t fast = std::min(out.size(), ((data.size() - 8) * 8) / bits + 1);
        for (; i < fast; ++i) {
            const std::size_t bit = i * bits;
            std::uint64_t word;
            std::memcpy(&word, data.data() + bit / 8, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            // Sample 1 at 12 bits starts at bit 12: byte 1, 4 bits in, so the shift is 64 - 12 - 4
            // = 48.
            out[i] = static_cast<std::uint16_t>((word >> (64 - bits - bit % 8)) & mask);
        }
    }
    const std::size_t bit = i * bits;
    std::size_t pos = bit / 8;
    std::uint64_t acc = 0;
    unsigned held = 0;
    if (bit % 8 != 0 && pos < data.size()) {
        // Bits of this byte that earlier samples used stay above the held ones, where the mask
        // drops them.
        acc = data[pos++];
        held = 8 - static_cast<unsigned>(bit % 8);
    }
    for (; i < out.size(); ++i) {
        while (held < bits) {
            acc = (acc << 8) | (pos < data.size() ? data[pos] : 0u);
            ++pos;
            held += 8;
        }
        held -= bits;
        out[i] = static_cast<std::uint16_t>((acc >> held) & mask);
    }
}

void unpack_lsb(std::span<const std::uint8_t> data, unsigned bits, std::span<std::uint16_t> out) noexcept {
    if (bits == 0 || bits > 16) return;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::uint64_t acc = 0;
    unsigned held = 0;
    std::size_t pos = 0;
    for (auto& o : out) {
        while (held < bits) {
            // New bytes go above the bits still held: 0x34, 0x12 at 12 bits give 0x234 and leave
            // 0x1.
            acc |= std::uint64_t{pos < data.size() ? data[pos] : 0u} << held;
            ++pos;
            held += 8;
        }
        o = static_cast<std::uint16_t>(acc & mask);
        acc >>= bits;
        held -= bits;
    }
}

void unpack_words32_msb(std::span<const std::uint8_t> data, unsigned bits, tiff::ByteOrder order,
                        std::span<std::uint16_t> out) noexcept {
    if (order == tiff::ByteOrder::Big) return unpack_msb(data, bits, out);
    // Rounded up to whole words because the swaps touch all four bytes: 5 bytes become 8.
    std::vector<std::uint8_t> be((data.size() + 3) / 4 * 4, 0);
    for (std::size_t i = 0; i < data.size(); ++i) be[i] = data[i];
    for (std::size_t i = 0; i < be.size(); i += 4) {
        std::swap(be[i], be[i + 3]);
        std::swap(be[i + 1], be[i + 2]);
    }
    unpack_msb(be, bits, out);
}

}  // namespace zorva::raw::unpack
