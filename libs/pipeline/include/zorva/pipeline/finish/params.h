#pragma once
// Every input of the finish stage, worked out once per render: the tone map, the colour
// operations, the curve tables, the calibration matrix, the effects, the vignette and grain,
// the output matrix and transfer curve. The GPU path builds the same record and copies its
// fields, the per-mask terms and the sRGB table into its own parameter block, so every value
// here is computed exactly as the CPU kernels read it.

#include <array>
#include <cstdint>
#include <optional>

#include "zorva/color/matrix.h"
#include "zorva/color/spline.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/colorops.h"
#include "zorva/pipeline/lut.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/proof.h"
#include "zorva/pipeline/tone.h"

namespace zorva::pipeline {
struct Plan;
struct SourceInfo;
}  // namespace zorva::pipeline

namespace zorva::pipeline::finish {

using develop::settings::DevelopSettings;
using develop::settings::LocalAdjustments;
using output::OutputSpace;

// The per-mask term vector: 17 values summed per pixel by the mask's alpha, then the tint
// (on, cos h, sin h, strength).
inline constexpr std::size_t MASK_TERMS = 21;
inline constexpr std::size_t SUMMED_TERMS = 17;
using MaskTerms = std::array<float, MASK_TERMS>;

inline constexpr std::uint8_t NO_VIGNETTE = 255;

struct FinishParams {
    tone::ToneMap tone;
    colorops::ColorOps ops;
    std::optional<std::array<color::Lut1, 3>> curves;  // red, green, blue; 1,024 entries each
    std::optional<color::Mat3f> calib;
    std::uint32_t out_trc = 0;  // 0 sRGB, 1 pure gamma, 2 Rec. 709
    float out_gamma = 1.0f;
    std::optional<output::ProofParams> proof;
    lut::SharedLut lut;
    float lut_amount = 0;
    std::array<double, 6> grain_aff{};  // output pixel centres to normalised source (a, b, c, d, e, f)
    double source_w = 0;  // the photo as shown (oriented source), in pixels
    double source_h = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    double scale = 0;
    std::array<float, 4> vig_view{};  // x, y of this render in the full frame, its width and height
    std::uint32_t grain = 0;
    float grain_amt = 0;
    float grain_sc = 0;
    float grain_rough = 0;
    std::uint32_t grain_seed = 0;
    float vig_amount = 0;
    float vig_start = 0;
    float vig_width = 0;
    float vig_aspect_mix = 0;
    float vig_power = 2;
    float vig_hl = 0;
    std::uint8_t vig_style = NO_VIGNETTE;
    float shadow_tint = 0;
    float refine_sat = 0;
    color::Mat3f out_m;
    std::array<float, 3> out_y{};
    float hl = 0;
    float sh = 0;
    float clar = 0;
    float tex = 0;
    float dehaze = 0;
    float sharpen = 0;
    float sharpen_mask = 0;
    float sharpen_gain = 0;
    float sharpen_lim = 0;
    float air = 0;
    float air_pre = 0;
    float gain = 1;
    float ev = 0;
    float peak = 1;

    // scale and airlight come from the prepared stage (the airlight 1.0 when it made none);
    // a "lut:" profile is looked up in `luts`.
    static FinishParams make(const DevelopSettings& settings, const Plan& plan, const SourceInfo& source,
                             std::uint64_t width, std::uint64_t height, OutputSpace space, double scale,
                             float airlight, const lut::LutSet* luts = nullptr);

    // Finishes for the screen: its matrix and luminance weights, the sRGB curve, and the soft
    // proof (when set) landing in display RGB.
    void for_display(const output::DisplaySpace& display, const std::optional<output::Proof>& proof);
};

MaskTerms mask_terms(const LocalAdjustments& adjust);

// Entry i is the sRGB encoding of i/4096; built once per process.
const std::array<float, 4097>& srgb_lut();

}  // namespace zorva::pipeline::finish
