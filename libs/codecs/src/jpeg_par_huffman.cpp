// Huffman tables built from an image's own symbol counts, their canonical codes and their
// DHT segments.
#include <utility>

#include "zorva/codecs/jpeg_par.h"
#include "zorva/ljpeg/huffman_table.h"

namespace zorva::codecs::jpeg_par {

HuffSpec optimal_table(const Stats& counts) {
    auto table = ljpeg::optimal_table(counts);
    return HuffSpec{table.bits, std::move(table.huffval)};
}

// Canonical codes come from the counts alone: codes of one length run upwards in huffval order,
// and the code doubles on the step to the next length. With no codes of length 1, two of length 2
// and one of length 3, the symbols get 00, 01 and then 100.
Huff Huff::build(const HuffSpec& spec) {
    Huff h;
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (std::uint8_t l = 1; l <= 16; ++l) {
        for (std::uint8_t n = 0; n < spec.bits[l - 1]; ++n) {
            if (k < spec.huffval.size()) {
                const std::uint8_t s = spec.huffval[k];
                h.code[s] = static_cast<std::uint16_t>(code);
                h.length[s] = l;
            }
            ++code;
            ++k;
        }
        code <<= 1;
    }
    return h;
}

void dht(Bytes& out, std::uint8_t class_id, const HuffSpec& spec) {
    // The length counts its own two bytes, the class byte and the 16 counts, but not the FF C4
    // marker: 12 symbols give 31.
    const std::size_t length = 19 + spec.huffval.size();
    out.insert(out.end(), {0xFF, 0xC4, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), class_id});
    out.insert(out.end(), spec.bits.begin(), spec.bits.end());
    out.insert(out.end(), spec.huffval.begin(), spec.huffval.end());
}

}  // namespace zorva::codecs::jpeg_par
