#pragma once
// The catalog library's error value: a plain-English message for the user.

#include <string>

#include "zorva/base/error.h"

namespace zorva::catalog {

class Error {
public:
    // Most of these report a value or a request the catalog cannot take.
    Error(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid)  // NOLINT: a text is an error
        : message_(std::move(message)), kind_(kind) {}

    base::ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string message_;
    base::ErrorKind kind_ = base::ErrorKind::Invalid;
};

static_assert(base::LibraryError<Error>);

}  // namespace zorva::catalog
