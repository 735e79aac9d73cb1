#pragma once
// How the engine's helpers (readers, writers, parameter merges, jobs that run off the session)
// fail: with a kind and the user's text, so that a caller several steps up still tells a
// damaged file from a missing one or a refused value. Session operations answer EngineError,
// which keeps such a failure as its cause.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/base/error.h"
#include "zorva/engine/error.h"

namespace zorva::engine {

inline std::unexpected<base::ErrorCause> failure(base::ErrorKind kind, std::string message) {
    return std::unexpected(base::ErrorCause{kind, std::move(message)});
}

// The same failure with "{prefix}: " before its text.
inline base::ErrorCause prefixed(std::string_view prefix, base::ErrorCause cause) {
    cause.message = std::string(prefix) + ": " + cause.message;
    return cause;
}

// A command's message in the helper's words, its kind kept as the cause.
inline EngineError as_message(base::ErrorCause cause) {
    std::string text = cause.message;
    return EngineError(EngineError::Message{std::move(text)}).because(std::move(cause));
}

}  // namespace zorva::engine
