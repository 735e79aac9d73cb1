// Soft proofing: the settings record (Proof), the proof transform as a cubic table
// (ProofLut), the process-wide registry of proof tables keyed by a 64-bit number, and the
// per-render proof parameters the finish stage uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/pipeline/output.h"

namespace zorva::pipeline::output {

// size³ entries of four values: the proofed colour and the measure of the gamut warning,
// blue fastest, red slowest (index b + size·(g + size·r)).
struct ProofLut {
    using Entry = std::array<float, 4>;
    static constexpr std::size_t MIN_SIZE = 2;
    static constexpr std::size_t MAX_SIZE = 129;

    std::vector<Entry> data;
    std::size_t size = 0;

    // None unless 2 <= size <= 129, there are exactly size³ entries and every value is finite.
    static std::optional<ProofLut> make(std::size_t size, std::vector<Entry> entries);

    // Trilinear over the sRGB-curve encoding of the colour clamped to 0..1.
    Entry sample(const std::array<float, 3>& rgb) const noexcept;
};

using SharedProofLut = std::shared_ptr<const ProofLut>;

// The most tables the registry keeps; older ones are dropped.
inline constexpr std::size_t MAX_PROOF_PROFILES = 8;

// Stores the table under max(key, 1) (0 means no table), replacing a table of that key and
// dropping the oldest beyond eight; returns the key used.
std::uint64_t register_proof_profile(std::uint64_t key, ProofLut lut);

struct ProofParams {
    SharedProofLut lut;                // none when no table is registered under the key
    color::Mat3f to_proof;             // linear Rec. 2020 -> linear proof space
    std::array<float, 3> proof_luma{};
    color::Mat3f from_proof;           // linear proof space -> linear target
    bool dest_warning = false;
    bool display_warning = false;
};

struct Proof {
    OutputSpace space = OutputSpace::Srgb;
    bool dest_warning = false;
    bool display_warning = false;
    std::optional<std::uint64_t> profile;  // a registered table's key; none or 0 is no table

    // For an output space.
    ProofParams params(OutputSpace target) const;
    // For the screen: the proofed colour lands in display RGB.
    ProofParams params_display(const DisplaySpace& display) const;

    friend bool operator==(const Proof&, const Proof&) = default;
};

}  // namespace zorva::pipeline::output
