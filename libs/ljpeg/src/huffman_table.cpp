// Optimal Huffman tables from symbol counts (T.81 Annex K.2), for every JPEG encoder here.
#include <algorithm>
#include <limits>

#include "zorva/ljpeg/huffman_table.h"

namespace zorva::ljpeg {

namespace {

constexpr std::size_t ENTRIES = 257;  // 256 symbols and the held-back code
constexpr std::size_t RESERVED = 256;
constexpr std::size_t NONE = ENTRIES;

// The entry with the smallest non-zero count, the larger index on ties; NONE when all are 0.
std::size_t rarest(const std::array<std::uint64_t, ENTRIES>& freq, std::size_t skip) {
    std::size_t best = NONE;
    std::uint64_t v = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < ENTRIES; ++i) {
        if (i != skip && freq[i] != 0 && freq[i] <= v) {
            v = freq[i];
            best = i;
        }
    }
    return best;
}

}  // namespace

HuffmanTable optimal_table(const std::array<std::uint64_t, 256>& counts) {
    std::array<std::uint64_t, ENTRIES> freq{};
    std::copy(counts.begin(), counts.end(), freq.begin());
    if (std::all_of(counts.begin(), counts.end(), [](std::uint64_t c) { return c == 0; })) freq[0] = 1;
    freq[RESERVED] = 1;
    std::array<std::uint32_t, ENTRIES> codesize{};
    std::array<std::size_t, ENTRIES> others;
    others.fill(NONE);

    for (;;) {
        const std::size_t c1 = rarest(freq, NONE);
        if (c1 == NONE) break;
        const std::size_t c2 = rarest(freq, c1);
        if (c2 == NONE) break;
        freq[c1] = freq[c2] > std::numeric_limits<std::uint64_t>::max() - freq[c1]
                       ? std::numeric_limits<std::uint64_t>::max()
                       : freq[c1] + freq[c2];
        freq[c2] = 0;
        std::size_t k = c1;
        ++codesize[k];
        while (others[k] != NONE) {
            k = others[k];
            ++codesize[k];
        }
        others[k] = c2;
        k = c2;
        ++codesize[k];
        while (others[k] != NONE) {
            k = others[k];
            ++codesize[k];
        }
    }

    std::array<std::uint64_t, 257> bits{};  // by length 0 to 256
    for (std::size_t i = 0; i < ENTRIES; ++i) {
        if (codesize[i] != 0) ++bits[std::min<std::uint32_t>(codesize[i], 256)];
    }
    // Lengths above 16: two codes of length i become one of i - 1 and, with a shorter code
    // moved down a level, two of length j + 1.
    for (std::size_t i = 256; i > 16; --i) {
        while (bits[i] >= 2) {
            std::size_t j = i - 2;
            while (j >= 1 && bits[j] == 0) --j;
            if (j < 1) break;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    for (std::size_t i = 16; i >= 1; --i) {
        if (bits[i] > 0) {
            --bits[i];
            break;
        }
    }

    HuffmanTable spec;
    for (std::uint32_t len = 1; len <= 256; ++len) {
        for (std::size_t s = 0; s < 256; ++s) {
            if (codesize[s] == len) spec.huffval.push_back(static_cast<std::uint8_t>(s));
        }
    }
    for (std::size_t l = 1; l <= 16; ++l) spec.bits[l - 1] = static_cast<std::uint8_t>(std::min<std::uint64_t>(bits[l], 255));
    return spec;
}

}  // namespace zorva::ljpeg
