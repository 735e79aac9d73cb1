#include "zorva/base/siphash.h"

namespace zorva::base {

std::string Hash128::to_hex() const {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint64_t w : words) {
        for (int i = 0; i < 8; ++i) {
            const auto b = static_cast<unsigned>((w >> (8 * i)) & 0xff);
            out += DIGITS[b >> 4];
            out += DIGITS[b & 0xf];
        }
    }
    return out;
}

Hash128 hash_bytes(std::span<const std::uint8_t> bytes) noexcept {
    return Hash128{siphash128<1, 3>(ZORVA_SIP_KEY, bytes)};
}

Hash128 hash_bytes(std::string_view text) noexcept {
    return hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorva::base
