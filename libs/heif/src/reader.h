// A bounds-checked big-endian cursor over borrowed bytes; every read past the end is the
// facility's truncated error naming what was being read.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zorva/heif/error.h"

namespace zorva::heif::detail {

template <class T>
using Fac = std::expected<T, FacilityError>;

// pos_ stays at or below the size of bytes_, so remaining() cannot wrap. Neither the bytes nor the
// what text is copied; both must outlive the reader.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const char* what) noexcept : bytes_(bytes), what_(what) {}

    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    std::size_t position() const noexcept { return pos_; }
    bool at_end() const noexcept { return pos_ == bytes_.size(); }

    // The cursor moves only on success, so a failed read leaves it in place. Bytes 01 02 give 258,
    // and a width of 0 gives 0 without an error.
    Fac<std::uint64_t> uint(unsigned bytes) noexcept {  // 0..8 bytes
        if (remaining() < bytes) return std::unexpected(FacilityError::truncated(what_));
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | bytes_[pos_ + i];
        pos_ += bytes;
        return v;
    }
    Fac<std::uint8_t> u8() noexcept { return narrow<std::uint8_t>(1); }
    Fac<std::uint16_t> u16() noexcept { return narrow<std::uint16_t>(2); }
    Fac<std::uint32_t> u32() noexcept { return narrow<std::uint32_t>(4); }
    Fac<std::uint64_t> u64() noexcept { return uint(8); }
    // Returns a view into the borrowed bytes, not a copy.
    Fac<std::span<const std::uint8_t>> take(std::size_t n) noexcept {
        if (remaining() < n) return std::unexpected(FacilityError::truncated(what_));
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const std::uint8_t> rest() noexcept {
        auto s = bytes_.subspan(pos_);
        pos_ = bytes_.size();
        return s;
    }
    // A NUL-terminated text; a missing terminator ends the text at the end of the data.
    std::string cstring() {
        std::string s;
        while (pos_ < bytes_.size() && bytes_[pos_] != 0) s.push_back(static_cast<char>(bytes_[pos_++]));
        // Steps over the terminator, if there was one.
        if (pos_ < bytes_.size()) ++pos_;
        return s;
    }

private:
    template <class T>
    Fac<T> narrow(unsigned n) noexcept {
        auto v = uint(n);
        if (!v) return std::unexpected(std::move(v.error()));
        // The cast loses nothing because callers pass n as the byte size of T.
        return static_cast<T>(*v);
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    const char* what_;
};

// Expands to two statements and leaves var in the surrounding scope, so it cannot be the unbraced
// body of an if. On success var is still the expected, read as *var.
#define ZH_TRY(var, expr)                                          \
    auto var = (expr);                                             \
    if (!var) return std::unexpected(std::move(var.error()))

}  // namespace zorva::heif::detail
