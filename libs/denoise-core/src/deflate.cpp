/*
 * Compresses and inflates raw deflate data in single calls to libdeflate, with handles that are
 * freed on every return. Failures come back as values, and inflate() also tells how many bytes it
 * wrote.
 */
#include "zorva/denoise_core/deflate.h"

#include <memory>

#include <libdeflate.h>

#include "zorva/denoise_core/reserve.h"

namespace zorva::denoise_core::deflate {

std::expected<Bytes, Fault> compress(std::span<const std::uint8_t> raw, int level) {
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!compressor) return std::unexpected(Fault::NoMemory);
    // The bound is the largest output libdeflate can need for this input and level, so the buffer
    // is big enough before compression starts; it is cut to the real length afterwards.
    auto out = reserve_for_overwrite<Bytes>(libdeflate_deflate_compress_bound(compressor.get(), raw.size()),
                                            [] { return Fault::NoMemory; });
    if (!out) return std::unexpected(out.error());
    const std::size_t n = libdeflate_deflate_compress(compressor.get(), raw.data(), raw.size(), out->data(), out->size());
    if (n == 0) return std::unexpected(Fault::NoOutput);
    out->resize(n);
    return out;
}

InflateResult inflate(std::span<const std::uint8_t> stream, std::span<std::uint8_t> into) {
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) return {Inflated::NoMemory, 0};
    std::size_t written = 0;
    switch (libdeflate_deflate_decompress(decompressor.get(), stream.data(), stream.size(), into.data(), into.size(),
                                          &written)) {
        // Because `written` is passed, libdeflate accepts a stream that ends before the buffer is
        // full. That is reported as Short, and the caller decides whether it is an error.
        case LIBDEFLATE_SUCCESS: return {written == into.size() ? Inflated::Whole : Inflated::Short, written};
        case LIBDEFLATE_INSUFFICIENT_SPACE: return {Inflated::TooLong, written};
        default: return {Inflated::Damaged, written};
    }
}

}  // namespace zorva::denoise_core::deflate
