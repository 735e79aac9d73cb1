#pragma once
// The main window reopens at the size the user left it, and maximized if it was. Sizes are
// window points; times are seconds on a monotonic clock.

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::window_place {

using Size = std::array<float, 2>;

inline constexpr Size MIN_SIZE = {900, 560};
inline constexpr Size DEFAULT_SIZE = {1600, 1000};

struct WindowPlace {
    Size size = DEFAULT_SIZE;
    bool zoomed = false;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;

    // Within the limits (each side finite, 1 to 16384, then raised to the minimum), or none.
    std::optional<WindowPlace> checked() const;
    // The reader of the UI state's "window": none for null or anything that does not read.
    static std::optional<WindowPlace> lenient(const nlohmann::json& value);
    // {"size": [w, h], "zoomed": b}
    nlohmann::json to_json() const;
};

// What the toolkit says of the window this frame.
struct ViewportInfo {
    std::optional<Size> monitor;  // in UI points
    bool maximized = false, fullscreen = false, minimized = false;
};

// One frame's observation.
struct Seen {
    std::optional<Size> inner;
    std::optional<Size> monitor;
    bool maximized = false, fullscreen = false, minimized = false;

    // `content` is the content rectangle's size in UI points, `zoom` the UI zoom factor.
    static Seen of(const ViewportInfo& info, Size content, float zoom);
};

// Turns the frames' observations into a placement worth saving: a new size is kept once it
// has stayed unchanged for half a second, so a drag-resize does not rewrite the settings on
// every frame. A minimized or full-screen window is not looked at; a maximized one keeps
// the size to return to.
struct WindowWatch {
    std::optional<Size> pending;
    double pending_since = 0;

    // The placement the UI state holds from now on.
    std::optional<WindowPlace> note(const std::optional<WindowPlace>& saved, const Seen& seen, double now);
    // How long the frame loop may wait before the watch needs another look.
    std::optional<double> waits(double now) const;
    // At quit: the pending size when it is at least `settled` seconds old, else none; the
    // pending size is dropped either way.
    std::optional<WindowPlace> settle(double now, double settled = 0.15);
};

}  // namespace zorva::ui::window_place
