// The error of the SQLite file reader: the reader's own plain-English text and its kind, so
// that a caller tells a damaged file, a file past the reader's bounds, a feature it does not
// read and a refused read apart without reading texts.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::sqlitefile {

class Error {
public:
    enum class Kind : std::uint8_t {
        Malformed,    // the file breaks the format's rules
        Unsupported,  // a part of the format this reader does not read
        Limit,        // past one of the reader's bounds
        Io,           // the system refused a read, or the file ended early
    };

    static Error malformed(std::string text) { return {Kind::Malformed, std::move(text)}; }
    static Error unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }
    static Error limit(std::string text) { return {Kind::Limit, std::move(text)}; }
    static Error io(std::string text) { return {Kind::Io, std::move(text)}; }

    Kind reason() const noexcept { return reason_; }
    // Malformed, Unsupported, TooLarge or Io.
    base::ErrorKind kind() const noexcept;
    // "truncated SQLite header", "WAL has too many frames", "page 3 can't be read: …"
    const std::string& message() const noexcept { return text_; }

    // The same failure told as "{context}{message}".
    Error within(std::string_view context) && {
        text_.insert(0, context);
        return std::move(*this);
    }

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Kind reason, std::string text) : reason_(reason), text_(std::move(text)) {}

    Kind reason_ = Kind::Malformed;
    std::string text_;
};

static_assert(base::LibraryError<Error>);

// "{message} ({kind})", as a failed check shows it.
std::ostream& operator<<(std::ostream& out, const Error& error);

template <class T>
using Result = std::expected<T, Error>;

}  // namespace zorva::sqlitefile
