// Row-parallel execution.
//
//   par_rows(buffer, width, [&](std::size_t y, std::span<T> row) { ... });
//
// Cuts a packed row-major buffer into rows of `width` elements (the last one shorter when the
// length is not a multiple) and calls the kernel once per row, in parallel, on oneTBB's pool
// (the global pool, or the arena of the calling worker). Blocks until every row is done; the
// calling thread takes part. Nested calls are fine (a waiting thread keeps stealing work).
//
// The kernel is shared by reference by all threads (never copied), may write only its own row,
// must not depend on the order of rows. A throw inside a kernel stops the rest of that piece's
// rows; the other pieces finish; then the first exception is rethrown in the caller.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <mutex>
#include <span>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "zorva/raster/error.h"

namespace zorva::raster {

namespace detail {

class FirstException {
public:
    void capture(std::exception_ptr e) noexcept {
        std::lock_guard lock(mutex_);
        if (!first_) first_ = std::move(e);
    }
    void rethrow_if_any() {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr first_;
};

}  // namespace detail

template <class T, class Kernel>
void par_rows(std::span<T> buffer, std::size_t width, Kernel&& kernel) {
    if (width == 0 || buffer.empty()) return;
    const std::size_t len = buffer.size();
    const std::size_t rows = len / width + (len % width != 0 ? 1 : 0);
    T* base = buffer.data();
    detail::FirstException failure;
    // An isolated context: cancellation of an enclosing algorithm never skips our rows.
    oneapi::tbb::task_group_context context(oneapi::tbb::task_group_context::isolated);
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::size_t>(0, rows),
        [&](const oneapi::tbb::blocked_range<std::size_t>& piece) {
            try {
                for (std::size_t y = piece.begin(); y != piece.end(); ++y) {
                    const std::size_t start = y * width;
                    const std::size_t n = (len - start) < width ? (len - start) : width;
                    kernel(y, std::span<T>(base + start, n));
                }
            } catch (...) {
                failure.capture(std::current_exception());
            }
        },
        oneapi::tbb::auto_partitioner(), context);
    failure.rethrow_if_any();
}

template <class T, class Alloc, class Kernel>
void par_rows(std::vector<T, Alloc>& buffer, std::size_t width, Kernel&& kernel) {
    par_rows(std::span<T>(buffer), width, std::forward<Kernel>(kernel));
}

// The same, with a failure of a kernel returned as an error value (its what() text, or
// "par_rows: row kernel failed" for a non-standard exception) instead of rethrown.
template <class T, class Kernel>
std::expected<void, RasterError> try_par_rows(std::span<T> buffer, std::size_t width, Kernel&& kernel) {
    try {
        par_rows(buffer, width, std::forward<Kernel>(kernel));
    } catch (const std::exception& e) {
        return std::unexpected(RasterError{e.what()});
    } catch (...) {
        return std::unexpected(RasterError{"par_rows: row kernel failed"});
    }
    return {};
}

}  // namespace zorva::raster
