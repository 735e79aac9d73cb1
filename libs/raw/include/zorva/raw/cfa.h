// Cfa: the colour-filter pattern that repeats over a raw image.
//
// `pattern` holds one colour index per cell, row-major (0 red, 1 green, 2 blue); the colour of
// pixel (x, y) is pattern[(x mod width) + width * (y mod height)]. A pattern that has passed the
// raw image check has sides of 1 to 16 and exactly width * height cells of 0 to 2; the functions
// here never fail, whatever they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::raw {

struct Cfa {
    std::vector<std::uint8_t> pattern;
    std::size_t width = 0;
    std::size_t height = 0;

    // The colour indices of a text made only of "R", "G" and "B" (upper case); absent when any
    // other character occurs.
    static std::optional<std::vector<std::uint8_t>> bayer(std::string_view text);

    // A 2 x 2 pattern from a four-letter text such as "RGGB" or "GBRG"; red, green, green, blue
    // when the text is not exactly four such letters.
    static Cfa bayer_static(std::string_view text);

    // The 6 x 6 X-Trans pattern.
    static Cfa xtrans();

    // The same pattern re-phased so that the new cell (c, r) is the old cell
    // ((c + dx) mod width, (r + dy) mod height). An empty pattern comes back unchanged.
    Cfa shifted(std::size_t dx, std::size_t dy) const;

    // 2 x 2 with exactly one red, two green and one blue cell, in any arrangement.
    bool is_bayer() const noexcept;

    // One letter per cell in pattern order: "R", "G", "B", and "?" for any other index.
    std::string name() const;

    friend bool operator==(const Cfa&, const Cfa&) = default;
};

}  // namespace zorva::raw
