#pragma once
// The command line of the application: what it asks for before anything starts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::app {

inline constexpr std::string_view PRODUCT_VERSION_LINE = "Kelvara Zorva 0.9.1";

// The usage text printed by --help, -h and after an unknown option; ends with a newline.
std::string_view usage_text();

struct LaunchOptions {
    std::optional<std::string> library;
    bool memory = false;
    bool seed_demo = true;
    std::optional<std::uint16_t> control_port;
    std::vector<std::string> paths;
};

// What the command line decided: go on with options, or stop at once.
struct PrintAndExit {
    std::string out;  // text for standard output
    std::string err;  // text for standard error
    int status = 0;
};

struct PortWarning {
    std::string message;
};

struct ParsedCommandLine {
    std::variant<LaunchOptions, PrintAndExit> outcome;
    std::vector<PortWarning> warnings;
};

// Reads a port from the environment or the command line. An absent value gives none
// silently; a refused one gives none and a warning naming the source.
std::optional<std::uint16_t> control_port_from(std::string_view source,
                                               std::optional<std::string_view> value,
                                               std::vector<PortWarning>& warnings);

// `args` excludes the program name. `env_control_port` is ZORVA_CONTROL_PORT's value, if set.
ParsedCommandLine parse_command_line(std::span<const std::string> args,
                                     std::optional<std::string_view> env_control_port);

}  // namespace zorva::app
