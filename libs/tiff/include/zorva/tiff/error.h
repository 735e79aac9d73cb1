// The error value of the TIFF library; its text is what users are shown.
#pragma once

#include <cstdint>
#include <string>

#include "zorva/base/error.h"

namespace zorva::tiff {

class TiffError {
public:
    enum class Kind : std::uint8_t { BadHeader, Truncated, Invalid, Limit, MissingTag };

    TiffError() = default;
    static TiffError bad_header() { return {}; }
    static TiffError truncated(std::uint64_t at) { return {Kind::Truncated, at, {}, 0}; }
    static TiffError invalid(std::string what) { return {Kind::Invalid, 0, std::move(what), 0}; }
    static TiffError limit(std::string what) { return {Kind::Limit, 0, std::move(what), 0}; }
    static TiffError missing_tag(std::uint16_t t) { return {Kind::MissingTag, 0, {}, t}; }

    Kind reason() const noexcept { return reason_; }
    std::uint64_t position() const noexcept { return position_; }  // Truncated
    const std::string& text() const noexcept { return text_; }     // Invalid, Limit
    std::uint16_t tag() const noexcept { return tag_; }            // MissingTag

    // Limit is too large; every other failure is malformed input.
    base::ErrorKind kind() const noexcept;
    // "not a TIFF stream (bad header)", "data truncated at offset 4", ...
    std::string message() const;

    friend bool operator==(const TiffError&, const TiffError&) = default;

private:
    TiffError(Kind reason, std::uint64_t position, std::string text, std::uint16_t tag)
        : reason_(reason), position_(position), text_(std::move(text)), tag_(tag) {}

    Kind reason_ = Kind::BadHeader;
    std::uint64_t position_ = 0;
    std::string text_;
    std::uint16_t tag_ = 0;
};

static_assert(base::LibraryError<TiffError>);

}  // namespace zorva::tiff
