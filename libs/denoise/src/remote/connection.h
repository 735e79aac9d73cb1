#pragma once
// Opening a connection to the server: a reader and a writer on two handles of one socket, or
// one TLS stream over it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "address.h"
#include "zorva/denoise/remote.h"
#include "zorva/denoise/remote_wire.h"

namespace zorva::denoise::remote {

// The read and the write time-out of every connection.
inline constexpr std::chrono::seconds IO_TIMEOUT{60};

namespace detail {

// Resolves the target, keeps the token rule, connects within 5 seconds and sets the socket up
// (60-second read and write time-outs, no-delay), then TLS when the target asks for it.
std::expected<std::unique_ptr<wire::Connection>, std::string> open(const Target& target, bool has_token, const Seams& seams,
                                                             const fetch::http::RequestControl& control);

}  // namespace detail
}  // namespace zorva::denoise::remote
