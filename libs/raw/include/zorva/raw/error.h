// The error value of the raw library; its text is shown to the user.
#pragma once

#include <cstdint>
#include <string>

#include "zorva/ljpeg/error.h"
#include "zorva/tiff/error.h"

namespace zorva::raw {

class RawError {
public:
    enum class Kind : std::uint8_t { NotRaw, Unsupported, Corrupt, Limit, Tiff, Cancelled, Internal };

    RawError() = default;
    static RawError not_raw() { return {}; }
    static RawError unsupported(std::string d) { return {Kind::Unsupported, std::move(d), {}}; }
    static RawError corrupt(std::string d) { return {Kind::Corrupt, std::move(d), {}}; }
    static RawError limit(std::string d) { return {Kind::Limit, std::move(d), {}}; }
    static RawError from(tiff::TiffError e) { return {Kind::Tiff, {}, std::move(e)}; }
    // The lossless JPEG decoder's error, with the same kind and text.
    static RawError from(const ljpeg::Error& e);
    static RawError cancelled() { return {Kind::Cancelled, {}, {}}; }
    static RawError internal(std::string d) { return {Kind::Internal, std::move(d), {}}; }

    Kind reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }     // Unsupported, Corrupt, Limit, Internal
    const tiff::TiffError& tiff() const noexcept { return tiff_; }   // Tiff

    base::ErrorKind kind() const noexcept;
    // "corrupt raw data: lossless JPEG: missing SOI", ...
    std::string message() const;

    friend bool operator==(const RawError&, const RawError&) = default;

private:
    RawError(Kind reason, std::string detail, tiff::TiffError tiff)
        : reason_(reason), detail_(std::move(detail)), tiff_(std::move(tiff)) {}

    Kind reason_ = Kind::NotRaw;
    std::string detail_;
    tiff::TiffError tiff_{};
};

static_assert(base::LibraryError<RawError>);

}  // namespace zorva::raw
