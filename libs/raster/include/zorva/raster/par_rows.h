// Row-parallel execution.
//
//   par_rows(buffer, width, [&](std::size_t y, std::span<T> row) { ... });
//
// Cuts a packed row-major buffer into rows of `width` elements (the last one shorter when the
// length is not a multiple) and calls the kernel once per row, in parallel, on the worker pool
// (base::par_for). Blocks until every row is done; the calling thread takes part. Nested calls
// are fine.
//
// The kernel is shared by reference by all threads (never copied), may write only its own row,
// must not depend on the order of rows. A throw inside a kernel stops the rows not yet started;
// then the first exception is rethrown in the caller. With a cancel flag, no row starts once
// it is set, and the answer is Cancelled.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/raster/error.h"

namespace zorva::raster {

using base::CancelFlag;
using base::Completion;

template <class T, class Kernel>
Completion par_rows(std::span<T> buffer, std::size_t width, Kernel&& kernel, const CancelFlag* cancel = nullptr) {
    if (width == 0 || buffer.empty()) return Completion::Done;
    const std::size_t len = buffer.size();
    const std::size_t rows = len / width + (len % width != 0 ? 1 : 0);
    T* base = buffer.data();
    return base::par_for(
        rows,
        [&](std::size_t y) {
            const std::size_t start = y * width;
            const std::size_t n = (len - start) < width ? (len - start) : width;
            kernel(y, std::span<T>(base + start, n));
        },
        cancel);
}

template <class T, class Alloc, class Kernel>
Completion par_rows(std::vector<T, Alloc>& buffer, std::size_t width, Kernel&& kernel,
                    const CancelFlag* cancel = nullptr) {
    return par_rows(std::span<T>(buffer), width, std::forward<Kernel>(kernel), cancel);
}

// The same, with a failure of a kernel returned as an error value (its what() text, or
// "par_rows: row kernel failed" for a non-standard exception; a failed allocation is too
// large) instead of rethrown, and a cancelled loop as a cancelled error.
template <class T, class Kernel>
std::expected<void, RasterError> try_par_rows(std::span<T> buffer, std::size_t width, Kernel&& kernel,
                                              const CancelFlag* cancel = nullptr) {
    return base::guarded(
        [&]() -> std::expected<void, RasterError> {
            if (par_rows(buffer, width, kernel, cancel) == Completion::Cancelled) {
                return std::unexpected(RasterError{base::ErrorKind::Cancelled, "cancelled"});
            }
            return {};
        },
        [](base::ErrorKind kind, std::string_view what) {
            return RasterError{kind, what.empty() ? "par_rows: row kernel failed" : std::string(what)};
        });
}

}  // namespace zorva::raster
