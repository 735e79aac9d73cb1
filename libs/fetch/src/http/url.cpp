/*
 * Splits http and https URLs into scheme, host, port and path with query, and resolves redirect
 * targets against the URL they came from. Url::join turns a relative target into absolute text and
 * hands it to Url::parse, so a redirect passes the same checks as an address given directly. The
 * host is kept without brackets and in lower case, and bracketed puts the brackets back where host
 * and port are written together. Nothing here keeps state between calls; a refusal comes back as
 * an HttpError::url value.
 */
#include <fmt/format.h>

#include <optional>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/fetch/http/url.h"

namespace zorva::fetch::http {
namespace {

constexpr std::size_t MAX_URL_BYTES = 16 * 1024;

// Space and the C0 controls, DEL, and the C1 controls (U+0080 to U+009F, two bytes in UTF-8).
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b <= 0x20 || b == 0x7F) return true;
        // UTF-8 writes U+0080 to U+00BF as C2 80 to C2 BF, so the second byte decides: C2 85 is a
        // control character, while C2 A0 passes.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::optional<std::uint16_t> read_port(std::string_view text) {
    // One plus sign is accepted: `+80` reads as 80, while `+` alone leaves nothing and is refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps value at 655359 or less before the test, so a long run
        // of digits cannot wrap round 32 bits.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The colon is for IPv6 addresses, whose brackets are already gone when parse calls this.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == ':';
}

bool scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

std::string bracketed(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

std::expected<Url, HttpError> Url::parse(std::string_view text) {
    if (text.size() > MAX_URL_BYTES) return std::unexpected(HttpError::url("URL exceeds 16 KiB"));
    // Trimming has to come before has_control, which would refuse the surrounding spaces.
    text = base::trim_white(text);
    if (has_control(text)) return std::unexpected(HttpError::url("contains spaces or control characters"));

    Url url;
    if (text.starts_with("https://")) {
        url.https = true;
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        url.https = false;
        text.remove_prefix(7);
    } else {
        return std::unexpected(HttpError::url("only http:// and https:// are supported"));
    }
    url.port = url.default_port();
    // The fragment goes first, so a `/`, `?` or `@` inside it cannot affect the split below.
    text = text.substr(0, text.find('#'));

    // With neither character present, min turns npos into the full length and rest is empty.
    const std::size_t authority_end = std::min(text.find_first_of("/?"), text.size());
    const std::string_view authority = text.substr(0, authority_end);
    const std::string_view rest = text.substr(authority_end);
    url.path = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);

    if (authority.find('@') != std::string_view::npos)
        return std::unexpected(HttpError::url("user names and passwords in URLs are not supported"));

    std::string_view host;
    std::optional<std::string_view> port_text;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected(HttpError::url("unterminated IPv6 address"));
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::unexpected(HttpError::url("unexpected text after IPv6 address"));
            port_text = after.substr(1);
        }
    } else {
        // Without a colon, substr with npos takes the whole authority. `h:` gives an empty port
        // text, which read_port refuses.
        const std::size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    }
    if (port_text) {
        const auto port = read_port(*port_text);
        if (!port) return std::unexpected(HttpError::url("bad port"));
        url.port = *port;
    }
    if (host.empty()) return std::unexpected(HttpError::url("bad host name"));
    for (const char c : host)
        if (!host_char(c)) return std::unexpected(HttpError::url("bad host name"));
    url.host = base::ascii_lower(host);
    return url;
}

std::expected<Url, HttpError> Url::join(const Url& base, std::string_view location) {
    location = base::trim_white(location);
    if (location.starts_with("http://") || location.starts_with("https://")) {
        auto next = parse(location);
        // Only the step down from https is refused; http to https goes through.
        if (next && base.https && !next->https)
            return std::unexpected(HttpError::url("redirect from https to http refused"));
        return next;
    }
    const std::size_t colon = location.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        const std::string_view scheme = location.substr(0, colon);
        bool named = true;
        for (const char c : scheme) named = named && scheme_char(c);
        if (named) return std::unexpected(HttpError::url(fmt::format("redirect to an unsupported location `{}:`", scheme)));
    }
    const std::string scheme = base.https ? "https" : "http";
    const std::string origin = fmt::format("{}://{}:{}", scheme, bracketed(base.host), base.port);
    // This test must precede the next one, because `//host` starts with a single slash too.
    if (location.starts_with("//")) return parse(scheme + "://" + std::string(location.substr(2)));
    if (location.starts_with('/')) return parse(origin + std::string(location));
    // The query is cut before the last slash is sought, since it may hold slashes itself:
    // `/a/b?x=/y` joined with `c` gives `/a/c`.
    std::string_view dir = std::string_view(base.path).substr(0, base.path.find('?'));
    const std::size_t slash = dir.rfind('/');
    dir = dir.substr(0, slash == std::string_view::npos ? 0 : slash);
    return parse(origin + std::string(dir) + "/" + std::string(location));
}

// Leaves out the query, which may carry a token, so the result can go into messages.
std::string Url::display() const {
    return (https ? "https://" : "http://") + host_header() + path.substr(0, path.find('?'));
}

std::string Url::host_header() const {
    std::string out = bracketed(host);
    if (port != default_port()) out += ":" + std::to_string(port);
    return out;
}

}  // namespace zorva::fetch::http
