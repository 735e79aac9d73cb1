// The Huffman table an encoder writes, built from the counts of the symbols it will code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorva::ljpeg {

// The two lists that define a JPEG Huffman table: bits[l - 1] codes of length l, and the
// symbols in the order their codes are given.
struct HuffmanTable {
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> huffval;
};

// Code lengths from the counts by merging the two rarest entries (the larger index on ties),
// with one code held back so that no code is all 1-bits, then limited to 16 bits. Counts that
// are all zero give symbol 0 a one-bit code.
HuffmanTable optimal_table(const std::array<std::uint64_t, 256>& counts);

}  // namespace zorva::ljpeg
