// Pooling and upsampling of (B, C, H, W) maps.

#include <algorithm>
#include <cmath>

#include "gpu/ops.h"
#include "zorva/base/parallel.h"
#include "zorva/tensor/ops.h"

namespace zorva::tensor {

// Halves height and width by taking the largest value of each 2x2 window. Halving rounds down, so
// an odd last row or column is left out: a 5x7 plane gives 2x3.
std::expected<Tensor, Error> max_pool2x2(const Tensor& x_in) {
    if (x_in.rank() != 4) return std::unexpected(message("cannot pool a tensor of shape " + shape_text(x_in.shape())));
    if (detail::gpu::takes(x_in, {}, x_in.elements() / 4)) return detail::gpu::max_pool2x2(x_in);
    // The plane and row offsets below assume dense row-major values, so a permuted or otherwise
    // strided view is copied first.
    const Tensor x = x_in.contiguous();
    const std::size_t planes = x.dim(0) * x.dim(1), h = x.dim(2), w = x.dim(3), oh = h / 2, ow = w / 2;
    Tensor out = Tensor::uninitialized({x.dim(0), x.dim(1), oh, ow}, x.device());
    const float* src = x.base();
    float* dst = out.mutable_values().data();
    (void)base::par_for(planes, [&](std::size_t p) {
        const float* in = src + p * h * w;
        float* o = dst + p * oh * ow;
        for (std::size_t y = 0; y < oh; ++y)
            for (std::size_t c = 0; c < ow; ++c) {
                const float* a = in + 2 * y * w + 2 * c;
                // a[w] and a[w + 1] lie one row down. They stay inside the plane because y < h / 2
                // and c < w / 2.
                o[y * ow + c] = std::max(std::max(a[0], a[1]), std::max(a[w], a[w + 1]));
            }
    });
    return out;
}

// Each output value copies one source value, so nothing is blended. Height and width are
// independent and may also be smaller than the source.
std::expected<Tensor, Error> upsample_nearest(const Tensor& x_in, std::size_t height, std::size_t width) {
    if (x_in.rank() != 4)
        return std::unexpected(message("cannot upsample a tensor of shape " + shape_text(x_in.shape())));
    if (detail::gpu::takes(x_in, {}, x_in.dim(0) * x_in.dim(1) * height * width))
        return detail::gpu::upsample_nearest(x_in, height, width);
    const Tensor x = x_in.contiguous();
    const std::size_t planes = x.dim(0) * x.dim(1), h = x.dim(2), w = x.dim(3);
    Tensor out = Tensor::zeros({x.dim(0), x.dim(1), height, width}, x.device());
    // With no source values there is nothing to copy, and h - 1 or w - 1 would wrap around below.
    // The result stays all zeros.
    if (h == 0 || w == 0) return out;
    const double sy = double(h) / double(height), sx = double(w) / double(width);
    const float* src = x.base();
    float* dst = out.mutable_values().data();
    (void)base::par_for(planes, [&](std::size_t p) {
        const float* in = src + p * h * w;
        float* o = dst + p * height * width;
        for (std::size_t y = 0; y < height; ++y) {
            // From 3 rows to 7, y = 6 gives 6 * 3 / 7 = 2.57 and so row 2. The min keeps a product
            // rounded up to h inside the plane.
            const std::size_t iy = std::min(h - 1, std::size_t(std::floor(double(y) * sy)));
            for (std::size_t c = 0; c < width; ++c)
                o[y * width + c] = in[iy * w + std::min(w - 1, std::size_t(std::floor(double(c) * sx)))];
        }
    });
    return out;
}

}  // namespace zorva::tensor
