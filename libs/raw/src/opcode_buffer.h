// The sample buffer that apply_list works on, shared by its source files.
#pragma once

#include <cstddef>
#include <span>

#include "zorva/raw/cfa.h"
#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes::detail {

// Gives the per-opcode functions one non-owning view of the float samples and their dimensions.
// The functions take it by const reference yet can still write samples, since a const span of
// float leaves its elements mutable. The storage has to outlive the call.
struct Buffer {
    std::span<float> samples;  // exactly width * height * channels
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;
    // Not owned, and null by default, so test it before use.
    const Cfa* cfa = nullptr;
    float scale = 1.0f;
};

void fix_vignette_radial(const Buffer& b, const FixVignetteRadial& v);
void fix_bad_pixels_constant(const Buffer& b, const FixBadPixelsConstant& f);
void fix_bad_pixels_list(const Buffer& b, const FixBadPixelsList& f);
void map_table(const Buffer& b, const MapTable& m);
void map_polynomial(const Buffer& b, const MapPolynomial& m);
void gain_map(const Buffer& b, const GainMap& g);
void delta_per_row(const Buffer& b, const DeltaPerRow& d);
void delta_per_column(const Buffer& b, const DeltaPerColumn& d);
void scale_per_row(const Buffer& b, const ScalePerRow& s);
void scale_per_column(const Buffer& b, const ScalePerColumn& s);

}  // namespace zorva::raw::opcodes::detail
