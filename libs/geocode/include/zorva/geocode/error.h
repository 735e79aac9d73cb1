#pragma once
// The error of the place-name library: one message for the user, and its kind.

#include <cstdint>
#include <string>

#include "zorva/base/error.h"

namespace zorva::geocode {

class GeocodeError {
public:
    enum class Reason : std::uint8_t {
        Missing,  // the cities file can't be read
        Invalid,  // the archive or the data is unusable
    };

    static GeocodeError missing(std::string message) { return {Reason::Missing, std::move(message)}; }
    static GeocodeError invalid(std::string message) { return {Reason::Invalid, std::move(message)}; }

    Reason reason() const noexcept { return reason_; }
    base::ErrorKind kind() const noexcept {
        return reason_ == Reason::Missing ? base::ErrorKind::NotFound : base::ErrorKind::Invalid;
    }
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const GeocodeError&, const GeocodeError&) = default;

private:
    GeocodeError(Reason reason, std::string message) : reason_(reason), message_(std::move(message)) {}

    Reason reason_;
    std::string message_;
};

static_assert(base::LibraryError<GeocodeError>);

}  // namespace zorva::geocode
