// Matrix products and linear maps: the one sgemm, tiled over the worker pool.

#include <algorithm>

#include "gpu/ops.h"
#include "zorva/base/parallel.h"
#include "zorva/tensor/ops.h"

namespace zorva::tensor {
namespace {

// A 2-D slice of a tensor whose last two dimensions are rows and columns.
struct Mat {
    // Not owned: the tensor has to outlive the Mat, as matmul's locals a and b do.
    const Tensor* t;
    // rs and cs are the steps in floats between rows and between columns; storage is the count of
    // floats from base() to the last one the strides reach.
    std::size_t rows, cols, rs, cs, storage;
};

// op(A) rows [r0, r1) of a row-or-column-major matrix.
base::MatrixView rows_of(const Mat& m, std::size_t offset, std::size_t r0, std::size_t r1) {
    const std::size_t rows = r1 - r0;
    if (m.cs == 1)
        return {std::span<const float>(m.t->base() + offset + r0 * m.rs, m.storage - offset - r0 * m.rs), rows, m.cols,
                std::max<std::size_t>(m.rs, m.cols), base::Transpose::no};
    // Column-major, so rs is 1 and the slice is described as its transpose. With 3 rows, 4 columns
    // and cs = 3, rows [1, 3) start at float 1 and form a 4 by 2 matrix with a step of 3, read
    // transposed.
    return {std::span<const float>(m.t->base() + offset + r0 * m.rs, m.storage - offset - r0 * m.rs), m.cols, rows,
            std::max<std::size_t>(m.cs, rows), base::Transpose::yes};
}
// op(B) columns [c0, c1).
base::MatrixView cols_of(const Mat& m, std::size_t offset, std::size_t c0, std::size_t c1) {
    const std::size_t cols = c1 - c0;
    if (m.cs == 1)
        return {std::span<const float>(m.t->base() + offset + c0, m.storage - offset - c0), m.rows, cols,
                std::max<std::size_t>(m.rs, cols), base::Transpose::no};
    return {std::span<const float>(m.t->base() + offset + c0 * m.cs, m.storage - offset - c0 * m.cs), cols, m.rows,
            std::max<std::size_t>(m.cs, m.rows), base::Transpose::yes};
}

// The tensor itself when its last two dimensions are row- or column-major, else a dense copy.
Tensor matrix_ready(const Tensor& t) {
    const std::size_t r = t.rank();
    const auto& s = t.strides();
    const std::size_t rows = t.dim(r - 2), cols = t.dim(r - 1);
    // Row-major means adjacent columns and rows that do not overlap; a dimension of length 1
    // passes with whatever stride. Shape (3, 4) is taken with strides (4, 1) or, by the next test,
    // (1, 3), but copied with (8, 2).
    if ((s[r - 1] == 1 || cols == 1) && (s[r - 2] >= cols || rows == 1)) return t;
    if ((s[r - 2] == 1 || rows == 1) && (s[r - 1] >= rows || cols == 1)) return t;
    return t.contiguous();
}

// Shape (2, 3) with strides (4, 1) spans 1 * 4 + 2 * 1 + 1 = 7 floats, not 6.
std::size_t storage_span(const Tensor& t) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < t.rank(); ++i)
        if (t.dim(i) > 0) last += (t.dim(i) - 1) * t.strides()[i];
    return last + 1;
}

Mat mat_of(const Tensor& t) {
    const std::size_t r = t.rank();
    std::size_t rs = t.strides()[r - 2], cs = t.strides()[r - 1];
    if (t.dim(r - 1) == 1) cs = 1;  // a single column is row-major whatever its stride
    else if (t.dim(r - 2) == 1 && cs != 1) rs = 1;
    return {&t, t.dim(r - 2), t.dim(r - 1), rs, cs, storage_span(t)};
}

}  // namespace

