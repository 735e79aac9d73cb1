// OkLab matrices for the linear Rec. 2020 working space.
#pragma once

#include <array>

namespace zorva::color {

// Four row-major 3x3 32-bit float matrices, in this order.
struct OkMats {
    std::array<float, 9> rgb_to_lms{};  // linear Rec.2020 RGB -> LMS (M1 * REC2020.to_xyz, rounded)
    std::array<float, 9> lms_to_rgb{};  // LMS -> linear Rec.2020 RGB (double inverse of that product)
    std::array<float, 9> lms_to_lab{};  // cube-rooted LMS -> Lab (M2, as published)
    std::array<float, 9> lab_to_lms{};  // Lab -> cube-rooted LMS (M2 inverse, as published)
};

// Ottosson's published OkLab matrices (XYZ D65 -> LMS, LMS' -> Lab, and M2's inverse).
inline constexpr std::array<double, 9> OKLAB_M1{0.8189330101, 0.3618667424, -0.1288597137,
                                                0.0329845436, 0.9293118715, 0.0361456387,
                                                0.0482003018, 0.2643662691, 0.6338517070};
inline constexpr std::array<double, 9> OKLAB_M2{0.2104542553, 0.7936177850,  -0.0040720468,
                                                1.9779984951, -2.4285922050, 0.4505937099,
                                                0.0259040371, 0.7827717662,  -0.8086757660};
inline constexpr std::array<double, 9> OKLAB_M2_INV{1, 0.3963377774,  0.2158037573,  1, -0.1055613458,
                                                    -0.0638541728, 1, -0.0894841775, -1.2914855480};

// The one process-wide set, built on first use (once, thread-safe), read-only afterwards.
const OkMats& mats() noexcept;

// A copy of the same 36 values in the same order (rgb_to_lms, lms_to_rgb, lms_to_lab,
// lab_to_lms), for GPU parameter blocks.
std::array<float, 36> oklab_matrices() noexcept;

}  // namespace zorva::color
