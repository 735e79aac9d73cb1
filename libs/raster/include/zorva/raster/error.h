// Errors of zorva_raster and the bound on image sizes taken from outside.
#pragma once

#include <cstddef>
#include <expected>
#include <stdexcept>
#include <string>

#include "zorva/base/error.h"

namespace zorva::raster {

// The error value of the fallible raster operations (errors are values).
class RasterError {
public:
    RasterError(base::ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    base::ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const RasterError&, const RasterError&) = default;

private:
    base::ErrorKind kind_;
    std::string message_;
};

static_assert(base::LibraryError<RasterError>);

// Thrown by the non-`try_` constructors and by operations whose contract a caller broke (a
// pixel vector of the wrong length, an oversized image, sampling an empty image, an unknown
// filter or orientation code). It is the "panic" of this library: it travels through
// par_rows to the caller and is reported at the command or job boundary.
class RasterFailure : public std::runtime_error {
public:
    explicit RasterFailure(const std::string& message) : std::runtime_error(message) {}
    explicit RasterFailure(const RasterError& e) : std::runtime_error(e.message()) {}
};

// The largest number of pixels an Image may hold (2^31, e.g. 46341 x 46341). Sizes that come
// from outside (file headers, requests) are checked against it before any allocation.
inline constexpr std::size_t MAX_PIXELS = std::size_t{1} << 31;

// width * height when it neither overflows nor exceeds MAX_PIXELS; otherwise an error naming
// the size.
std::expected<std::size_t, RasterError> checked_pixel_count(std::size_t width, std::size_t height);

}  // namespace zorva::raster
