#pragma once
// The loupe's render planning: the whole photo at display size, or only the part in view at a
// higher resolution; the window of that part; and a lower render scale during slider drags
// that turn out slow. UI thread only.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::ui::state {
struct AppSettings;
}

namespace zorva::ui::region {

// The photo and label of the engine's open interaction.
using DragKey = std::pair<catalog::model::PhotoId, std::string>;

class DragScale {
public:
    static constexpr float SLOW = 0.6f;
    static constexpr std::size_t MAX_SAMPLES = 1024;
    static constexpr std::size_t MAX_SLOW_KEYS = 256;

    // The render scale of the drag under way (1 or 0.6); none without an open interaction.
    // `token` is the identity of the render result shown now.
    std::optional<float> scale(const std::optional<DragKey>& key, bool gpu_renders,
                               std::optional<std::uint64_t> token);
    // A render result shown with its render time, and the previous frame's UI time when known.
    void observe(std::uint64_t token, double render_ms, std::optional<double> frame_ms);
    // Ends the watched drag, remembering it as slow when it was.
    void finish();

    std::optional<std::uint64_t> last_token;
    std::optional<double> pending;
    std::vector<double> samples;  // ms
    std::optional<DragKey> key;
    float value = 1;  // the current drag's scale
    std::set<DragKey> slow_keys;
};

// The median of the samples after the first (the upper middle one of an even count); none for
// fewer than two.
std::optional<double> median_after_first(std::span<const double> samples);

// Image pixels; x0 ≤ x1, y0 ≤ y1.
struct Visible {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Window {
    std::uint64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Window&) const = default;
};

// The shortest side a render's texture is allowed, whatever the display's or the preview
// limit's.
inline constexpr std::uint64_t MIN_TEXTURE_SIDE = 512;

// The part of a width × height image to render around the visible rectangle: a margin of
// whole 256-pixel steps, edges on that grid, at most `largest` a side.
std::optional<Window> window_for(std::uint64_t width, std::uint64_t height, const Visible& visible,
                                 std::uint64_t largest);

enum class PlanKind : std::uint8_t { WholePhoto, Region };

struct Plan {
    PlanKind kind = PlanKind::WholePhoto;
    std::uint64_t full = 0;  // the long side the whole photo is drawn at
    std::uint64_t render = 0;  // the long side to render at
    bool operator==(const Plan&) const = default;
};

struct PlanInputs {
    std::optional<float> drag_scale;
    std::uint64_t source_long = 0;  // pixels
    std::uint64_t max_texture = 0;  // the display's largest texture side
    double displayed_long = 0;  // physical pixels
    double canvas_long = 0;  // physical pixels
    bool region_allowed = false;
};

Plan plan(const state::AppSettings& settings, const PlanInputs& inputs);
// The longest texture side the preview limit lets a render have: 512 … 8192, 8192 when it is
// automatic (0).
std::uint64_t texture_cap(std::uint32_t preview_limit);
// The longest side of a region's window on a display whose largest texture side is
// `max_texture`: whole 256-pixel steps of it, 256 … 6144.
std::uint64_t window_cap(std::uint64_t max_texture);
// The longest side of a render from the preview limit on: the preview level's side when the
// limit is automatic (0).
std::uint64_t region_cap(std::uint32_t preview_limit);

// One zoomed-region render: which window of the full-size image its texture shows.
struct RegionView {
    catalog::model::PhotoId photo;
    std::uint64_t key = 0;  // render key of its job
    std::uint64_t full_width = 0, full_height = 0;
    Window window;
    std::uint64_t view_key = 0;  // the settings hash folded with the overlay and proof keys
    bool before = false;
    bool operator==(const RegionView&) const = default;
};

// The plan the loupe keeps while the user zooms and pans, until a GUI time in seconds.
struct PlanHold {
    catalog::model::PhotoId photo;
    Plan plan;
    double until = 0;
};

// A region render the session could not build for that photo, settings and full side.
struct RegionRefused {
    catalog::model::PhotoId photo;
    std::uint64_t settings_hash = 0;
    std::uint64_t full = 0;
    bool operator==(const RegionRefused&) const = default;
};

}  // namespace zorva::ui::region
