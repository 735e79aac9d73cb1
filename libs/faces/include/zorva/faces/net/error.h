#pragma once
// The error of every graph check, kernel and run of the face interpreter: a feature it does
// not implement, or a model that contradicts itself or a limit.

#include <cstdint>
#include <expected>
#include <string>

#include "zorva/base/error.h"

namespace zorva::faces::net {

class NetError {
public:
    enum class Reason : std::uint8_t { Unsupported, Shape };

    NetError(Reason reason, std::string text) : reason_(reason), text_(std::move(text)) {}

    Reason reason() const noexcept { return reason_; }
    const std::string& text() const noexcept { return text_; }

    base::ErrorKind kind() const noexcept;
    // The shown text: the reason's fixed prefix, then the text.
    std::string message() const;

    friend bool operator==(const NetError&, const NetError&) = default;

private:
    Reason reason_;
    std::string text_;
};

static_assert(base::LibraryError<NetError>);

// Error results that convert to any std::expected<T, NetError>.
inline std::unexpected<NetError> unsupported(std::string text) {
    return std::unexpected(NetError(NetError::Reason::Unsupported, std::move(text)));
}
inline std::unexpected<NetError> shape_err(std::string text) {
    return std::unexpected(NetError(NetError::Reason::Shape, std::move(text)));
}

}  // namespace zorva::faces::net
