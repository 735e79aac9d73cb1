// The HDR signal shared by the PQ outputs: linear light with 1.0 at 203 cd/m², carried by the
// SMPTE ST 2084 (PQ) curve in 16-bit codes.
#pragma once

#include <cstdint>

namespace zorva::codecs::encode {

// cd/m² of a linear value (1.0 = 203 cd/m²): negative, infinite and NaN values give 0.
float pq_nits(float linear);

// The PQ signal, 0 to 1, of a luminance in cd/m² (10,000 and above give 1), in single precision.
float pq_signal(float nits);

// The 16-bit PQ code of a luminance in cd/m² (10,000 and above give 65535), computed in single
// precision and rounded half away from zero.
std::uint16_t pq_code(float nits);

}  // namespace zorva::codecs::encode
