// Opcode list 3 on the demosaiced RGB image.
#include <cstring>

#include "zorva/raw/opcode_apply.h"
#include "zorva/raw/warp.h"

namespace zorva::raw::opcodes {

namespace {

using raster::Image;
using raster::Rgb;

static_assert(sizeof(Rgb) == 3 * sizeof(float), "an Rgb pixel is three packed floats");

// Runs one per-pixel opcode over the image as a W x H x 3 sample buffer.
void apply_samples(const Opcode& op, Image<Rgb>& image) {
    const std::size_t n = image.pixel_count() * 3;
    std::vector<float> samples(n);
    std::memcpy(samples.data(), image.pixels().data(), n * sizeof(float));
    apply_list(std::span<const Opcode>(&op, 1), samples, image.width(), image.height(), 3, nullptr, 1.0f);
    std::memcpy(image.pixels().data(), samples.data(), n * sizeof(float));
}

}  // namespace

void apply_list3(std::span<const Opcode> list, Image<Rgb>& image) {
    for (const Opcode& op : applied_ops(list)) {
        if (const auto* w2 = op.get_if<WarpRectilinear2>()) {
            image = warp_rectilinear2(image, w2->sets, w2->cx, w2->cy, w2->reciprocal);
        } else if (const auto* w = op.get_if<WarpRectilinear>()) {
            image = warp_rectilinear(image, w->sets, w->cx, w->cy);
        } else if (op.is<WarpFisheye>() || op.is<TrimBounds>() || op.is<Other>()) {
            continue;
        } else {
            apply_samples(op, image);
        }
    }
}

}  // namespace zorva::raw::opcodes
