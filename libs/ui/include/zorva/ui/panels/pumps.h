#pragma once
// The per-frame pumps of face scanning and AI Denoise: the engine takes in finished work and
// hands out new work only when asked, at a pace that follows how the user is working. UI
// thread only.

#include "zorva/ui/panels/models/model_scope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::ui {
namespace kit {
class Context;
}
namespace shell {
struct Frame;
}
}  // namespace zorva::ui

namespace zorva::ui::panels {

// When the user last worked (typing, keys, scrolling, a button held) and last did anything at
// all (pointer movement too), in seconds of the UI clock. Both pumps share it.
struct Activity {
    double last_active = -1e9;
    double last_input = -1e9;
};

// Notes this frame's input at `now`.
void note_activity(Activity& activity, const shell::Frame& frame, bool button_held, double now);

}  // namespace zorva::ui::panels

namespace zorva::ui::panels::faces {

// The pace the face scan (and, with its own screen, AI Denoise) is asked to work at.
std::string_view scan_pace(bool minimized, bool focused, double now, const Activity& activity, bool own_screen);

// One frame of the face pump: watches the face model downloads, then "faces.pump" when due.
void pump(const panels::models::ModelScope& scope, kit::Context& ctx, const shell::Frame& frame);

}  // namespace zorva::ui::panels::faces

namespace zorva::ui::panels::denoise {

// What the denoise queue last reported.
struct PumpReading {
    std::uint64_t generation = 0;
    bool active = false;
    std::uint64_t queued = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> running;  // tiles done, in total
    friend bool operator==(const PumpReading&, const PumpReading&) = default;
};

// AI Denoise's state the application keeps between frames.
struct DenoiseState {
    PumpReading reading;
    // Goes up whenever the model list must be read again.
    std::uint64_t generation = 0;
    // The model downloads started here, until they are installed or gone.
    std::vector<std::string> downloads;
    double next_run = 0;
    // Why the last model file chosen in the settings could not be read.
    std::optional<std::string> install_error;
};

// One frame of the denoise pump: watches the model downloads, then "denoise.pump" when due.
void pump(const panels::models::ModelScope& scope, kit::Context& ctx, const shell::Frame& frame);

}  // namespace zorva::ui::panels::denoise
