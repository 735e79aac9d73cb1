// Soft proofing: a 33 x 33 x 33 table over the working space that gives, for each working
// colour, the colour an output device would reproduce (back in linear Rec. 2020, optionally
// tinted by the paper white) and how far that colour lies outside the device's gamut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::proof {

// The rendering intent, numbered as in ICC.
struct ProofIntent {
    enum Kind : std::uint8_t { Perceptual = 0, RelativeColorimetric = 1 };
    Kind kind = Perceptual;

    // "perceptual", "relative" or "relativecolorimetric", ASCII letters in any case.
    static std::optional<ProofIntent> parse(std::string_view text);
    friend bool operator==(const ProofIntent&, const ProofIntent&) = default;
};

inline constexpr std::size_t PROOF_GRID = 33;
inline constexpr std::size_t PROOF_NODES = PROOF_GRID * PROOF_GRID * PROOF_GRID;
inline constexpr std::size_t MAX_PROOF_PROFILE_BYTES = 33'554'432;

// Node i has the indices r = i / 33², g = (i / 33) mod 33, b = i mod 33 (blue fastest); its
// working colour is linear Rec. 2020 whose sRGB-curve encoding is (r, g, b) / 32.
struct ProofTable {
    std::size_t size = PROOF_GRID;
    // Proofed red, green, blue (linear Rec. 2020, times the paper white), then the gamut
    // distance in sRGB-encoded units (0 inside the device's gamut).
    std::vector<std::array<float, 4>> entries;
    std::optional<std::string> description;
};

std::expected<ProofTable, Error> proof_table(std::span<const std::uint8_t> profile, ProofIntent intent,
                                                   bool simulate_paper);

// The media white point in linear Rec. 2020, each channel capped at 1; white when the profile
// has no usable one (or does not read).
std::array<float, 3> paper_white(std::span<const std::uint8_t> profile);

}  // namespace zorva::codecs::proof
