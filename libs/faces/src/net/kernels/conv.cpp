// Convolution by the pointwise method (the input planes multiplied directly) or the column
// method (chunks of a column matrix and their product); groups of one channel go to
// conv_direct.

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "zorva/base/sgemm.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/shape.h"
#include "net/kernels/conv_common.h"
#include "try.h"

namespace zorva::faces::net::kernels {

namespace {

using U = std::uint64_t;

// [at, at + n) lies within a buffer of `size` values.
bool within(std::size_t size, U at, U n) {
    // Offset and length are added with an overflow check, because a wrapped sum would pass as
    // small: at = 2^64 - 1 with n = 2 would give an end of 1.
    U end = 0;
    return !__builtin_add_overflow(at, n, &end) && end <= size;
}

// Filled once by `conv` and then only read by `pointwise` and `columns`. The two spans are views,
// so the values they point at must outlive the plan.
struct ConvPlan {
    U c = 0, h = 0, w = 0;  // input
    // mg and cg are output and input channels per group; k = cg × kh × kw is the height of the
    // column matrix, so 16 channels under a 3 × 3 kernel give 144 rows.
    U m = 0, mg = 0, cg = 0, group = 0, kh = 0, kw = 0, k = 0;
    U out_h = 0, out_w = 0, positions = 0;
    detail::ConvSizes s;
    std::span<const float> weights;
    std::span<const float> bias;  // empty without one
};

// One row of the column matrix, built position by position (general strides and pads).
std::expected<void, NetError> general_row(const ConvPlan& p, std::span<const float> plane, U ky, U kx, U first,
                                          std::span<float> row) {
    // Signed arithmetic throughout, since pads make input coordinates negative: kx = 0 with left =
    // 1 gives shift_x = -1.
    const auto W = static_cast<std::int64_t>(p.w), H = static_cast<std::int64_t>(p.h);
    const auto sw = static_cast<std::int64_t>(p.s.stride_w);
    const std::int64_t shift_x = static_cast<std::int64_t>(kx) - static_cast<std::int64_t>(p.s.left);
    // Output columns whose input column lies inside: ox × sw + shift_x within [0, W).
    const std::int64_t lo = shift_x >= 0 ? 0 : (-shift_x + sw - 1) / sw;
    // The -1 for "no column" has to be chosen explicitly, because division truncates toward zero
    // and -1 / 2 would name column 0 as valid. With W = 5, shift_x = 1 and sw = 2, hi is 1: output
    // column 1 reads input column 3, while column 2 would read 5.
    const std::int64_t hi = W - 1 - shift_x < 0 ? -1 : (W - 1 - shift_x) / sw;  // last, inclusive
    std::size_t q = 0;
    // A chunk may start and end in the middle of an output row, so each pass handles the rest of
    // one output row. With out_w = 10, first = 25 and 12 values, the runs are 5 (row 2, columns 5
    // to 9) and 7 (row 3, columns 0 to 6).
    while (q < row.size()) {
        const U pos = first + q;
        const U oy = pos / p.out_w, ox0 = pos % p.out_w;
        const std::size_t run = static_cast<std::size_t>(std::min<U>(p.out_w - ox0, row.size() - q));
        if (!within(row.size(), q, run)) return shape_err("short im2col row");
        float* dst = row.data() + q;
        const std::int64_t iy = static_cast<std::int64_t>(oy * p.s.stride_h + ky) - static_cast<std::int64_t>(p.s.top);
        const auto a = static_cast<std::int64_t>(ox0), b = a + static_cast<std::int64_t>(run);  // [a, b)
        // Clamping the end to at least `from` turns a run without valid columns into an empty
        // range instead of a negative length.
        const std::int64_t from = std::clamp(lo, a, b), to = std::clamp(hi + 1, from, b);
        // The whole run is zero when its input row lies in the top or bottom padding, or when none
        // of its columns falls inside the image.
        if (iy < 0 || iy >= H || from >= to) {
            std::fill_n(dst, run, 0.0f);
        } else {
            const std::size_t before = static_cast<std::size_t>(from - a), inside = static_cast<std::size_t>(to - from);
            if (before + inside > run) return shape_err("short im2col padding");
            // Zeros, source values and zeros together cover the whole run. Nothing may be left
            // out, because the scratch row still holds values from earlier use.
            std::fill_n(dst, before, 0.0f);
            const U src_row = static_cast<U>(iy) * p.w;
            const U first_x = static_cast<U>(from * sw + shift_x);
            // Distance from the first to the last value read, inclusive: 3 values at stride 2 span
            // 5. It must also fit in the image row, or the read could run on into the next row
            // while still inside the plane.
            const U span_len = (inside - 1) * static_cast<U>(sw) + 1;
            if (!within(plane.size(), src_row + first_x, span_len) || first_x + span_len > p.w)
                return shape_err("short im2col source row");
            const float* src = plane.data() + src_row + first_x;
            if (sw == 1) {
                std::memcpy(dst + before, src, inside * sizeof(float));
            } else {
                for (std::size_t i = 0; i < inside; ++i) dst[before + i] = src[i * static_cast<std::size_t>(sw)];
            }
            std::fill(dst + before + inside, dst + run, 0.0f);
        }
        q += run;
    }
    return {};
}

// With a 1 × 1 kernel, stride 1 and no pads, the column matrix of a group is exactly its cg input
// planes of P values, so the product reads `x` and writes `out` without scratch.
std::expected<void, NetError> pointwise(const ConvPlan& p, const Tensor& x, Tensor& out) {
    const U P = p.positions;
    for (U g = 0; g < p.group; ++g) {
        // Group g owns consecutive blocks in all three buffers. With mg = 4, cg = 3 and P = 100,
        // group 1 starts at weight 12, input value 300 and output value 400.
        const U w_at = g * p.mg * p.cg, in_at = g * p.cg * P, out_at = g * p.mg * P;
        if (!within(p.weights.size(), w_at, p.mg * p.cg)) return shape_err("short convolution weights");
        if (!within(x.data().size(), in_at, p.cg * P)) return shape_err("short pointwise input");
        if (!within(out.data().size(), out_at, p.mg * P)) return shape_err("short pointwise output");
        ZF_DO(multiply(p.weights.subspan(w_at, p.mg * p.cg), std::span(x.data()).subspan(in_at, p.cg * P),
                       std::span(out.data()).subspan(out_at, p.mg * P), p.mg, p.cg, P));
        for (U n = 0; n < p.mg; ++n) {
            const U channel = g * p.mg + n;
            // A channel without a bias value, or with a zero one, already has its final result
            // from the product.
            if (channel >= p.bias.size() || p.bias[channel] == 0.0f) continue;
            const float b = p.bias[channel];
            float* o = out.data().data() + channel * P;
            for (U i = 0; i < P; ++i) o[i] += b;
        }
    }
    return {};
}

// Cuts the output positions of each group into chunks of at most CHUNK, builds a k × J matrix
// whose columns are the input patches of J positions, multiplies it by the group's mg × k weights
// and stores the block plus bias. Scratch size thus depends on the chunk, not on the image.
std::expected<void, NetError> columns(const ConvPlan& p, const Tensor& x, Tensor& out, Scratch& scratch) {
    const U P = p.positions, plane_size = p.h * p.w;
    // `shifted_plane` needs one constant offset between output and input position, which holds
    // only at stride 1 with equal widths. Heights may differ, since a missing or extra row does
    // not change the offset.
    const bool fast = p.s.stride_h == 1 && p.s.stride_w == 1 && p.out_w == p.w;
    for (U g = 0; g < p.group; ++g) {
        const U w_at = g * p.mg * p.k;
        if (!within(p.weights.size(), w_at, p.mg * p.k)) return shape_err("short convolution weights");
        const auto wg = p.weights.subspan(w_at, p.mg * p.k);
        for (U s = 0; s < P; s += CHUNK) {
            // The last chunk may be shorter. Both scratch matrices are packed with row length J,
            // not CHUNK, so the row offsets below must use J as well.
            const U J = std::min<U>(CHUNK, P - s);
            ZF_TRY(cols, storage(scratch.columns, J * p.k));
            for (U j = 0; j < p.cg; ++j) {
                const U plane_at = (g * p.cg + j) * plane_size;
                if (!within(x.data().size(), plane_at, plane_size)) return shape_err("short convolution input");
                const auto plane = std::span(x.data()).subspan(plane_at, plane_size);
                for (U ky = 0; ky < p.kh; ++ky)
                    for (U kx = 0; kx < p.kw; ++kx) {
                        // Row order must match the flattened [Cg, kH, kW] weights, or taps would
                        // meet the wrong inputs. With a 3 × 3 kernel, j = 1, ky = 2, kx = 0 gives
                        // row 15.
                        const U r = (j * p.kh + ky) * p.kw + kx;
                        const auto row = cols->subspan(r * J, J);
                        if (fast)
                            ZF_DO(shifted_plane(plane, p.w, ky, kx, p.s.top, p.s.left, s, row));
                        else
                            ZF_DO(general_row(p, plane, ky, kx, s, row));
                    }
            }
            // A separate buffer from the columns, so growing it here leaves the `cols` span valid.
            ZF_TRY(block, storage(scratch.block, J * p.mg));
            ZF_DO(multiply(wg, *cols, *block, p.mg, p.k, J));
            for (U n = 0; n < p.mg; ++n) {
                const U channel = g * p.mg + n, at = channel * P + s;
                if (!within(out.data().size(), at, J)) return shape_err("short convolution output");
                const float b = channel < p.bias.size() ? p.bias[channel] : 0.0f;
                float* o = out.data().data() + at;
                const float* v = block->data() + n * J;
                // Assigns rather than adds: each position belongs to one chunk, whose product is
                // already the full sum over k.
                for (U q = 0; q < J; ++q) o[q] = b + v[q];
            }
        }
    }
    return {};
}

}  // namespace

std::expected<Tensor, NetError> conv(const graph::Node& node, const Tensor& x, const graph::Graph& g, Scratch& scratch) {
    const auto& xs = x.shape();
    if (xs.size() != 4 || xs[0] != 1) return std::unexpected(not_an_image(xs));
    ZF_TRY(w, detail::conv_weights(node, g));
    const auto wd = w->dims;
    // Also taken by an ungrouped convolution over a single input channel. `conv_direct` reads the
    // node again and makes its own checks, so nothing below applies to it.
    if (wd[1] == 1) return conv_direct(node, x, g);

    ConvPlan p;
    p.c = xs[1], p.h = xs[2], p.w = xs[3];
    p.m = wd[0], p.cg = wd[1], p.kh = wd[2], p.kw = wd[3], p.group = w->group;
    ZF_TRY(sizes, detail::conv_sizes(node, p.h, p.w, "padding overflow"));
    p.s = *sizes;
    U channels = 0;
    // These checks guard the arithmetic below: `conv_weights` lets a group of 0 through, which
    // would divide by zero, and a kernel larger than the padded input would wrap the unsigned
    // subtractions.
    if (p.group < 1 || __builtin_mul_overflow(p.group, p.cg, &channels) || channels != p.c || p.s.padded_h < p.kh ||
        p.s.padded_w < p.kw || p.kh == 0 || p.kw == 0)
        return shape_err("invalid convolution shape");
    p.mg = p.m / p.group;
    p.k = p.cg * p.kh * p.kw;
    // A height of 7 with pads 1 and 1, kernel 3 and stride 2 gives (9 - 3) / 2 + 1 = 4 rows.
    p.out_h = (p.s.padded_h - p.kh) / p.s.stride_h + 1;
    p.out_w = (p.s.padded_w - p.kw) / p.s.stride_w + 1;
    p.positions = p.out_h * p.out_w;
    p.weights = w->values;
    ZF_TRY(out, Tensor::zeros({1, p.m, p.out_h, p.out_w}));
    // The third input is optional; without it `p.bias` stays empty, which both methods treat as
    // zero.
    if (node.inputs.size() > 2 && !node.inputs[2].empty()) {
        ZF_TRY(bias, shape::floats(node, g, 2));
        p.bias = *bias;
    }
    // Kernel size alone is not enough: a stride or a pad would break the match between input and
    // output positions that `pointwise` relies on.
    const bool one_by_one = p.s.stride_h == 1 && p.s.stride_w == 1 && p.kh == 1 && p.kw == 1 && p.s.top == 0 &&
                            p.s.left == 0 && p.s.bottom == 0 && p.s.right == 0;
    if (one_by_one)
        ZF_DO(pointwise(p, x, *out));
    else
        ZF_DO(columns(p, x, *out, scratch));
    // The move hands over the tensor held in `out`; returning `*out` plainly would copy it.
    return std::move(*out);
}

// Treats the plane as one flat array in which position p reads p + d, so a row costs one copy plus
// clearing the columns where the shift crossed an image edge. With width 5, ky = kx = 0 and pads
// of 1, d is -6: position 6 rightly reads 0, but position 10 would read 4, the end of the row
// above its own, and must become zero.
std::expected<void, NetError> shifted_plane(std::span<const float> plane, std::size_t width, std::size_t ky,
                                            std::size_t kx, std::size_t top, std::size_t left, std::size_t first,
                                            std::span<float> row) {
    const std::size_t J = row.size();
    if (width == 0 || plane.size() % width != 0) return shape_err("short shifted source");
    std::int64_t d = 0, dy = 0, dx = 0;
    if (__builtin_sub_overflow(static_cast<std::int64_t>(ky), static_cast<std::int64_t>(top), &dy) ||
        __builtin_sub_overflow(static_cast<std::int64_t>(kx), static_cast<std::int64_t>(left), &dx) ||
        __builtin_mul_overflow(dy, static_cast<std::int64_t>(width), &d) || __builtin_add_overflow(d, dx, &d))
        return shape_err("shifted source overflow");
    std::int64_t end = 0;  // one past the last position of the row
    if (__builtin_add_overflow(static_cast<std::int64_t>(first), static_cast<std::int64_t>(J), &end))
        return shape_err("shifted length overflow");
    // Covers the positions that the copy leaves out because their source lies above or below the
    // plane.
    std::fill(row.begin(), row.end(), 0.0f);
    // Positions p with p + d within the plane.
    const auto size = static_cast<std::int64_t>(plane.size());
    // With first = 0, J = 15, d = -6 and a plane of 25, lo is 6 and hi is 15: nine values go from
    // source 0 to row offset 6.
    const std::int64_t lo = std::max<std::int64_t>(static_cast<std::int64_t>(first), -d);
    const std::int64_t hi = std::min<std::int64_t>(end, size - d);
    if (lo < hi) {
        const std::int64_t dst = lo - static_cast<std::int64_t>(first), src = lo + d;
        if (dst < 0 || dst + (hi - lo) > static_cast<std::int64_t>(J)) return shape_err("short shifted destination");
        if (src < 0 || src + (hi - lo) > size) return shape_err("short shifted source");
        std::memcpy(row.data() + dst, plane.data() + src, static_cast<std::size_t>(hi - lo) * sizeof(float));
    }
    // Where the flat shift wrapped into the neighbouring image row: columns below left − kx
    // and from width + left − kx on.
    const std::int64_t W = static_cast<std::int64_t>(width);
    // At most one stripe is non-empty: with W = 5, dx = -1 clears column 0 and dx = 1 clears
    // column 4. The clamp handles shifts wider than the image.
    const std::int64_t left_stripe = std::clamp<std::int64_t>(-dx, 0, W);           // columns [0, left_stripe)
    const std::int64_t right_from = std::clamp<std::int64_t>(W - dx, 0, W);         // columns [right_from, W)
    if (left_stripe == 0 && right_from == W) return {};
    std::int64_t row_start = 0;
    // Start of the image row that contains `first`, which may lie before the chunk: first = 12
    // with W = 5 gives 10. `clear` cuts each stripe to the chunk.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(first) / W, W, &row_start))
        return shape_err("shifted destination overflow");
    for (; row_start < end; row_start += W) {
        const auto clear = [&](std::int64_t a, std::int64_t b) -> std::expected<void, NetError> {
            a = std::max(a + row_start, static_cast<std::int64_t>(first));
            b = std::min(b + row_start, end);
            if (a >= b) return {};
            const std::int64_t at = a - static_cast<std::int64_t>(first);
            if (at < 0 || at + (b - a) > static_cast<std::int64_t>(J)) return shape_err("short border stripe");
            std::fill_n(row.data() + at, b - a, 0.0f);
            return {};
        };
        ZF_DO(clear(0, left_stripe));
        ZF_DO(clear(right_from, W));
    }
    return {};
}

// The buffer only grows, and the span covers exactly n values of it. Old contents remain, so
// callers must overwrite them, and growth invalidates earlier spans of the same buffer.
std::expected<std::span<float>, NetError> storage(std::vector<float>& buffer, std::size_t n) {
    if (n > SCRATCH_LIMIT) return shape_err("convolution scratch exceeds the limit");
    if (buffer.size() < n) {
        try {
            buffer.reserve(n);  // exactly n: one allocation per new largest need
            buffer.resize(n, 0.0f);
        } catch (const std::bad_alloc&) {
            return shape_err("not enough memory for convolution scratch");
        } catch (const std::length_error&) {
            return shape_err("not enough memory for convolution scratch");
        }
    }
    if (buffer.size() < n) return shape_err("missing convolution scratch");
    return std::span(buffer).first(n);
}

// Computes c = a × b for dense row-major matrices of m × k, k × n and m × n. The old contents of c
// are ignored (beta is 0), which `columns` needs because its block is reused from chunk to chunk.
std::expected<void, NetError> multiply(std::span<const float> a, std::span<const float> b, std::span<float> c,
                                       std::size_t m, std::size_t k, std::size_t n) {
    std::size_t mk = 0, kn = 0, mn = 0;
    // Sizes must match exactly, not just suffice, since the leading dimensions passed below assume
    // rows without gaps.
    if (m == 0 || k == 0 || n == 0 || __builtin_mul_overflow(m, k, &mk) || __builtin_mul_overflow(k, n, &kn) ||
        __builtin_mul_overflow(m, n, &mn) || a.size() != mk || b.size() != kn || c.size() != mn)
        return shape_err("invalid GEMM dimensions");
    const auto done = base::sgemm(1.0f, {a, m, k, k}, {b, k, n, n}, 0.0f, {c, m, n, n});
    if (!done)
        return shape_err(done.error() == base::SgemmFault::memory ? "not enough memory for convolution scratch"
                                                                  : "invalid GEMM dimensions");
    return {};
}

}  // namespace zorva::faces::net::kernels
