#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorva_raw_test {

// A box of the ISO media file layout (CR3): its size in 32 big-endian bits, its type, its body.
inline std::vector<std::uint8_t> box(std::string_view type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    const auto size = static_cast<std::uint32_t>(body.size() + 8);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace zorva_raw_test
