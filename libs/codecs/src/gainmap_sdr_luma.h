// The SDR side of the gain map from the base's own bytes: k + max(Y, 0) per pixel, where Y is
// the luminance of the bytes' linear values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorva::codecs::gainmap::detail {

struct SdrLumaTables {
    // Each byte's linear value times the weight of R, G and B: [channel][byte].
    std::array<std::array<float, 256>, 3> weighted;
    // The same floats as bytes, [channel][byte of the float][value], for lookups in registers.
    alignas(64) std::uint8_t sliced[3][4][256];
    float k;

    SdrLumaTables(const std::array<float, 256>& linear, const std::array<float, 3>& luma, float k);
};

// out[x] = k + max((weighted[0][R] + weighted[1][G]) + weighted[2][B], 0) for the first `cols`
// pixels of `px` (3 or 4 bytes a pixel), as the float arithmetic gives it.
void sdr_luma_row(const SdrLumaTables& t, const std::uint8_t* px, std::size_t channels, std::size_t cols, float* out);

}  // namespace zorva::codecs::gainmap::detail
