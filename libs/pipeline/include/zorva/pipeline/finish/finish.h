#pragma once
// The finish stage: every pixel of the prepared render through exposure, local adjustments,
// dehaze, local tone, calibration, the tone map and the colour operations (scene-referred),
// then vignette, soft proof, the output space with gamut mapping, encoding, curves, grain and
// the 3D LUT profile, into display RGBA8 or deep output (16-bit, float, HDR float).

#include <array>
#include <optional>

#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/proof.h"
#include "zorva/pipeline/request.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Plan;
struct SourceInfo;
}  // namespace zorva::pipeline

namespace zorva::pipeline::finish {

using develop::settings::DevelopSettings;
using output::OutputSpace;

// The display picture (alpha 255), at the prepared image's size; for the screen's space
// when `display` is given. A "lut:" profile is looked up in `luts`.
raster::Rgba8Image finish(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                          const SourceInfo& source, OutputSpace space,
                          const std::optional<output::DisplaySpace>& display, const std::optional<output::Proof>& proof,
                          const lut::LutSet* luts = nullptr);

// Deep output: 16-bit samples encoded with the space's curve (Deep16 and any other kind),
// linear floats in 0..1 (DeepFloat), or linear floats up to the HDR peak (DeepHdr).
output::DeepImage finish_deep(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                              const SourceInfo& source, OutputSpace space, OutputKind kind,
                              const std::optional<output::Proof>& proof, const lut::LutSet* luts = nullptr);

// As finish_deep, for a render that holds nothing else of its stages: the 16-bit samples are
// written into the memory of `image`, the prepared image, behind the rows still to be read,
// and keep that memory (the pages past them given back), so no second full-size buffer is
// held beside the image and its planes. `image` is spent (left 0x0). The float kinds go
// through finish_deep.
output::DeepImage finish_deep_spending(Prepared prepared, raster::RgbImage& image, const DevelopSettings& settings,
                                       const Plan& plan, const SourceInfo& source, OutputSpace space, OutputKind kind,
                                       const std::optional<output::Proof>& proof, const lut::LutSet* luts = nullptr);

struct GamutMapped {
    std::array<float, 3> rgb;
    float factor = 1;  // 1 when nothing moved
};

// Moves a linear colour towards its own grey (luminance by `luma`, held to 0..limit) just
// until every channel lies in 0..limit. The limit must not be negative.
GamutMapped gamut_map_to(const std::array<float, 3>& rgb, const std::array<float, 3>& luma, float limit);

}  // namespace zorva::pipeline::finish
