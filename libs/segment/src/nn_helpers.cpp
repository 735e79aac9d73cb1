// Small tensor helpers of the networks: padding masks, box forms, the inverse sigmoid and the
// sine position grid.

#include <cmath>
#include <limits>
#include <numbers>

#include "zorva/segment/nn.h"

namespace zorva::segment::nn {

// Builds small tensors from plain numbers or from other tensors. The mask and the position grid
// are filled as host float vectors and given to Tensor::from_vec with a shape, so the index
// arithmetic here fixes the tensor layout. The box and logit forms are chains of tensor operations
// on their argument. The mask is 0 for a real entry and the lowest finite float for padding, for
// use as an additive bias.
std::expected<Tensor, Error> padding_bias(const std::vector<bool>& real, tensor::Device device) {
    std::vector<float> v(real.size());
    for (std::size_t i = 0; i < real.size(); ++i) v[i] = real[i] ? 0.0f : std::numeric_limits<float>::lowest();
    auto t = Tensor::from_vec(std::move(v), {1, 1, 1, real.size()}, device);
    if (!t) return std::unexpected(t.error());
    return std::move(*t);
}

std::expected<Tensor, Error> cxcywh_to_xyxy(const Tensor& boxes) {
    if (boxes.rank() == 0 || boxes.dim(boxes.rank() - 1) != 4)
        return std::unexpected(tensor::message("boxes of shape " + tensor::shape_text(boxes.shape())));
    // The check above lets the four one-wide slices be dereferenced. A box (0.5, 0.5, 0.2, 0.4)
    // becomes (0.4, 0.3, 0.6, 0.7).
    const std::size_t last = boxes.rank() - 1;
    const Tensor cx = *boxes.narrow(last, 0, 1), cy = *boxes.narrow(last, 1, 1);
    const Tensor half_w = tensor::affine(*boxes.narrow(last, 2, 1), 0.5f, 0.0f);
    const Tensor half_h = tensor::affine(*boxes.narrow(last, 3, 1), 0.5f, 0.0f);
    const std::vector<Tensor> parts{*tensor::sub(cx, half_w), *tensor::sub(cy, half_h), *tensor::add(cx, half_w),
                                    *tensor::add(cy, half_h)};
    auto out = tensor::cat(parts, last);
    if (!out) return std::unexpected(out.error());
    return std::move(*out);
}

std::expected<Tensor, Error> inverse_sigmoid(const Tensor& x) {
    // The lower bound applies to numerator and denominator alike, so 0 gives log(0.001), about
    // -6.9, and 1 gives about 6.9 instead of an infinity.
    constexpr float low = 0.001f, high = std::numeric_limits<float>::max();
    const Tensor unit = tensor::clamp(x, 0.0f, 1.0f);
    const Tensor top = tensor::clamp(unit, low, high);
    const Tensor bottom = tensor::clamp(tensor::affine(unit, -1.0f, 1.0f), low, high);
    auto ratio = tensor::div(top, bottom);
    if (!ratio) return std::unexpected(ratio.error());
    return tensor::log(*ratio);
}

std::expected<Tensor, Error> sine_grid(std::size_t h, std::size_t w, std::size_t d, tensor::Device device) {
    std::vector<double> dim_t(d);
    // The integer division j / 2 gives a sine channel and the cosine after it the same divisor:
    // for d = 4 they are 1, 1, 100, 100.
    for (std::size_t j = 0; j < d; ++j) dim_t[j] = std::pow(10000.0, 2.0 * double(j / 2) / double(d));
    std::vector<float> v(2 * d * h * w);
    const double two_pi = 2.0 * std::numbers::pi;
    for (std::size_t i = 1; i <= h; ++i)
        for (std::size_t x = 1; x <= w; ++x) {
            // Positions count from 1, so the last row lies just under a full turn; with h = 4 the
            // first row is about a quarter turn.
            const double ye = double(i) / (double(h) + 0.000001) * two_pi;
            const double xe = double(x) / (double(w) + 0.000001) * two_pi;
            for (std::size_t j = 0; j < d; ++j) {
                const double a = ye / dim_t[j], b = xe / dim_t[j];
                const std::size_t at = (i - 1) * w + (x - 1);
                // Channels 0 to d - 1 encode the row and d to 2d - 1 the column.
                v[j * h * w + at] = static_cast<float>(j % 2 == 0 ? std::sin(a) : std::cos(a));
                v[(d + j) * h * w + at] = static_cast<float>(j % 2 == 0 ? std::sin(b) : std::cos(b));
            }
        }
    auto t = Tensor::from_vec(std::move(v), {1, 2 * d, h, w}, device);
    if (!t) return std::unexpected(t.error());
    return std::move(*t);
}

std::vector<float> to_vec(const Tensor& t) { return t.to_vec(); }

}  // namespace zorva::segment::nn
