// What libtiff's client procedures over bytes in memory share, for reading and for writing: a
// position within the bytes, and the first error of one open handle (no global handlers).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include <tiffio.h>

namespace zorva::codecs::tiff_codec {

// Copies from `bytes` at `pos` onwards, as much as there is.
inline tmsize_t read_at(std::span<const std::uint8_t> bytes, std::uint64_t& pos, void* buf, tmsize_t size) {
    if (size <= 0 || pos >= bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), bytes.size() - pos);
    std::memcpy(buf, bytes.data() + pos, n);
    pos += n;
    return static_cast<tmsize_t>(n);
}

inline toff_t seek_within(std::uint64_t& pos, std::uint64_t size, toff_t off, int whence) {
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = pos;
    if (whence == SEEK_END) base = size;
    if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
    pos = base + off;
    return pos;
}

// libtiff's message, kept when it is the first; the handler has then dealt with it.
inline int keep_first_error(std::string& error, const char* module, const char* fmt, va_list ap) {
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        error = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1;
}

inline int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace zorva::codecs::tiff_codec
