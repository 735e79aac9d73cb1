// Convolutions as matrix products: im2col in blocks of output rows for the convolution, the
// weights' transpose times the input and a scatter back for the transposed convolution.

#include <algorithm>
#include <vector>

#include "gpu/ops.h"
#include "zorva/base/parallel.h"
#include "zorva/base/sgemm.h"
#include "zorva/tensor/ops.h"

namespace zorva::tensor {
namespace {

// Values of one im2col block: this many floats per task at most.
constexpr std::size_t COLUMN_BUDGET = std::size_t{1} << 20;

// Shared by both convolutions for each of their own argument checks. The text holds only the two
// shapes, so a zero stride or dilation yields the same message as mismatched channels.
Error conv_error(const char* what, const Tensor& x, const Tensor& w) {
    return message(std::string("cannot apply a ") + what + " of weight " + shape_text(w.shape()) +
                   " to a tensor of shape " + shape_text(x.shape()));
}

// A missing bias fits; a given one must be a vector with one value per output channel, because
// fill_bias indexes it by channel without a check.
bool bias_fits(const std::optional<Tensor>& bias, std::size_t channels) {
    return !bias || (bias->rank() == 1 && bias->dim(0) == channels);
}

// Every output plane of `out` filled with its channel's bias (or left at zero).
void fill_bias(float* out, std::size_t batches, std::size_t channels, std::size_t plane,
               const std::optional<Tensor>& bias) {
    // With no bias the planes stay as the caller made them; both callers pass a tensor made by
    // Tensor::zeros.
    if (!bias) return;
    const std::vector<float> b = bias->to_vec();
    for (std::size_t n = 0; n < batches; ++n)
        for (std::size_t c = 0; c < channels; ++c) std::fill_n(out + (n * channels + c) * plane, plane, b[c]);
}

}  // namespace

// Lays the input patches out as the columns of a matrix (im2col) and multiplies the flattened
// weights by it, in blocks of output rows that run as separate tasks. One product row is one
// output channel, one column one output position.
std::expected<Tensor, Error> conv2d(const Tensor& x_in, const Tensor& w_in, const std::optional<Tensor>& bias,
                                    const Conv2dParams& p) {
    if (x_in.rank() != 4 || w_in.rank() != 4 || x_in.dim(1) != w_in.dim(1) || !bias_fits(bias, w_in.dim(0)) ||
        p.stride == 0 || p.dilation == 0)
        return std::unexpected(conv_error("convolution", x_in, w_in));
    const std::size_t batches = x_in.dim(0), channels = x_in.dim(1), height = x_in.dim(2), width = x_in.dim(3);
    const std::size_t outs = w_in.dim(0), kh = w_in.dim(2), kw = w_in.dim(3);
    // The span of input one dilated kernel covers: 3 taps with dilation 2 reach 2 × 2 + 1 = 5
    // samples. A kernel side of 0 wraps around here, which is defined for unsigned values, and the
    // next condition rejects it before the result is used.
    const std::size_t reach_y = p.dilation * (kh - 1) + 1, reach_x = p.dilation * (kw - 1) + 1;
    if (kh == 0 || kw == 0 || height + 2 * p.padding < reach_y || width + 2 * p.padding < reach_x)
        return std::unexpected(conv_error("convolution", x_in, w_in));
    // The condition above keeps this subtraction from wrapping, so there is at least one output
    // row. Height 14, padding 1, reach 3 and stride 2 give (16 − 3) / 2 + 1 = 7 rows.
    const std::size_t oh = (height + 2 * p.padding - reach_y) / p.stride + 1;
    const std::size_t ow = (width + 2 * p.padding - reach_x) / p.stride + 1;
    // Decided before anything asks for host values, since reading those of a tensor held on the
    // GPU would copy them back.
    if (detail::gpu::takes(x_in, {&w_in, bias ? &*bias : nullptr}, batches * outs * oh * ow))
        return detail::gpu::conv2d(x_in, w_in, bias, p, oh, ow);
    const Tensor x = x_in.contiguous(), w = w_in.contiguous();
    Tensor out = Tensor::zeros({batches, outs, oh, ow}, x.device());
    float* dst = out.mutable_values().data();
    fill_bias(dst, batches, outs, oh * ow, bias);
    // The length of one im2col column: all the weights of one output channel. A depth of 0 returns
    // below with just the bias, which also keeps it out of the division that sizes the chunks.
    const std::size_t depth = channels * kh * kw;
    if (batches == 0 || outs == 0 || depth == 0) return out;
    const std::size_t threads = base::concurrency();
    // Output rows per task, bounded by the column budget, though one row is taken even when it
    // alone exceeds the budget.
    std::size_t chunk = std::max<std::size_t>(1, COLUMN_BUDGET / (depth * ow));
    // Also small enough for about three tasks per thread over the whole batch: 64 rows, one image
    // and 8 threads give (64 + 23) / 24 = 3 rows per task.
    chunk = std::min(chunk, std::max<std::size_t>(1, (oh * batches + 3 * threads - 1) / (3 * threads)));
    const std::size_t pieces = (oh + chunk - 1) / chunk;
    const float* src = x.base();
    const std::span<const float> weights = w.values();
    // The product is added to the bias already in the output when there is one; otherwise beta 0
    // makes it replace what is there.
    const float beta = bias ? 1.0f : 0.0f;
    auto run = [&](std::size_t task) {
        // Task numbers run through the pieces of one image before the next. With 10 rows in chunks
        // of 4 there are 3 pieces, and task 5 is image 1, rows 8 to 10, cut short by the minimum.
        const std::size_t n = task / pieces, y0 = (task % pieces) * chunk, y1 = std::min(oh, y0 + chunk);
        const std::size_t cols = (y1 - y0) * ow;
        std::vector<float> col(depth * cols);
        const float* image = src + n * channels * height * width;
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t ky = 0; ky < kh; ++ky)
                for (std::size_t kx = 0; kx < kw; ++kx) {
                    // One matrix row per weight position, in the same channel, row, column order
                    // as the dense weights, so that the product pairs each weight with its own
                    // input sample.
                    float* row = col.data() + ((c * kh + ky) * kw + kx) * cols;
                    const float* plane = image + c * height * width;
                    for (std::size_t oy = y0; oy < y1; ++oy) {
                        // Signed, because padding puts positions before the image: output row 0
                        // with padding 1 starts at input row −1, which reads as zeros.
                        const std::ptrdiff_t iy = std::ptrdiff_t(oy * p.stride + ky * p.dilation) - std::ptrdiff_t(p.padding);
                        float* r = row + (oy - y0) * ow;
                        if (iy < 0 || iy >= std::ptrdiff_t(height)) {
                            std::fill_n(r, ow, 0.0f);
                            continue;
                        }
                        const float* line = plane + std::size_t(iy) * width;
                        for (std::size_t ox = 0; ox < ow; ++ox) {
                            const std::ptrdiff_t ix =
                                std::ptrdiff_t(ox * p.stride + kx * p.dilation) - std::ptrdiff_t(p.padding);
                            r[ox] = ix < 0 || ix >= std::ptrdiff_t(width) ? 0.0f : line[ix];
                        }
                    }
                }
        // Output planes lie oh × ow apart, so with that as the row stride the product lands
        // directly in this block's rows of each channel. Tasks cover different rows or images, so
        // their writes never overlap.
        float* c_block = dst + n * outs * oh * ow + y0 * ow;
        const base::MatrixView a{weights, outs, depth, depth, base::Transpose::no};
        const base::MatrixView b{col, depth, cols, cols, base::Transpose::no};
        // The span ends with the block in the last plane, not with the plane itself: outs − 1 full
        // strides plus one row of cols values.
        const base::MatrixOut c{std::span<float>(c_block, (outs - 1) * oh * ow + cols), outs, cols, oh * ow};
        (void)base::sgemm(1.0f, a, b, beta, c);
    };
    if (batches * pieces == 1)
        run(0);
    else
        (void)base::par_for(batches * pieces, run);
    return out;
}

