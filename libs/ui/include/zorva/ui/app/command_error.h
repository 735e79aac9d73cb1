#pragma once
// The error of a command run from the UI: the message the user reads and a code telling
// where it came from (the engine error's variant, or the UI itself).

#include <cstdint>
#include <string>

namespace zorva::engine {
class EngineError;
}

namespace zorva::ui::command_error {

// Errors the UI makes itself: model set-up, the UI command dispatcher, the dock reveal.
inline constexpr std::uint8_t UI_KIND = 11;

struct CommandError {
    std::string message;
    std::uint8_t kind = UI_KIND;

    // Unknown command 2, not available 3, bad parameters 4, catalog 5, unsaved 6, message 7,
    // Lightroom catalog 8, other 9, a missing model its own code, failed 11.
    static CommandError from_engine(const engine::EngineError& error);
    static CommandError ui(std::string message) { return {std::move(message), UI_KIND}; }

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

// Displaying an error shows the message and nothing else.
inline const std::string& to_string(const CommandError& error) { return error.message; }

}  // namespace zorva::ui::command_error

namespace zorva::ui {
using command_error::CommandError;
}
