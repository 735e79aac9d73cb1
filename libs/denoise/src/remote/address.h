#pragma once
// Where a client connects, from the address as written.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorva::denoise::remote::detail {

struct Target {
    std::string address;  // "host:port", "tls://" before it for TLS
    std::string host;     // brackets of an IPv6 literal removed
    std::uint16_t port = 0;
    bool tls = false;
};

Target target_of(std::string_view written);

}  // namespace zorva::denoise::remote::detail
