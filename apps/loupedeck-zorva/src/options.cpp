/*
 * Reads the agent's command line by looking for each flag wherever it stands, so order does not
 * matter and unknown arguments raise no error. A missing flag, or a `--port` or `--source` with
 * nothing after it, leaves the default in place; only a malformed port makes the whole call fail.
 */
#include "loupedeck_zorva/options.h"

#include <algorithm>
#include <string_view>

namespace loupedeck_zorva {
namespace {

// The argument after the first one that is exactly `name`; none when it is missing or last.
const std::string* value_after(std::span<const std::string> args, std::string_view name) {
    const auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end() || found + 1 == args.end()) return nullptr;
    return &*(found + 1);
}

// Takes decimal digits after one optional plus sign, for 1 to 65535: "+8080" and "0080" pass,
// while "+", "-1", "80x" and "0" do not.
std::expected<std::uint16_t, std::string> port_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::unexpected(std::string(BAD_PORT));
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(std::string(BAD_PORT));
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit so that `value` can't wrap: the next step yields at most 65535
        // * 10 + 9.
        if (value > 65535) return std::unexpected(std::string(BAD_PORT));
    }
    if (value == 0) return std::unexpected(std::string(BAD_PORT));
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::expected<AgentOptions, std::string> options(std::span<const std::string> args) {
    AgentOptions out;
    if (const auto* text = value_after(args, "--port")) {
        const auto port = port_number(*text);
        if (!port) return std::unexpected(port.error());
        out.port = *port;
    }
    if (const auto* text = value_after(args, "--source")) out.source = *text;
    out.export_env = std::find(args.begin(), args.end(), std::string_view("--no-env")) == args.end();
    return out;
}

}  // namespace loupedeck_zorva
