#pragma once
// Large buffers whose size comes from a file or a picture, taken without aborting when the
// memory can't be had.

#include <cstddef>
#include <expected>
#include <new>
#include <stdexcept>

namespace zorva::denoise_core {

// make(), or no_memory() as the error when the memory can't be had.
template <class Make, class NoMemory>
auto reserve_with(Make make, NoMemory no_memory) -> std::expected<decltype(make()), decltype(no_memory())> {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return std::unexpected(no_memory());
    } catch (const std::length_error&) {
        return std::unexpected(no_memory());
    }
}

// `count` copies of `value`.
template <class Vec, class NoMemory>
auto reserve_or(std::size_t count, const typename Vec::value_type& value, NoMemory no_memory) {
    return reserve_with([&] { return Vec(count, value); }, no_memory);
}

// `count` elements left as the vector's allocator makes them (not zeroed by
// base::DefaultInitAllocator), for a buffer filled whole at once.
template <class Vec, class NoMemory>
auto reserve_for_overwrite(std::size_t count, NoMemory no_memory) {
    return reserve_with([&] { return Vec(count); }, no_memory);
}

}  // namespace zorva::denoise_core
