#pragma once
// Where the photo lies on the loupe's canvas: the canvas and its panes, the image rectangle
// from the zoom and pan, the mapping between screen points and normalised photo coordinates,
// pan limits, and the zoom and pan that wheel, pinch, trackpad, clicks, drags and the
// navigator ask for. Pure functions of their inputs; the loupe view and the compare tiles
// call them every frame.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/geom/affine.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/state/enums.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::develop::settings {
struct DevelopSettings;
}
namespace zorva::pipeline::geometry {
struct Frame;
}

namespace zorva::ui::panels::detail {

using kit::Pos2;
using kit::Rect;
using kit::Vec2;

// The mapping of one frame between screen points and normalised photo coordinates (after the
// orientation, before crop, straightening and lens geometry). It works on a raster eight
// times finer than the point grid, so rounded output sizes do not shift marks visibly.
struct CanvasMap {
    Rect rect;
    geom::Affine to_norm;    // sub-points of the image rectangle → normalised
    geom::Affine from_norm;  // its inverse, or the identity
    float scale = 8;

    static CanvasMap make(const pipeline::geometry::Frame& frame, Rect image);
    std::pair<double, double> norm(double x, double y) const;
    Pos2 screen(double x, double y) const;
};

// The rendered photo's size in pixels, each 1 … 1e9 (1 when not finite).
struct OutputSize {
    std::uint64_t width = 1, height = 1;
    bool operator==(const OutputSize&) const = default;
};
OutputSize output_size(const pipeline::geometry::Frame& frame);
// max(width, 1) / max(height, 1).
double aspect_of(OutputSize size);

// The photo's geometry frame under its settings (sizes raised to 1), with its lens data.
pipeline::geometry::Frame frame_of(const catalog::model::Photo& photo, const develop::settings::DevelopSettings& settings,
                                   bool apply_crop);

// The aspect the picture is drawn at: the frame's, or with the crop tool closed a shown
// texture's whose aspect differs by more than 2 % (a picture from before a crop change).
double display_aspect(OutputSize size, std::optional<double> texture_aspect, bool crop_mode);

// A texture of w × h pixels fitted into `image` keeping its own aspect, centred; drawn at its
// own size with its corner on a whole physical pixel when that differs from the fitted size
// by at most 2 physical pixels each way (pixels per point `ppp` valid).
Rect texture_rect(Rect image, std::uint64_t w, std::uint64_t h, float ppp);

// The canvas of one frame: the filmstrip strip taken off, the margin, and one or two panes
// (the last is the main, after pane).
struct CanvasLayout {
    Rect canvas;
    std::optional<Rect> filmstrip;
    Rect inner;
    std::vector<Rect> panes;
    bool two_panes() const { return panes.size() == 2; }
};
inline constexpr float FILMSTRIP_HEIGHT = 166;
CanvasLayout layout(Rect area, bool filmstrip, bool fullscreen, bool crop_mode, state::BeforeAfter mode,
                    float filmstrip_height = FILMSTRIP_HEIGHT);

// The on-screen image rectangle for a zoom, output width `n` pixels, aspect, pixels per point
// and pan.
Rect fit_rect(Rect pane, const state::Zoom& zoom, std::uint64_t n, double aspect, float ppp, float pan_x, float pan_y);

// The pan kept so that no edge of a larger image comes inside the pane (0.5 in an axis where
// the image fits).
std::pair<float, float> bounded_pan(Rect pane, float width, float height, float pan_x, float pan_y);

// The zoom and pan a gesture asks for.
struct Navigation {
    state::Zoom zoom;
    std::array<float, 2> pan{0.5f, 0.5f};
};

// One frame of wheel, pinch or trackpad input: zoom factor `z` about the pointer and a
// translation; none when it changes nothing (no pointer, outside the pane, z = 1 without a
// translation, values not finite). Zooming stops at 800 % and below the fit size turns "fit".
std::optional<Navigation> navigate_to(Rect pane, Rect image, std::uint64_t n, float ppp, const state::Zoom& zoom,
                                      double z, Vec2 translation, std::optional<Pos2> pointer);

// The pan that moves the image by (dx, dy) points.
std::array<float, 2> pan_by(Rect pane, Rect image, Vec2 delta);

// The image is larger than its pane.
bool zoomed(Rect pane, Rect image);

// Click zoom: a toggle (about the pointer, to `click_zoom` percent from "fit", to "fit" from
// anything else) or back to fit. `real_click` false for clicks delivered by accessibility or
// the control channel.
struct ClickZoom {
    state::Zoom zoom;
    std::optional<std::array<float, 2>> pan;  // none: unchanged
};
std::optional<ClickZoom> click_zoom(Rect pane, Rect image, const state::Zoom& zoom, std::uint32_t click_percent,
                                    std::optional<Pos2> pointer, bool real_click, bool double_click);

// The navigator in the canvas's bottom-right corner: the picture, its background and the
// visible part of the image in it.
struct Navigator {
    Rect picture, background, viewport;
};
Navigator navigator_of(Rect canvas, Rect image);
// The pan a click or drag at `pointer` on the navigator's picture sets.
std::array<float, 2> navigator_pan(Rect picture, Pos2 pointer);
// The navigator shows: zoomed beyond the canvas, switched on, not fullscreen.
bool navigator_shown(Rect canvas, Rect image, bool navigator, bool fullscreen);

}  // namespace zorva::ui::panels::detail
