#pragma once
// Handing files to another application. No editor named: each file opens in the
// application the desktop associates with it ("xdg-open FILE", one run per file). A named
// editor is a program path or a program found on PATH, started once with every file as an
// argument. The programs start with an argument vector, never a shell, keep our standard
// streams, and are reaped when they end.

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::app::editors {

struct DefaultApplication {
    bool operator==(const DefaultApplication&) const = default;
};
struct NamedApplication {
    std::string program;
    bool operator==(const NamedApplication&) const = default;
};
using Launcher = std::variant<DefaultApplication, NamedApplication>;

// The name without Unicode blanks at either end: empty gives the default application;
// "Ostrel" (ASCII letters in any case) the program `ostrel` found on PATH, else the bare name;
// any other name itself.
Launcher launcher(std::string_view editor);

// Starts the editor with one file; the system's error text when it cannot start.
std::expected<void, std::string> open_with(std::string_view path, std::string_view editor);
// A named editor starts once with every path (with none it only starts); with the default
// application each path opens on its own, stopping at the first that cannot.
std::expected<void, std::string> open_all_with(const std::vector<std::string>& paths, std::string_view editor);
// Whether the editor can be started: its program is an executable file or found on PATH
// (xdg-open for the default application). Refused before any copy is made for it, since
// starting a missing program can only fail.
std::expected<void, std::string> check(std::string_view editor);

}  // namespace zorva::app::editors
