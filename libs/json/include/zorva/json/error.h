#pragma once
// Errors of the record reader. Every text names what was met and what was expected,
// in the fixed wordings that stored files and callers match on.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::json {

class Error {
public:
    Error() = default;
    // A text met in a record is malformed unless said otherwise.
    Error(std::string message, base::ErrorKind kind = base::ErrorKind::Malformed)  // NOLINT: texts are errors
        : message_(std::move(message)), kind_(kind) {}

    base::ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    // Adds where the error was met (" at line 3 column 15").
    void append(std::string_view where) { message_ += where; }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
    base::ErrorKind kind_ = base::ErrorKind::Malformed;
};

static_assert(base::LibraryError<Error>);

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// "invalid type: {found}, expected {what}"
Error invalid_type(std::string_view found, std::string_view what);
// "invalid value: {found}, expected {what}"
Error invalid_value(std::string_view found, std::string_view what);
// "invalid length {n}, expected {what}"
Error invalid_length(std::size_t n, std::string_view what);
// "missing field `{key}`"
Error missing_field(std::string_view key);
// "duplicate field `{key}`"
Error duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`"
Error unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "unknown field `{key}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`"
Error unknown_field(std::string_view key, std::span<const std::string_view> names);

// Descriptions of values met, as they appear in {found}.
std::string describe_unsigned(unsigned long long n);
std::string describe_signed(long long n);
std::string describe_float(double x);
std::string describe_string(std::string_view s);
std::string describe_bool(bool b);

}  // namespace zorva::json
