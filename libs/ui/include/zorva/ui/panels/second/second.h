#pragma once
// The second window: the active photo large and without any chrome in a native window of its
// own (for a second display), shown while "secondWindow" is on; closing the window turns it
// off. UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::kit {
class Context;
class Painter;
}  // namespace zorva::ui::kit
namespace zorva::ui::render {
class Renderer;
struct Tex;
}

namespace zorva::ui::panels::second {

inline constexpr std::string_view VIEWPORT_ID = "zorva-second-window";
inline constexpr std::string_view TITLE = "Kelvara Zorva \u2014 Second Window";
inline constexpr float WIDTH = 960, HEIGHT = 640;  // when it opens, in points
inline constexpr std::uint32_t PRIORITY = 95;

// Once a frame, from the frame drawing; the window's content draws with `ctx`.
void show(const ViewScope& view, kit::Context& ctx);
// The window's content in `area` at `ppp` pixels per point: the render asked for, and the
// best picture of the active photo drawn fitted into the area; "No photo selected" without one.
void body(const ViewScope& view, kit::Context& ctx, kit::Painter& painter, kit::Rect area, float ppp);

// The render size of an area of `width` × `height` points: each side truncated and kept within
// 64 … min(max(largest texture side, 64), 4096).
std::pair<std::uint64_t, std::uint64_t> render_size(float width, float height, float ppp,
                                                    std::optional<std::size_t> max_side);
// The window's own render of the photo, else the loupe's, else its thumbnail.
const render::Tex* texture(const render::Renderer& renderer, catalog::model::PhotoId photo);

}  // namespace zorva::ui::panels::second
