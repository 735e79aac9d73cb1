#pragma once
// The per-pixel kernel of the finish stage, split where the colour leaves scene-linear light
// (the tests drive each half on its own).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorva/color/perceptual.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/prepare.h"

namespace zorva::pipeline::finish::detail {

using Vec3 = std::array<float, 3>;

// What every pixel of one finish reads: the parameters, the prepared planes, the masks'
// term vectors and the per-render constants.
struct Kernel {
    const FinishParams& p;
    const Prepared& pr;
    std::vector<MaskTerms> terms;
    float aspect = 1;     // of the full output frame
    float long_side = 1;  // of the source, in pixels
    bool hdr = false;     // peak above 1
    bool exact = false;   // deep output: the exact sRGB formula instead of the table
    const std::array<float, 4097>* table = nullptr;
    const color::OkMats* ok = nullptr;

    // Exposure, local adjustments, dehaze, local tone, calibration, the tone map and the
    // colour operations of prepared pixel i: tone-mapped linear Rec. 2020.
    Vec3 scene(std::size_t i) const;
    // Vignette, soft proof, output space and gamut mapping, encoding, curves, grain, the 3D
    // LUT profile and the warning colours of output pixel (x, y): sRGB-curve values.
    Vec3 output(std::size_t x, std::size_t y, Vec3 d) const;
};

Kernel kernel_for(const FinishParams& p, const Prepared& prepared, bool exact);

// The writers, from sRGB-curve values: bytes and 16-bit codes through the output curve,
// linear floats in 0..1, linear floats in 0..peak.
std::uint8_t write8(const FinishParams& p, float e);
std::uint16_t write16(const FinishParams& p, float e);
float write_float(float e);
float write_hdr(float e, float peak);

}  // namespace zorva::pipeline::finish::detail