std::expected<Tensor, Error> matmul(const Tensor& a_in, const Tensor& b_in, float scale) {
    if (a_in.rank() < 2 || b_in.rank() < 2 || a_in.dim(a_in.rank() - 1) != b_in.dim(b_in.rank() - 2))
        return std::unexpected(message("cannot multiply matrices of shapes " + shape_text(a_in.shape()) + " and " +
                                       shape_text(b_in.shape())));
    const std::size_t m = a_in.dim(a_in.rank() - 2), k = a_in.dim(a_in.rank() - 1), n = b_in.dim(b_in.rank() - 1);
    const Shape lead_a(a_in.shape().begin(), a_in.shape().end() - 2);
    const Shape lead_b(b_in.shape().begin(), b_in.shape().end() - 2);
    auto lead = broadcast_shape(lead_a, lead_b);
    if (!lead) return std::unexpected(lead.error());
    Shape full_a = *lead, full_b = *lead;
    full_a.insert(full_a.end(), {m, k});
    full_b.insert(full_b.end(), {k, n});
    auto ba = a_in.broadcast_as(full_a);
    auto bb = b_in.broadcast_as(full_b);
    if (!ba || !bb) return std::unexpected(!ba ? ba.error() : bb.error());
    // Judges the operands before broadcasting: the GPU product reads the repeated batches through
    // strides and never writes them out.
    if (detail::gpu::takes(a_in, {&b_in}, element_count(*lead) * m * n))
        return detail::gpu::matmul(*ba, *bb, *lead, scale);
    const Tensor a = matrix_ready(*ba), b = matrix_ready(*bb);
    Shape out_shape = *lead;
    out_shape.insert(out_shape.end(), {m, n});
    // With k = 0 the product is a sum of no terms, hence zeros. Past this point m, n and k are at
    // least 1, which the tile arithmetic relies on.
    if (m == 0 || n == 0 || k == 0) return Tensor::zeros(out_shape, a_in.device());
    Tensor out = Tensor::uninitialized(out_shape, a_in.device());
    float* c = out.mutable_values().data();
    const Mat ma = mat_of(a), mb = mat_of(b);
    const std::size_t batches = element_count(*lead);
    // Batch offsets of both operands (leading dimensions may be broadcast, stride 0).
    auto batch_offset = [&](const Tensor& t, std::size_t index) {
        // Peels the batch index from the last leading dimension to the first: for lead (2, 3),
        // index 4 gives 4 % 3 = 1, then 1 % 2 = 1, so the offset is one step in both dimensions.
        std::size_t off = 0;
        for (std::size_t i = lead->size(); i-- > 0;) {
            off += (index % (*lead)[i]) * t.strides()[i];
            index /= (*lead)[i];
        }
        return off;
    };
    auto one = [&](std::size_t batch, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
        const std::size_t oa = batch_offset(a, batch), ob = batch_offset(b, batch);
        const base::MatrixView va = rows_of(ma, oa, r0, r1);
        const base::MatrixView vb = cols_of(mb, ob, c0, c1);
        float* cb = c + batch * m * n + r0 * n + c0;
        // The span ends at the tile's last value, not at the end of its row: 2 rows of 3 columns
        // in an output with n = 10 cover 10 + 3 = 13 floats.
        const base::MatrixOut vc{std::span<float>(cb, (r1 - r0 - 1) * n + (c1 - c0)), r1 - r0, c1 - c0, n};
        (void)base::sgemm(scale, va, vb, 0.0f, vc);
    };
    const std::size_t threads = base::concurrency();
    const std::size_t work = batches * m * n * k;
    if (work < (1u << 18) || threads == 1) {
        for (std::size_t bt = 0; bt < batches; ++bt) one(bt, 0, m, 0, n);
        return out;
    }
    // Tiles of the output: whole batches when there are many, else row and column blocks.
    const std::size_t tn = n <= 1024 ? n : 512;
    const std::size_t col_tiles = (n + tn - 1) / tn;
    // Aims at about four tiles per thread. With 8 threads, one batch, one column tile and m =
    // 1000, want is 32 and tm is 32; with 64 such batches want is 1, so a tile takes all the rows.
    const std::size_t want = std::max<std::size_t>(1, 4 * threads / std::max<std::size_t>(batches * col_tiles, 1));
    std::size_t tm = std::max<std::size_t>(32, (m + want - 1) / want);
    tm = std::min(m, (tm + 7) / 8 * 8);
    const std::size_t row_tiles = (m + tm - 1) / tm;
    (void)base::par_for(batches * row_tiles * col_tiles, [&](std::size_t tile) {
        // Column tiles vary fastest, then row tiles, then batches: with 3 row and 2 column tiles,
        // tile 9 is batch 1, row tile 1, column tile 1. Tiles never overlap, so workers write out
        // without locking.
        const std::size_t bt = tile / (row_tiles * col_tiles), rest = tile % (row_tiles * col_tiles);
        const std::size_t r0 = (rest / col_tiles) * tm, c0 = (rest % col_tiles) * tn;
        one(bt, r0, std::min(m, r0 + tm), c0, std::min(n, c0 + tn));
    });
    return out;
}

std::expected<Tensor, Error> linear(const Tensor& x, const Tensor& weight, const std::optional<Tensor>& bias) {
    if (x.rank() < 1 || weight.rank() != 2 || x.dim(x.rank() - 1) != weight.dim(1) ||
        (bias && (bias->rank() != 1 || bias->dim(0) != weight.dim(0))))
        return std::unexpected(message("cannot apply a linear map of weight " + shape_text(weight.shape()) +
                                       (bias ? " and bias " + shape_text(bias->shape()) : std::string()) +
                                       " to a tensor of shape " + shape_text(x.shape())));
    const std::size_t in = weight.dim(1), out_width = weight.dim(0);
    const std::size_t rows = x.elements() / std::max<std::size_t>(in, 1);
    auto flat = x.reshape({rows, in});
    if (!flat) return std::unexpected(flat.error());
    // The weight is stored as (out, in), so x multiplies its transpose: x (2, 5, 8) becomes (10,
    // 8), times (8, 4) gives (10, 4), reshaped to (2, 5, 4) at the end.
    auto wt = weight.transpose(0, 1);
    auto y = matmul(*flat, *wt);
    if (!y) return y;
    Shape shape = x.shape();
    shape.back() = out_width;
    if (bias) {
        auto with_bias = add(*y, *bias);
        if (!with_bias) return with_bias;
        return with_bias->reshape(shape);
    }
    return y->reshape(shape);
}

}  // namespace zorva::tensor
