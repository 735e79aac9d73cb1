#pragma once
// Why a lens-calibration file or folder could not be read. A bad file never fails a folder
// load: it is skipped and reported with one of these.

#include <cstdint>
#include <string>

#include "zorva/base/error.h"

namespace zorva::lensdb {

class Error {
public:
    enum class Kind : std::uint8_t {
        Io,        // "lens database: <detail>"
        Xml,       // "lens database: invalid XML: <detail>"
        TooLarge,  // "lens database: file too large or too deeply nested"
    };

    // `kind` tells a missing file or folder (not found) from another refusal of the system.
    static Error io(std::string detail, base::ErrorKind kind = base::ErrorKind::Io) {
        return {Kind::Io, std::move(detail), kind};
    }
    // The system's refusal `err` (an errno value) with its text, of the kind every library
    // gives that errno.
    static Error from_errno(int err, std::string detail);
    static Error xml(std::string detail) { return {Kind::Xml, std::move(detail), base::ErrorKind::Malformed}; }
    static Error too_large() { return {Kind::TooLarge, {}, base::ErrorKind::TooLarge}; }

    Kind reason() const noexcept { return reason_; }
    // The system's or the XML reader's text; empty for TooLarge.
    const std::string& detail() const noexcept { return detail_; }

    base::ErrorKind kind() const noexcept { return kind_; }
    // The text a log line shows: "lens database: " and the cause.
    std::string message() const;
    // The message without its "lens database: " prefix, for a line that already names the
    // database ("invalid XML: ...").
    std::string cause() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Kind reason, std::string detail, base::ErrorKind kind)
        : reason_(reason), detail_(std::move(detail)), kind_(kind) {}

    Kind reason_;
    std::string detail_;
    base::ErrorKind kind_;
};

static_assert(base::LibraryError<Error>);

}  // namespace zorva::lensdb
