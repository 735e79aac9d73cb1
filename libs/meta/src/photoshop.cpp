/*
 * Splits a block of Photoshop image resources into ids and data. The results are views into the
 * input, which must outlive them, and damage ends the walk but keeps the records found before it.
 */
#include "zorva/meta/photoshop.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bytes.h"

namespace zorva::meta::photoshop {

namespace {

// The smallest record: signature, id, an empty name and the data size.
constexpr std::size_t MIN_RECORD = 12;

constexpr std::array<const char*, 4> OTHER_SIGNATURES = {"PHUT", "AgHg", "DCSR", "MeSa"};

}  // namespace

std::vector<Resource> resources(std::span<const std::uint8_t> b) {
    std::vector<Resource> out;
    std::size_t p = 0;
    while (b.size() - p >= MIN_RECORD) {
        const auto signature = [&](const char* s) { return std::memcmp(b.data() + p, s, 4) == 0; };
        const bool ours = signature("8BIM");
        // Records with these signatures are stepped over, not returned.
        if (!ours && std::none_of(OTHER_SIGNATURES.begin(), OTHER_SIGNATURES.end(), signature)) break;
        const std::uint16_t id = detail::be16(b, p + 4);
        // Length byte plus name, rounded up to even: a length of 0 takes 2 bytes, 3 takes 4.
        const std::size_t name = (std::size_t{b[p + 6]} + 2) & ~std::size_t{1};
        if (!detail::fits(p + 6, name + 4, b.size())) break;
        const std::uint32_t size = detail::be32(b, p + 6 + name);
        const std::size_t data = p + 6 + name + 4;
        if (!detail::fits(data, size, b.size())) break;
        if (ours) out.push_back({id, b.subspan(data, size)});
        p = data + size + (size & 1);
        // A missing final pad byte ends here, with its record already kept.
        if (p > b.size()) break;
    }
    return out;
}

}  // namespace zorva::meta::photoshop
