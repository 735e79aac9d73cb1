#pragma once
// How the slideshow records and template files refuse a value: a kind and the user's text.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::slideshow {

inline std::unexpected<base::ErrorCause> failure(base::ErrorKind kind, std::string message) {
    return std::unexpected(base::ErrorCause{kind, std::move(message)});
}

// The same failure with "{prefix}: " before its text.
inline base::ErrorCause prefixed(std::string_view prefix, base::ErrorCause cause) {
    cause.message = std::string(prefix) + ": " + cause.message;
    return cause;
}

}  // namespace zorva::slideshow
