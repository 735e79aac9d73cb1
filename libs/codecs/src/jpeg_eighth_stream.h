#pragma once
// The stream side of the eighth-size JPEG decode: the segments before the scan read as libjpeg
// reads them (any file libjpeg would refuse or report damaged gives none, so that libjpeg
// reports it), the Huffman tables, and the scan's data without its stuffed bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::codecs::jpeg::eighth {

using Bytes = std::span<const std::uint8_t>;

constexpr int FAST_BITS = 10;
// Codes read past whole: the AC codes and their extra bits within this many bits of the stream.
constexpr int SKIP_BITS = 12;
constexpr int SKIP_END = 64;  // the advance of an end-of-block code
// Codes whose value is taken whole: a code and its extra bits within this many bits.
constexpr int VALUE_BITS = 11;

// libjpeg's order of the coefficients in the stream, with the overrun entries that keep a
// corrupt run inside the block.
constexpr std::array<std::uint8_t, 80> NATURAL = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

struct Huffman {
    std::array<std::uint16_t, 1 << FAST_BITS> fast{};  // length << 8 | symbol; 0: longer code
    // For reading past AC coefficients, by the next SKIP_BITS bits: the codes with their extra
    // bits that lie whole within them, at most up to an end of block (bits 0-4: their bits, 5-11:
    // how far they move in the block, 12: they end it), and the first of them alone (bits 16-20:
    // its bits, 21-27: its move, SKIP_END for an end of block). 0: not even one lies within.
    std::vector<std::uint32_t> skip;
    // For reading a coefficient, by the next VALUE_BITS bits: its value (bits 16-31, signed), its
    // move in the block (bits 8-14: run + 1, 16 for a run of sixteen zeros, SKIP_END for an end of
    // block; 0 for a DC table) and the bits of code and extra bits (0-4). Bit 15: a value is
    // there. 0: the code and its extra bits go beyond.
    std::vector<std::uint32_t> value;
    std::array<std::int32_t, 17> maxcode{};
    std::array<std::int32_t, 17> offset{};
    std::vector<std::uint8_t> values;
    bool present = false;
};

struct Component {
    std::uint8_t id = 0, h = 1, v = 1, tq = 0, td = 0, ta = 0;
    int scaled = 1;  // samples per block side after the reduced IDCT: 1 or 2
};

struct Header {
    std::uint32_t width = 0, height = 0;
    std::vector<Component> comps;
    std::array<std::array<std::uint16_t, 64>, 4> quant{};  // natural order
    std::array<bool, 4> quant_present{};
    std::array<Huffman, 4> dc, ac;
    std::uint32_t restart = 0;
    bool jfif = false, adobe = false;
    std::uint8_t adobe_transform = 0;
    std::size_t data = 0;  // first byte of the scan's entropy-coded data
};

// The frame, tables and scan header of a baseline Huffman file of one scan with every
// component; none for anything else, or for anything libjpeg would object to.
std::optional<Header> parse(Bytes b);

// The scan's data without its stuffed zero bytes, the byte offsets of its restart intervals
// with the number of each marker (0 to 7), and whether it ends at the end-of-image marker.
struct Unstuffed {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> restarts;
    std::vector<std::uint8_t> restart_numbers;
    bool ends_cleanly = false;
};

// The data from byte `from` (the scan's first) up to the marker that ends it, followed by 8
// zero bytes.
Unstuffed unstuff(Bytes b, std::size_t from);

}  // namespace zorva::codecs::jpeg::eighth
