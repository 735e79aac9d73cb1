// The error value of the lossless JPEG decoder. Its texts are those of raw decoding, which is
// what these streams carry: "corrupt raw data: lossless JPEG: missing SOI".
#pragma once

#include <cstdint>
#include <string>

#include "zorva/base/error.h"

namespace zorva::ljpeg {

class Error {
public:
    enum class Kind : std::uint8_t { Unsupported, Corrupt, Limit };

    Error() = default;
    static Error unsupported(std::string d) { return {Kind::Unsupported, std::move(d)}; }
    static Error corrupt(std::string d) { return {Kind::Corrupt, std::move(d)}; }
    static Error limit(std::string d) { return {Kind::Limit, std::move(d)}; }

    Kind reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }
    base::ErrorKind kind() const noexcept;
    // "unsupported raw variant: …", "corrupt raw data: …", "limit exceeded: …"
    std::string message() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Kind reason, std::string detail) : reason_(reason), detail_(std::move(detail)) {}

    Kind reason_ = Kind::Corrupt;
    std::string detail_;
};

static_assert(base::LibraryError<Error>);

}  // namespace zorva::ljpeg