// Multiplies the transposed weights by the input, which gives each input position's contribution
// through each weight, then adds these into the output planes where the kernel puts them.
std::expected<Tensor, Error> conv_transpose2d(const Tensor& x_in, const Tensor& w_in,
                                              const std::optional<Tensor>& bias, const ConvTranspose2dParams& p) {
    if (x_in.rank() != 4 || w_in.rank() != 4 || x_in.dim(1) != w_in.dim(0) || !bias_fits(bias, w_in.dim(1)) ||
        p.stride == 0 || p.dilation == 0 || w_in.dim(2) == 0 || w_in.dim(3) == 0)
        return std::unexpected(conv_error("transposed convolution", x_in, w_in));
    const std::size_t batches = x_in.dim(0), channels = x_in.dim(1), height = x_in.dim(2), width = x_in.dim(3);
    const std::size_t outs = w_in.dim(1), kh = w_in.dim(2), kw = w_in.dim(3);
    // Must come before the sizes below, where height − 1 and width − 1 would wrap.
    if (height == 0 || width == 0) return std::unexpected(conv_error("transposed convolution", x_in, w_in));
    // The output size before padding is trimmed from both sides. Height 14, stride 2, kernel 2 and
    // no padding give 26 + 1 + 0 + 1 = 28 rows.
    const std::size_t full_y = (height - 1) * p.stride + p.dilation * (kh - 1) + p.output_padding + 1;
    const std::size_t full_x = (width - 1) * p.stride + p.dilation * (kw - 1) + p.output_padding + 1;
    // Leaves at least one output row and column, and keeps the subtraction that follows from
    // wrapping.
    if (full_y <= 2 * p.padding || full_x <= 2 * p.padding)
        return std::unexpected(conv_error("transposed convolution", x_in, w_in));
    const std::size_t oh = full_y - 2 * p.padding, ow = full_x - 2 * p.padding;
    if (detail::gpu::takes(x_in, {&w_in, bias ? &*bias : nullptr}, batches * outs * oh * ow))
        return detail::gpu::conv_transpose2d(x_in, w_in, bias, p, oh, ow);
    Tensor out = Tensor::zeros({batches, outs, oh, ow}, x_in.device());
    float* dst = out.mutable_values().data();
    // The bias goes in first because the scatter below only adds to the output.
    fill_bias(dst, batches, outs, oh * ow, bias);
    // The weights become channels × (outs·kh·kw); transposed, they multiply one image seen as
    // channels × positions.
    auto wt = w_in.reshape({channels, outs * kh * kw});
    if (!wt) return std::unexpected(wt.error());
    auto wtt = wt->transpose(0, 1);
    const Tensor x = x_in.contiguous();
    for (std::size_t n = 0; n < batches; ++n) {
        auto one = x.narrow(0, n, 1);
        if (!one) return std::unexpected(one.error());
        auto xb = one->reshape({channels, height * width});
        if (!xb) return std::unexpected(xb.error());
        auto cols = matmul(*wtt, *xb);  // (outs·kh·kw, height·width)
        if (!cols) return std::unexpected(cols.error());
        const float* col = cols->base();
        float* image = dst + n * outs * oh * ow;
        (void)base::par_for(outs, [&](std::size_t o) {
            // Contributions of neighbouring inputs can land on the same output sample, so the work
            // is split by output channel: each task adds into its own plane alone and no two tasks
            // touch one value.
            float* plane = image + o * oh * ow;
            for (std::size_t ky = 0; ky < kh; ++ky)
                for (std::size_t kx = 0; kx < kw; ++kx) {
                    const float* row = col + ((o * kh + ky) * kw + kx) * height * width;
                    for (std::size_t iy = 0; iy < height; ++iy) {
                        // The forward mapping of the convolution run the other way: input row iy
                        // lands at iy × stride + ky × dilation − padding. With padding 1, input
                        // row 0 through kernel row 0 lands at −1 and is dropped, which is how the
                        // padding is trimmed.
                        const std::ptrdiff_t oy = std::ptrdiff_t(iy * p.stride + ky * p.dilation) - std::ptrdiff_t(p.padding);
                        if (oy < 0 || oy >= std::ptrdiff_t(oh)) continue;
                        float* line = plane + std::size_t(oy) * ow;
                        const float* in = row + iy * width;
                        for (std::size_t ix = 0; ix < width; ++ix) {
                            const std::ptrdiff_t ox =
                                std::ptrdiff_t(ix * p.stride + kx * p.dilation) - std::ptrdiff_t(p.padding);
                            if (ox >= 0 && ox < std::ptrdiff_t(ow)) line[ox] += in[ix];
                        }
                    }
                }
        });
    }
    return out;
}

}  // namespace zorva::tensor
