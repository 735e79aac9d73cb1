#pragma once
// Large buffers whose size comes from a file or a picture, taken without aborting when the
// memory can't be had.

#include <cstddef>
#include <expected>
#include <new>
#include <stdexcept>

namespace zorva::denoise_core {

// `count` copies of `value`, or `no_memory()` as the error.
template <class Vec, class NoMemory>
auto reserve_or(std::size_t count, const typename Vec::value_type& value, NoMemory no_memory)
    -> std::expected<Vec, decltype(no_memory())> {
    try {
        return Vec(count, value);
    } catch (const std::bad_alloc&) {
        return std::unexpected(no_memory());
    } catch (const std::length_error&) {
        return std::unexpected(no_memory());
    }
}

}  // namespace zorva::denoise_core
