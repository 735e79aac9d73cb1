// One cell of the print preview: its outline, border, picture (the photo's thumbnail, fitted
// or filled and turned as the print places it), stroke and size label.

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/print_view/geometry.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;
using kit::Color32;
using kit::Rect;

constexpr std::uint32_t THUMB_PRIORITY = 10;

// The texture over the picture; turned, its top edge runs down the picture's right side.
void draw_texture(kit::Painter& painter, ImTextureID texture, Rect r, bool turned) {
    // Clockwise from the top left; the texture coordinates below pair with these by index.
    const ImVec2 corners[4] = {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
    const ImVec2 upright[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A quarter turn clockwise: the screen's top right gets the texture's top left (0, 0) and the
    // bottom right gets its top right (1, 0).
    const ImVec2 quarter[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const ImVec2* uv = turned ? quarter : upright;
    ImDrawList* list = painter.draw_list();
    const Rect clip = painter.clip_rect();
    // The last argument intersects this with the clip already in force. Each push needs its pop,
    // or later drawing would stay clipped.
    list->PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, true);
    list->AddImageQuad(texture, corners[0], corners[1], corners[2], corners[3], uv[0], uv[1], uv[2], uv[3],
                       IM_COL32_WHITE);
    list->PopClipRect();
}

void dimensions_label(kit::Painter& painter, Rect cell, const layout::Size& inches, layout::Unit unit) {
    const kit::Galley g = kit::Galley::layout(size_text(inches.w, inches.h, unit), {.size = 10});
    // Centred, 3 above the cell's bottom: with the bottom at 200 and text 12 high, it starts at
    // 185. The dark box reaches 2 beyond the text on each side.
    const kit::Pos2 at{cell.center().x - g.size().x / 2, cell.max.y - 3 - g.size().y};
    painter.rect_filled(Rect::from_min_size(at, g.size()).expand(2), 2, Color32::from_rgba_premultiplied(0, 0, 0, 160));
    painter.galley(at, g, kit::WHITE);
}

}  // namespace

// Returns the part of the picture that shows, or nothing if there is no room or the picture can't
// be placed; the cell's outline may have been drawn by then. An empty cell still gets a grey
// picture and returns its rectangle.
std::optional<Rect> paint_cell(float scale, const layout::Size& inches, const ViewScope& scope, kit::Painter& painter,
                               const PrintSettings& settings, Rect cell, std::optional<catalog::model::PhotoId> photo) {
    const auto& image = settings.image;
    if (settings.guides.show_cells)
        painter.rect_stroke(cell.shrink(0.5f), 0, {1, Color32::from_rgba_premultiplied(71, 88, 112, 150)});
    // The border applies to the two package styles only, whatever the setting says for others.
    const bool package = settings.layout.style == layout::Style::PicturePackage ||
                         settings.layout.style == layout::Style::CustomPackage;
    const float b = border_inset(package && image.border_enabled, scale, image.border_width, cell.size());
    const Rect inner = cell.shrink(b);
    if (inner.width() < 1 || inner.height() < 1) return std::nullopt;
    const auto record = photo ? scope.session.library.catalog.photo(*photo) : nullptr;
    std::pair<std::uint64_t, std::uint64_t> size{3, 2};
    // The shape comes from the size an export with default options would have, not from the
    // thumbnail. Without a record the cell is laid out as 3 to 2.
    if (record) size = engine::export_::output_size(*record, engine::export_::ExportOptions{});
    const auto picture = place_picture(inner, size.first, size.second, image.zoom_to_fill, image.rotate_to_fit);
    if (!picture) return std::nullopt;
    const Rect& visible = picture->visible;
    const auto colour = [](const auto& c) { return Color32::from_rgb(c[0], c[1], c[2]); };
    // The border surrounds the picture's visible part, not the cell, and is cut at the cell's
    // edge. It is a filled rectangle, so it must be painted before the picture that covers its
    // middle.
    if (b > 0) painter.rect_filled(visible.expand(b).intersect(cell), 0, colour(image.border_color));
    // Only the picture uses this clip, since one that fills the cell may reach beyond `inner`;
    // stroke and label go through the unclipped painter.
    kit::Painter clipped = painter.with_clip_rect(inner);
    if (record) {
        const render::Tex* tex = scope.bridge.renderer().thumb(*photo);
        if (!tex || !tex->texture) {
            const float longer = std::max(picture->rect.width(), picture->rect.height());
            // Asks for twice the longer side, within limits: 180 gives 360, 20 gives 64 and 700
            // gives 1024.
            const auto pixels = static_cast<std::uint64_t>(std::clamp(std::floor(2 * longer), 64.0f, 1024.0f));
            grid::request_thumb(scope.session, scope.bridge.renderer(), *photo, pixels, THUMB_PRIORITY);
            // Looked up again after the request, so a texture that is ready by now is used at
            // once; otherwise dark grey is drawn in its place.
            tex = scope.bridge.renderer().thumb(*photo);
        }
        if (tex && tex->texture)
            draw_texture(clipped, tex->texture.id(), picture->rect, picture->turned);
        else
            clipped.rect_filled(picture->rect, 0, Color32::from_rgb(52, 52, 52));
    } else {
        clipped.rect_filled(picture->rect, 0, Color32::from_rgb(200, 200, 200));
    }
    if (image.stroke_enabled && image.stroke_width_pt > 0) {
        // Points are 1/72 inch and `scale` is pixels per inch: 2 pt at 100 gives about 2.8. The
        // stroke is at least 1 pixel but at most half the picture's shorter side.
        const float width = std::min(std::max(static_cast<float>(image.stroke_width_pt / 72.0) * scale, 1.0f),
                                     std::min(visible.width(), visible.height()) / 2);
        // The stroke is centred on its rectangle, so shrinking by half the width keeps it inside
        // the picture.
        painter.rect_stroke(visible.shrink(width / 2), 0, {width, colour(image.stroke_color)});
    }
    if (settings.guides.show_dimensions) dimensions_label(painter, cell, inches, settings.guides.units);
    return visible;
}

}  // namespace zorva::ui::panels::print_view
