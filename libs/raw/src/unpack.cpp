#include "zorva/raw/unpack.h"

#include <vector>

namespace zorva::raw::unpack {

void unpack_msb(std::span<const std::uint8_t> data, unsigned bits, std::span<std::uint16_t> out) noexcept {
    if (bits == 0 || bits > 16) return;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    std::uint64_t acc = 0;
    unsigned held = 0;
    std::size_t pos = 0;
    for (auto& o : out) {
        while (held < bits) {
            acc = (acc << 8) | (pos < data.size() ? data[pos] : 0u);
            ++pos;
            held += 8;
        }
        held -= bits;
        o = static_cast<std::uint16_t>((acc >> held) & mask);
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
    std::vector<std::uint8_t> be((data.size() + 3) / 4 * 4, 0);
    for (std::size_t i = 0; i < data.size(); ++i) be[i] = data[i];
    for (std::size_t i = 0; i < be.size(); i += 4) {
        std::swap(be[i], be[i + 3]);
        std::swap(be[i + 1], be[i + 2]);
    }
    unpack_msb(be, bits, out);
}

}  // namespace zorva::raw::unpack
