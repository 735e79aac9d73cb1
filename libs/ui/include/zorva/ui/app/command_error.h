#pragma once
// The error of a command run from the UI: the message the user reads, its kind (a missing,
// unsupported, oversized or damaged file, a refusal, ... as the library that failed said)
// and where it came from: the engine or the UI itself.

#include <cstdint>
#include <optional>
#include <string>

#include "zorva/base/error.h"

namespace zorva::engine {
class EngineError;
}

namespace zorva::ui::command_error {

enum class Origin : std::uint8_t {
    Engine,  // Session::execute
    Ui,      // model set-up, the UI command dispatcher, the dock reveal
};

// The models a command may find missing (the engine's own numbers for them).
inline constexpr std::uint8_t FACE_DETECTION_MODEL = 0;
inline constexpr std::uint8_t SEGMENTATION_MODEL = 1;

struct CommandError {
    std::string message;
    base::ErrorKind kind = base::ErrorKind::Invalid;
    Origin origin = Origin::Ui;
    // The model the engine found missing, when that is why the command failed.
    std::optional<std::uint8_t> missing_model;

    CommandError() = default;
    // The UI's own refusal: plain text is an invalid request unless told otherwise.
    CommandError(std::string text, base::ErrorKind of = base::ErrorKind::Invalid, Origin from = Origin::Ui)
        : message(std::move(text)), kind(of), origin(from) {}
    CommandError(const char* text) : CommandError(std::string(text)) {}
    // A lower library's failure the UI met, of its kind.
    CommandError(base::ErrorCause cause) : CommandError(std::move(cause.message), cause.kind) {}

    // The engine error's text and kind; a missing model keeps its number.
    static CommandError from_engine(const engine::EngineError& error);
    static CommandError ui(std::string message) { return CommandError(std::move(message)); }

    bool needs_model(std::uint8_t model) const { return missing_model == model; }

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

// Displaying an error shows the message and nothing else.
inline const std::string& to_string(const CommandError& error) { return error.message; }

}  // namespace zorva::ui::command_error

namespace zorva::ui {
using command_error::CommandError;
}
