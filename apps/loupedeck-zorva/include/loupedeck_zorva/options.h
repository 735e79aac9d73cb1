#pragma once
// The agent's command line: `--port N`, `--source TEXT` and `--no-env`; anything else is
// ignored. Arguments are bytes: nothing here asks them to be UTF-8.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace loupedeck_zorva {

inline constexpr std::uint16_t DEFAULT_PORT = 7980;
inline constexpr const char* DEFAULT_SOURCE = "loupedeck";
inline constexpr const char* BAD_PORT = "--port phải là số từ 1 đến 65535";

struct AgentOptions {
    std::string source = DEFAULT_SOURCE;
    std::uint16_t port = DEFAULT_PORT;
    bool export_env = true;

    bool operator==(const AgentOptions&) const = default;
};

// The arguments after the program name. The only error is BAD_PORT.
std::expected<AgentOptions, std::string> options(std::span<const std::string> args);

}  // namespace loupedeck_zorva
