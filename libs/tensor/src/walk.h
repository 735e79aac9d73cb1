#pragma once
// Walking strided views row by row: the offsets of each row of the last dimension, with the
// dimensions that lie dense in every operand merged first so that rows are long.

#include <array>
#include <cstddef>
#include <vector>

#include "zorva/base/parallel.h"

namespace zorva::tensor::detail {

// The view of N operands over one shape: merged dimensions and per-operand strides.
template <std::size_t N>
struct Walk {
    std::vector<std::size_t> shape;                  // outer dimensions, then the row
    std::array<std::vector<std::size_t>, N> strides;  // per operand, same length as shape

    std::size_t row_length() const noexcept { return shape.empty() ? 1 : shape.back(); }
    std::size_t rows() const noexcept {
        std::size_t n = 1;
        for (std::size_t i = 0; i + 1 < shape.size(); ++i) n *= shape[i];
        return n;
    }
    std::size_t row_stride(std::size_t op) const noexcept { return shape.empty() ? 0 : strides[op].back(); }
    std::array<std::size_t, N> offsets(std::size_t row) const noexcept {
        std::array<std::size_t, N> off{};
        if (shape.empty()) return off;  // a single value: every dimension was 1
        for (std::size_t i = shape.size() - 1; i-- > 0;) {
            const std::size_t idx = row % shape[i];
            row /= shape[i];
            for (std::size_t k = 0; k < N; ++k) off[k] += idx * strides[k][i];
        }
        return off;
    }
};

template <std::size_t N>
Walk<N> make_walk(const std::vector<std::size_t>& shape, const std::array<std::vector<std::size_t>, N>& strides) {
    Walk<N> w;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 1) continue;  // a dimension of one moves nothing
        bool merge = !w.shape.empty();
        for (std::size_t k = 0; k < N && merge; ++k) merge = w.strides[k].back() == strides[k][i] * shape[i];
        if (merge) {
            w.shape.back() *= shape[i];
            for (std::size_t k = 0; k < N; ++k) w.strides[k].back() = strides[k][i];
        } else {
            w.shape.push_back(shape[i]);
            for (std::size_t k = 0; k < N; ++k) w.strides[k].push_back(strides[k][i]);
        }
    }
    return w;
}

// body(row, offsets) over the rows in parallel, in chunks of about `grain` values.
template <std::size_t N, class Body>
void for_rows(const Walk<N>& w, Body&& body) {
    const std::size_t rows = w.rows(), length = w.row_length();
    const std::size_t chunk = length >= 16384 ? 1 : 16384 / (length == 0 ? 1 : length);
    if (rows * length <= 32768) {
        for (std::size_t r = 0; r < rows; ++r) body(r, w.offsets(r));
        return;
    }
    (void)base::par_chunks(rows, chunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) body(r, w.offsets(r));
    });
}

}  // namespace zorva::tensor::detail
