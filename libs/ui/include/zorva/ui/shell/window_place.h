#pragma once
// The main window reopens at the size the user left it, and zoomed (maximized) if it was.
// Sizes are window points (the toolkit's points times the UI zoom); times are seconds on a
// monotonic clock.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"

namespace zorva::ui::window_place {

using Size = std::array<float, 2>;

inline constexpr Size MIN_SIZE = {900, 560};
inline constexpr Size DEFAULT_SIZE = {1600, 1000};
inline constexpr float MAX_SIDE = 16384;

struct WindowPlace {
    Size size = DEFAULT_SIZE;  // inner size when not zoomed
    bool zoomed = false;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;

    // Within the limits (each side finite, 1 to 16384, then raised to the minimum), or none.
    std::optional<WindowPlace> checked() const;
    // The reader of the UI state's "window": none for null or anything that does not read
    // (never an error), else `checked` of what was read.
    static std::optional<WindowPlace> lenient(const nlohmann::json& value);
    // The size to open the window at on a screen whose work area is `work_area`: never
    // larger than it, never below the minimum unless the work area is smaller. A window
    // manager may open a size larger than the screen as it is; this placement is unchanged.
    Size fit_within(Size work_area) const;
};

// {"size": [w, h], "zoomed": b}; "size" is required, "zoomed" false when absent; also
// [size] or [size, zoomed].
constexpr auto json_record(std::type_identity<WindowPlace>) {
    return zorva::json::record("WindowPlace", zorva::json::field("size", &WindowPlace::size).required(),
                        zorva::json::field("zoomed", &WindowPlace::zoomed))
        .positional_minimum(1);
}

// `size` with each side at most the work area's (a work area side that is not a usable size
// is ignored).
Size shrunk_to(Size size, Size work_area);

// What the toolkit says of the window this frame; flags it does not know are false.
struct ViewportInfo {
    std::optional<Size> monitor;  // the size of the monitor the window is on, in UI points
    bool maximized = false, fullscreen = false, minimized = false;
};

// One frame's observation, in window points. A size is present only when both sides lie
// from 1 to 16384.
struct Seen {
    std::optional<Size> inner;
    std::optional<Size> monitor;
    bool maximized = false, fullscreen = false, minimized = false;

    // `content` is the content rectangle's size in UI points, `zoom` the UI zoom factor
    // (1 when it is not a finite number above 0).
    static Seen of(const ViewportInfo& info, Size content, float zoom);
};

// Turns the frames' observations into a placement worth saving. The window is not looked at
// while it is in full screen, minimized, or for a second after leaving full screen; a zoom
// is told from an ordinary resize (also one the toolkit does not report as maximized, by
// the window filling its monitor's width), and keeps the size to return to; a new size is
// kept once it has stayed unchanged for half a second, so that a drag-resize does not
// rewrite the settings on every frame. Allocates nothing.
struct WindowWatch {
    enum class Phase : std::uint8_t { Fresh, Normal, Zoomed };

    std::optional<double> hold_until;  // observations are ignored until then
    bool after_fullscreen = false;     // the previous frame saw full screen
    Phase phase = Phase::Fresh;
    bool monitor_known = false;  // while Zoomed: the monitor of the zoom is known
    Size base_size{0, 0};        // the inner size when the phase last changed (zoomed: the largest seen)
    double base_time = 0;
    Size base_monitor{0, 0};
    bool settled = false;  // a zoom has stopped growing
    bool last_maximized = false;
    std::optional<Size> pending;  // a new unzoomed size waiting to become the saved one
    double pending_since = 0;

    // `saved` is the UI state's placement after `checked`; gives the placement the UI state
    // holds from now on.
    std::optional<WindowPlace> note(const std::optional<WindowPlace>& saved, const Seen& seen, double now);
    // How long the frame loop may wait before the watch needs another frame; none when it
    // needs none.
    std::optional<double> waits(double now) const;
    // At quit: the pending size when it is at least `settled` seconds old, else none; the
    // pending size is dropped either way.
    std::optional<WindowPlace> settle(double now, double settled_for = 0.15);
};

}  // namespace zorva::ui::window_place
