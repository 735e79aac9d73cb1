#pragma once
// Runs the UI frame by frame for tests: real shell frames in a hidden window (under Xvfb),
// each with a scripted event list and a set clock, and the frames asked for read back as
// images. No display makes the run fail with a message, never skip.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zorva/raster/image.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::kit::testing {

struct Step {
    std::vector<shell::Event> events;
    double time = 0;  // seconds; steps without one are 1/60 s apart
    bool capture = false;
};

struct Options {
    int width = 480, height = 320;
    shell::Renderer renderer = shell::Renderer::glow;
    // Straight red, green, blue, alpha; a frame that left a background to the clear
    // (`leave_background_to_clear`) is cleared to that instead, as the program's are.
    std::array<float, 4> clear{0.1f, 0.1f, 0.1f, 1.0f};
    bool visible = false;
    // The frame's work before drawing (the application's logic), when given.
    std::function<void(const shell::Frame&)> logic;
};

// `draw` is called in every frame with the window's region and the step's index.
using Draw = std::function<void(Ui&, std::size_t step)>;

// The captured frames, in step order.
std::expected<std::vector<raster::Rgba8Image>, std::string> run(const Options& options, const std::vector<Step>& steps,
                                                                Context& ctx, const Draw& draw);

// A script made as it runs: asked for step `index` once the frames before it were drawn, so
// that a click can aim at what they showed; none ends it. One window serves what would
// otherwise take a run per look at the frames.
using NextStep = std::function<std::optional<Step>(std::size_t index)>;
std::expected<std::vector<raster::Rgba8Image>, std::string> run_script(const Options& options, const NextStep& next,
                                                                       Context& ctx, const Draw& draw);

// Script helpers: events at a point in points.
shell::Event move(float x, float y);
shell::Event press(float x, float y, shell::Button button = shell::Button::primary, shell::Modifiers m = {});
shell::Event release(float x, float y, shell::Button button = shell::Button::primary, shell::Modifiers m = {});
shell::Event key(int glfw_key, bool pressed = true, shell::Modifiers m = {});
shell::Event wheel(float dx, float dy, shell::Modifiers m = {});

}  // namespace zorva::ui::kit::testing
