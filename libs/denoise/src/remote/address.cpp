/*
 * Turns an address as written into host, port and TLS choice, and tells whether a resolved
 * endpoint is on this machine. Parsing works on text alone and reports no failure: a port that is
 * absent or unreadable gives way to DEFAULT_PORT. The loopback test looks at the socket address
 * after resolution, not at the name.
 */
#include "address.h"

#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "zorva/base/trim.h"
#include "zorva/denoise/remote.h"

namespace zorva::denoise::remote {
namespace detail {
namespace {

// A decimal port, with an optional leading "+".
std::optional<std::uint16_t> port_of(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be digits that fit 16 bits: 65535 passes, while 65536 and "80x" give no
    // port.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

// Repeated prefixes all go. The prefix must not be empty, or the loop would not end.
void strip_leading(std::string_view& text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

}  // namespace

Target target_of(std::string_view written) {
    Target t;
    std::string_view text = base::trim(written);
    t.tls = text.starts_with("tls://");
    strip_leading(text, t.tls ? "tls://" : "tcp://");
    while (text.ends_with('/')) text.remove_suffix(1);
    std::string address(text);
    const std::size_t colon = address.rfind(':');
    std::optional<std::uint16_t> port;
    // In "[::1]" the last colon follows another colon, so no port is read; in "[::1]:7000" it
    // follows the bracket and 7000 is the port.
    if (colon != std::string::npos && colon > 0 && address[colon - 1] != ':')
        port = port_of(std::string_view(address).substr(colon + 1));
    if (!port) {
        address += ":" + std::to_string(DEFAULT_PORT);
        port = DEFAULT_PORT;
    }
    t.port = *port;
    std::string_view host = std::string_view(address).substr(0, address.rfind(':'));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    t.host = std::string(host);
    t.address = (t.tls ? "tls://" : "") + address;
    return t;
}

}  // namespace detail

bool is_loopback(const fetch::http::Endpoint& e) {
    if (e.address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&e.address);
        // The top byte in host order is the first octet, so the whole 127 block counts.
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (e.address.ss_family != AF_INET6) return false;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&e.address);
    const in6_addr& a = v6->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    // In an IPv4-mapped address the IPv4 octets start at byte 12.
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

}  // namespace zorva::denoise::remote
