/*
 * Builds and examines repeating colour filter patterns, stored row by row as cell codes 0 red, 1
 * green and 2 blue. The fixed layouts are parsed from letters by the same function that takes a
 * caller's text, and name turns codes back into letters.
 */
#include "zorva/raw/cfa.h"

#include <array>

namespace zorva::raw {

// One character other than capital R, G or B rejects the whole text. Length is not checked here:
// an empty text gives an empty list.
std::optional<std::vector<std::uint8_t>> Cfa::bayer(std::string_view text) {
    std::vector<std::uint8_t> cells;
    cells.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case 'R': cells.push_back(0); break;
            case 'G': cells.push_back(1); break;
            case 'B': cells.push_back(2); break;
            default: return std::nullopt;
        }
    }
    return cells;
}

Cfa Cfa::bayer_static(std::string_view text) {
    auto cells = bayer(text);
    // Unusable text falls back to RGGB.
    if (!cells || cells->size() != 4) return Cfa{{0, 1, 1, 2}, 2, 2};
    return Cfa{std::move(*cells), 2, 2};
}

Cfa Cfa::xtrans() {
    static constexpr std::array<std::string_view, 6> ROWS = {"GGRGGB", "GGBGGR", "BRGRBG",
                                                              "GGBGGR", "GGRGGB", "RBGBRG"};
    Cfa cfa{{}, 6, 6};
    cfa.pattern.reserve(36);
    for (const auto row : ROWS) {
        const auto cells = bayer(row);
        // The dereference needs no check because ROWS holds only valid letters.
        cfa.pattern.insert(cfa.pattern.end(), cells->begin(), cells->end());
    }
    return cfa;
}

Cfa Cfa::shifted(std::size_t dx, std::size_t dy) const {
    // Inconsistent patterns come back unchanged, which also keeps zero out of the modulos below.
    if (width == 0 || height == 0 || pattern.size() != width * height) return *this;
    Cfa out{std::vector<std::uint8_t>(pattern.size()), width, height};
    for (std::size_t r = 0; r < height; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            // Reducing the offset before adding avoids overflow for large dx or dy. RGGB shifted
            // by dx 1, dy 0 becomes GRBG.
            out.pattern[r * width + c] = pattern[((r + dy % height) % height) * width + (c + dx % width) % width];
        }
    }
    return out;
}

bool Cfa::is_bayer() const noexcept {
    if (width != 2 || height != 2 || pattern.size() != 4) return false;
    std::array<int, 3> count{};
    for (const auto cell : pattern) {
        // Must come before the increment, as count has just three slots.
        if (cell > 2) return false;
        ++count[cell];
    }
    return count[0] == 1 && count[1] == 2 && count[2] == 1;
}

std::string Cfa::name() const {
    std::string text;
    text.reserve(pattern.size());
    for (const auto cell : pattern) text.push_back(cell == 0 ? 'R' : cell == 1 ? 'G' : cell == 2 ? 'B' : '?');
    return text;
}

}  // namespace zorva::raw
