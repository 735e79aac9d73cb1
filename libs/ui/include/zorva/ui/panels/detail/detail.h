#pragma once
// The loupe: the active photo large on the canvas, in every before/after mode, with its
// render-state pills, zoomed-region pictures, information and filter overlays, the focus
// point, guides and the navigator; wheel, pinch, click and drag move and zoom it. Everything
// it changes goes through `ZorvaApp::run_typed` or the UI state. UI thread only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/geom/point.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/render/slot.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::ui::panels {
struct PanelState;
}
namespace zorva::ui::shortcuts {
struct ShortcutState;
}
namespace zorva::ui::kit {
class Context;
class Painter;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// What the loupe's frame and the compare views are given: the loupe's scope, and the
// filmstrip's under the canvas, whose photo menu the canvas and the tiles open too.
struct LoupeFrameScope : LoupeScope {
    LoupeFrameScope(const LoupeScope& loupe, const FilmScope& film) : LoupeScope(loupe), film(film) {}
    // From the whole application, for the callers that still hold it.
    LoupeFrameScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    FilmScope film;
};

// The whole loupe frame in the area `ui` gives it.
void show(const LoupeFrameScope& scope, kit::Ui& ui);
// The keys the loupe takes for itself this frame, before the shortcuts run: backslash, held to
// show the original while a photo is shown (not the switch "view.showOriginal" is).
void claim_keys(const ViewScope& scope, const PanelState& panels, shortcuts::ShortcutState& shortcuts);

// Wheel, pinch and trackpad input over the pane: true when it sent a new zoom or pan.
bool navigate_gesture(const ViewScope& scope, kit::Ui& ui, const kit::Response& canvas, Rect pane, Rect image,
                      std::uint64_t output_width);
// Sends the pan that moves the image by `delta` points.
void pan_image(const ViewScope& scope, Rect pane, Rect image, Vec2 delta);

// Whether the mask and remove overlays show their pins: the pointer over `rect` on the
// canvas, a pin or shape being dragged, or a canvas handle holding the keyboard focus.
bool pins_live(const LoupeScope& scope, const kit::Response& canvas, Rect rect);

// A render-state pill centred over the bottom of `anchor` (moved above `avoid` when it comes
// near); its rectangle.
Rect loupe_pill(kit::Ui& ui, Rect clip, Rect anchor, std::optional<Rect> avoid, std::string_view id,
                std::string_view text, bool warn);
// The warning pill of a failed render, with the error as its hover text.
void failed_pill(kit::Ui& ui, const ViewScope& scope, const catalog::model::Photo& photo, Rect clip, Rect anchor,
                 std::optional<Rect> avoid, std::string_view id, std::string_view error);
// The warning pill over the picture of a file that decoded only in part, with the damage as
// its hover text.
void damaged_pill(kit::Ui& ui, Rect clip, Rect anchor, std::optional<Rect> avoid, std::string_view damage);
// The dark band over a substitute picture that says edits can't be shown.
void stand_in_warning(kit::Painter& painter, Rect image, std::string_view message);

// The picture of `slot` fitted into `image`, else the quick picture, else the thumbnail; the
// label of what was drawn: "render", "cached", "embedded", "preview", "thumb" or "none".
std::string_view draw_slot(const ViewScope& scope, kit::Painter& painter, const render::Slot& slot, Rect image, Rect clip,
                           catalog::model::PhotoId photo, float ppp);

// The camera's focus area in normalised coordinates of the displayed frame (crop, rotation and
// lens geometry applied); none without one or when its centre lies outside the frame.
std::optional<geom::Rect> focus_box(const catalog::model::Photo& photo);
// Corner brackets and a centre dot on the focus box; the box is registered under `id`.
void draw_focus_point(kit::Context& ctx, kit::Painter& painter, Rect image, const catalog::model::Photo& photo,
                      std::string_view id);
// The centre of the focus box of the catalog's photo.
std::optional<std::array<float, 2>> focus_pan(const catalog::Catalog& catalog, catalog::model::PhotoId photo);
// Keeps the selected mask's last component as the fresh gradient when it is a linear or
// radial one; clears it otherwise.
void mark_fresh_gradient(const ViewScope& scope, LoupeState& loupe);

}  // namespace zorva::ui::panels::detail
