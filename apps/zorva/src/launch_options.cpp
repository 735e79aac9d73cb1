/*
 * Turns the command line and the control-port variable into launch options, or into a text to
 * print with an exit code. It prints nothing and reads no environment itself: the caller passes
 * the variable's value in and gets the warnings back. The variable is read first, so a --control
 * argument replaces it. A bad port only adds a warning and leaves the control server off, while an
 * unknown option ends the parsing.
 */
#include "zorva/app/launch_options.h"

#include <charconv>

#include "zorva/json/writer.h"

namespace zorva::app {

namespace {

constexpr std::string_view USAGE =
    "zorva — photo library + raw developer\n"
    "\n"
    "USAGE: zorva [OPTIONS] [FILES/FOLDERS…]   (files and folders are imported)\n"
    "\n"
    "OPTIONS:\n"
    "  --library DIR    open (or create) this library (default: ~/Pictures/Kelvara Zorva Library; env ZORVA_LIBRARY)\n"
    "  --no-demo        don't seed a new library with the procedural demo photos\n"
    "  --memory         throwaway in-memory session (alias --demo); nothing is saved\n"
    "  --control PORT   serve the JSON-lines control channel on 127.0.0.1:PORT (env ZORVA_CONTROL_PORT;\n"
    "                   see docs/control-protocol.md). When the Loupedeck+ driver\n"
    "                   (dravik) sits next to zorva, it is started and port 7980 is served.\n"
    "  --version, --help\n"
    "\n"
    "ENVIRONMENT:\n"
    "  ZORVA_CONFIG_DIR=DIR   use this settings folder instead of the platform default (empty = no settings folder).\n"
    "                   Without it, a portable.txt file next to the program puts the folder beside it (Kelvara ZorvaData)\n"
    "  ZORVA_GPU_BACKEND=vulkan|auto|off   graphics backend (default: Vulkan; off = render on the CPU).\n"
    "                   ZORVA_GPU=0: CPU rendering.\n"
    "  ZORVA_SAM3_DIR=DIR   the SAM 3 model for Object / Describe masks (default: <settings folder>/models/sam3;\n"
    "                   optional: Kelvara Zorva offers to download it when first needed)\n"
    "  ZORVA_SAM3_MIRRORS=URL,…   where to download the SAM 3 model from (base URLs, tried in order)\n"
    "  ZORVA_LOG=info|debug   more log detail from Kelvara Zorva itself (default: info from Kelvara Zorva, warnings\n"
    "                   from other libraries; otherwise SPDLOG_LEVEL with its directives is honoured). Records go to stderr and to\n"
    "                   <settings folder>/logs/zorva.log (previous runs: zorva.1.log, zorva.2.log)\n";

// A fixed ASCII set, independent of the locale, unlike std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view usage_text() { return USAGE; }

// No value at all gives nullopt in silence; a value that isn't a port gives nullopt and a warning.
// Blanks around it and one leading plus are accepted, so " +7980 " is 7980, while "", "-1" and
// "++80" are refused.
std::optional<std::uint16_t> control_port_from(std::string_view source,
                                               std::optional<std::string_view> value,
                                               std::vector<PortWarning>& warnings) {
    if (!value) return std::nullopt;
    std::string_view text = trim(*value);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    bool digits_only = !text.empty();
    for (char c : text) digits_only = digits_only && c >= '0' && c <= '9';
    std::uint16_t port = 0;
    if (digits_only) {
        // Parsing into 16 bits does the range check: 65535 passes, and 65536 reports out of range
        // and falls through to the warning. 0 passes as well.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (ec == std::errc{} && end == text.data() + text.size()) return port;
    }
    // Quotes the value as it was given, before the trimming, so stray blanks show in the message.
    warnings.push_back({std::string(source) + " " + json::quoted(*value) + " is not a port number; no control server"});
    return std::nullopt;
}

// Goes through the arguments once, left to right; for a repeated option the last one counts. Help,
// version and an unknown option return at once, so whichever comes first decides and later
// arguments aren't looked at. Warnings gathered until then stay in the result.
ParsedCommandLine parse_command_line(std::span<const std::string> args,
                                     std::optional<std::string_view> env_control_port) {
    ParsedCommandLine parsed;
    LaunchOptions options;
    options.control_port = control_port_from("ZORVA_CONTROL_PORT", env_control_port, parsed.warnings);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            parsed.outcome = PrintAndExit{std::string(USAGE), {}, 0};
            return parsed;
        }
        if (arg == "--version") {
            parsed.outcome = PrintAndExit{std::string(PRODUCT_VERSION_LINE) + "\n", {}, 0};
            return parsed;
        }
        if (arg == "--memory" || arg == "--demo") {
            options.memory = true;
        } else if (arg == "--no-demo") {
            options.seed_demo = false;
        } else if (arg == "--control") {
            // The next argument is taken as the port whatever it looks like. When there is none,
            // an empty text is passed instead of nullopt, so that the missing port is warned
            // about.
            std::string_view next = i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
            // Replaces the port from the environment even when this one is bad: with 7000 in the
            // variable and "--control abc" the result is no port.
            options.control_port = control_port_from("--control", next, parsed.warnings);
        } else if (arg == "--library") {
            if (i + 1 < args.size()) {
                options.library = args[++i];
            } else {
                // A --library without a folder also clears one given earlier, so the outcome is
                // the same as without the option.
                options.library.reset();
            }
        } else if (arg.starts_with("--")) {
            // Only a double dash makes an unknown option; an argument such as "-x" goes on as a
            // path.
            parsed.outcome = PrintAndExit{{}, "zorva: unknown option `" + arg + "`\n\n" + std::string(USAGE) + "\n", 2};
            return parsed;
        } else {
            options.paths.push_back(arg);
        }
    }
    parsed.outcome = std::move(options);
    return parsed;
}

}  // namespace zorva::app
