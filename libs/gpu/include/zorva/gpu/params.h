#pragma once
// The finish kernel's inputs: its parameter block of 218 words, laid out by the named field
// table FINISH_FIELDS (whose offsets become the kernels' F_ constants), and its table buffer
// (tone table, chroma curve, sRGB table, point curves, mask-term records). Built from the
// pipeline's own FinishParams, so that the device finishes with the CPU's values.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/gpu/kernels.h"
#include "zorva/pipeline/finish/params.h"

namespace zorva::gpu::params {

inline constexpr std::size_t FINISH_WORDS = 218;
static_assert(FINISH_WORDS <= kernels::PARAM_WORDS, "a dispatch passes the whole block");

// Block order; a field's offset is the sum of the widths before it.
inline constexpr std::array<kernels::Field, 67> FINISH_FIELDS = {{
    {"W"},          {"H"},           {"NMASK"},        {"MASK_OFF"},     {"SRGB_OFF"},    {"CURVE_OFF"},
    {"CURVES"},     {"GAIN"},        {"EV"},           {"AIR"},          {"AIR_PRE"},     {"HL"},
    {"SH"},         {"CLAR"},        {"TEX"},          {"DEHAZE"},       {"SHARPEN"},     {"SHARPEN_MASK"},
    {"SHARPEN_GAIN"}, {"SHARPEN_LIM"}, {"HAS_SHARP"},  {"SHARP_OFF"},    {"HAS_CLAR"},    {"HAS_TEX"},
    {"HAS_DARK"},   {"HAS_CHROMA"},  {"OPS_IDENTITY"}, {"VIBRANCE"},     {"SATURATION"},  {"MIXER"},
    {"MIX_HUE", 8}, {"MIX_SAT", 8},  {"MIX_LUM", 8},   {"NPC"},          {"PC", 80},      {"BW"},
    {"BW_MIX", 8},  {"GRADING"},     {"WHEELS", 12},   {"BLENDING"},     {"BALANCE"},     {"SKIN"},
    {"BANDH", 8},   {"VIG"},         {"VIG_AMOUNT"},   {"VIG_START"},    {"VIG_WIDTH"},   {"VIG_ASPECT_MIX"},
    {"VIG_POWER"},  {"VIG_HL"},      {"VIG_STYLE"},    {"VIG_VIEW", 4},  {"GRAIN"},       {"GRAIN_AMT"},
    {"GRAIN_SC"},   {"GRAIN_ROUGH"}, {"GRAIN_SEED"},   {"GRAIN_AFF", 6}, {"REFINE_SAT"},  {"CALIB"},
    {"CALIB_M", 9}, {"SHADOW_TINT"}, {"OUT_M", 9},     {"OUT_Y", 3},     {"OUT_TRC"},     {"OUT_GAMMA"},
    {"Y0"},
}};

// The word offset of a field, or FINISH_WORDS when the table has no such name.
std::uint32_t finish_offset(std::string_view name);

// The finish kernel's optional steps, in the order of their specialisation constants. A step
// the block turns off is a no-op in the full kernel; a software device, which runs both sides
// of every branch, compiles it out of a pipeline of the block's own.
inline constexpr std::array<std::string_view, 18> FINISH_FEATURES = {
    "MASKS", "CHROMA", "TEXTURE", "DARK",  "CLARITY",  "SHARPEN", "CALIB", "SHADOW_TINT", "COLOUR",
    "MIXER", "POINTS", "BW",      "GRADING", "VIBRANCE", "VIGNETTE", "CURVES", "GRAIN", "TRC",
};

// The constants' values for a block (1 where its words turn the step on, 0 where the kernel
// would skip it), in FINISH_FEATURES order.
std::array<std::uint32_t, FINISH_FEATURES.size()> finish_features(const std::array<std::uint32_t, FINISH_WORDS>& words);

// The table buffer's fixed parts.
inline constexpr std::size_t TONE_N = 4096;
inline constexpr std::size_t CHROMA_N = 8;
inline constexpr std::size_t SRGB_WORDS = 4097;
inline constexpr std::size_t CURVE_N = 1024;

// Which prepared planes exist on the device.
struct FinishPlanes {
    bool has_sharp = false;
    std::uint32_t sharp_off = 0;  // word index of the sharpen base inside the texture binding
    bool clarity = false;
    bool texture = false;
    bool dark = false;
    bool chroma = false;  // the blurred chromaticity follows the mask planes
};

struct FinishBlock {
    std::array<std::uint32_t, FINISH_WORDS> words{};
    std::vector<float> aux;
};

// The block and table of one render: one mask-term record per mask plane, in plane order.
// Fails (an internal error: the render goes to the CPU) on a curve table not of 1024 values.
std::expected<FinishBlock, base::ErrorCause> finish_block(const pipeline::finish::FinishParams& p,
                                                     std::span<const pipeline::finish::MaskTerms> masks,
                                                     const FinishPlanes& planes);

}  // namespace zorva::gpu::params
