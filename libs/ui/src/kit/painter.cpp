/*
 * Draws lines, meshes, shapes, pictures, shadows and laid-out text into one ImDrawList. A drawing
 * call first drops what would not show, then pushes the painter's clip rectangle if it has one,
 * writes its geometry and pops the clip again. Simple shapes use the list's path with its stroke
 * or convex fill, while meshes, star shapes and baked shapes reserve and write vertices and
 * indices themselves. A painter keeps no state besides the list and its clip, so narrowing the
 * clip yields a new painter.
 */
#include "zorva/ui/kit/painter.h"

#include "zorva/ui/paint/imgui_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/texture.h"

namespace zorva::ui::kit {
namespace {

// Segments for a circle whose chords stray at most 0.3 points from it.
int circle_segments(float radius) {
    // Tiny circles leave here, which also keeps a zero radius out of the division below.
    if (radius <= 0.3f) return 4;
    // A chord over the angle 2*pi/n strays radius * (1 - cos(pi/n)) from the arc, solved here for
    // n. Radius 10 gives acos(0.97), about 0.245, so 13 segments; radius 100 gives 41.
    const float n = std::numbers::pi_v<float> / std::acos(1.0f - std::min(0.3f, radius) / radius);
    return std::clamp(static_cast<int>(std::ceil(n)), 12, 512);
}

// The angle grows with y pointing down, so the points run clockwise, as the convex fill needs for
// an outward soft edge. The first point is not repeated: a stroke has to pass the closed flag.
void circle_path(ImDrawList* list, Pos2 c, float r) {
    const int n = circle_segments(r);
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
        list->PathLineTo({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

}  // namespace

// The huge rectangle lets with_clip_rect intersect without a special case, while clipped_ spares
// the list a clip that would cut nothing.
Painter::Painter(ImDrawList* list) : list_(list), clip_(Rect{{-1e30f, -1e30f}, {1e30f, 1e30f}}), clipped_(false) {}
Painter::Painter(ImDrawList* list, Rect clip) : list_(list), clip_(clip), clipped_(true) {}

Painter Painter::with_clip_rect(Rect rect) const { return Painter(list_, clip_.intersect(rect)); }

// Pairs with pop_clip, so the drawing methods take their early returns before this call. The last
// argument intersects with the clip already on the list, so a painter can't draw outside it.
void Painter::push_clip() const {
    if (clipped_) list_->PushClipRect(clip_.min, clip_.max, true);
}
void Painter::pop_clip() const {
    if (clipped_) list_->PopClipRect();
}

void Painter::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
    const Pos2 points[] = {a, b};
    line(points, stroke);
}

void Painter::line(std::span<const Pos2> points, Stroke stroke) {
    // The test comes before the first PathLineTo because the path belongs to the list: points left
    // there without a stroke to clear them would join the next shape.
    if (points.size() < 2 || stroke.width <= 0 || stroke.color.a == 0) return;
    push_clip();
    for (Pos2 p : points) list_->PathLineTo(p);
    list_->PathStroke(stroke.color.to_imgui(), ImDrawFlags_None, stroke.width);
    pop_clip();
}

void Painter::closed_line(std::span<const Pos2> points, Stroke stroke) {
    if (points.size() < 2 || stroke.width <= 0 || stroke.color.a == 0) return;
    push_clip();
    for (Pos2 p : points) list_->PathLineTo(p);
    list_->PathStroke(stroke.color.to_imgui(), ImDrawFlags_Closed, stroke.width);
    pop_clip();
}

void Painter::triangles(std::span<const Pos2> vertices, std::span<const std::uint16_t> indices, Color32 fill) {
    if (vertices.empty() || indices.size() < 3 || fill.a == 0) return;
    // One index out of range drops the whole mesh, since it would otherwise pick up vertices of
    // whatever else is in the list.
    if (std::ranges::any_of(indices, [&](std::uint16_t i) { return i >= vertices.size(); })) return;
    push_clip();
    const ImU32 colour = fill.to_imgui();
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // An incomplete last triangle is left out here and in the loop below: 8 indices reserve and
    // write 6. The two must agree, because the reservation already counts towards the draw
    // command.
    list_->PrimReserve(static_cast<int>(indices.size() - indices.size() % 3), static_cast<int>(vertices.size()));
    // After the reservation, which may start a new vertex offset.
    const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    // PrimWriteVtx advances _VtxCurrentIdx, so base has to be read before this loop.
    for (Pos2 v : vertices) list_->PrimWriteVtx(v, uv, colour);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i + k]));
    pop_clip();
}

void Painter::triangles(std::span<const Pos2> vertices, std::span<const Color32> colours,
                        std::span<const std::uint16_t> indices) {
    // One colour per vertex, blended across each triangle. A differing number of colours draws
    // nothing, which keeps colours[i] below in range.
    if (vertices.empty() || indices.size() < 3 || colours.size() != vertices.size()) return;
    if (std::ranges::any_of(indices, [&](std::uint16_t i) { return i >= vertices.size(); })) return;
    push_clip();
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    list_->PrimReserve(static_cast<int>(indices.size() - indices.size() % 3), static_cast<int>(vertices.size()));
    const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (std::size_t i = 0; i < vertices.size(); ++i) list_->PrimWriteVtx(vertices[i], uv, colours[i].to_imgui());
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i + k]));
    pop_clip();
}

// Fills a fan of triangles from the centre to each outline edge, so the whole outline must be
// visible from the centre; it need not be convex. Either winding is accepted.
void Painter::star_shaped(Pos2 centre, std::span<const Pos2> outline, Color32 fill) {
    const std::size_t n = outline.size();
    if (n < 3 || fill.a == 0) return;
    float area = 0;
    // Twice the signed area, positive for clockwise points with y down: (0,0), (1,0), (1,1) gives
    // 1.
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 a = outline[i], b = outline[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    // Clockwise (y down) from here on, so that the edge normals point outwards.
    const auto at = [&](std::size_t i) { return area >= 0 ? outline[i] : outline[n - 1 - i]; };
    push_clip();
    const ImU32 colour = fill.to_imgui();
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const bool soft = (list_->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
    // Each edge takes 3 indices for its fan triangle and, when soft, 6 more for the fringe quad. A
    // soft outline of 4 points reserves 36 indices and 9 vertices, a hard one 12 and 5.
    list_->PrimReserve(static_cast<int>(n * (soft ? 9 : 3)), static_cast<int>(1 + n * (soft ? 2 : 1)));
    const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    // The centre is vertex 0. Soft corners follow as inner and outer pairs, so corner 2 has its
    // inner vertex at base + 5 and its outer one at base + 6; hard corners have one vertex each.
    // The writing loops below must keep this order.
    const auto inner = [&](std::size_t i) { return static_cast<ImDrawIdx>(base + 1 + (soft ? 2 * i : i)); };
    const auto outer = [&](std::size_t i) { return static_cast<ImDrawIdx>(base + 2 + 2 * i); };
    list_->PrimWriteVtx(centre, uv, colour);
    if (!soft) {
        for (std::size_t i = 0; i < n; ++i) list_->PrimWriteVtx(at(i), uv, colour);
    } else {
        // Half the fringe inside the outline, half outside, along the mean of the two edge
        // normals at each corner (longer at sharp corners, up to ten times).
        const auto normal = [&](std::size_t i) {
            const Pos2 a = at(i), b = at((i + 1) % n);
            const float dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
            // Repeated points make an edge of no length, which gets a zero normal instead of a
            // division by zero.
            const float inv = d2 > 0 ? 1.0f / std::sqrt(d2) : 0.0f;
            return Vec2{dy * inv, -dx * inv};
        };
        const float half = list_->_FringeScale * 0.5f;
        const ImU32 clear = colour & ~IM_COL32_A_MASK;
        for (std::size_t i = 0; i < n; ++i) {
            // Corner i lies between edge i - 1 and edge i. Adding n first keeps the unsigned index
            // from wrapping below zero at corner 0.
            const Vec2 n0 = normal((i + n - 1) % n), n1 = normal(i);
            Vec2 m{(n0.x + n1.x) * 0.5f, (n0.y + n1.y) * 0.5f};
            // Dividing the mean by its squared length moves both edges out by the full half
            // fringe. At a right angle the normals (0,-1) and (1,0) average to (0.5,-0.5), with
            // squared length 0.5, and become (1,-1). A mean near zero, where the outline doubles
            // back, is left as it is.
            if (const float d2 = m.x * m.x + m.y * m.y; d2 > 0.000001f) m = m * std::min(1.0f / d2, 100.0f);
            const Pos2 p = at(i);
            list_->PrimWriteVtx({p.x - m.x * half, p.y - m.y * half}, uv, colour);
            list_->PrimWriteVtx({p.x + m.x * half, p.y + m.y * half}, uv, clear);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        for (const ImDrawIdx k : {base, inner(i), inner(j)}) list_->PrimWriteIdx(k);
        if (!soft) continue;
        for (const ImDrawIdx k : {inner(j), inner(i), outer(i), outer(i), outer(j), inner(j)}) list_->PrimWriteIdx(k);
    }
    pop_clip();
}

void Painter::baked_shape(const BakedShape& shape, Pos2 square_min, Color32 fill) {
    // Written as a negated comparison so that a NaN scale is refused too.
    if (shape.texels <= 0 || !(shape.pixels_per_point > 0) || fill.a == 0) return;
    const float ppp = shape.pixels_per_point;
    // Rounds to a whole pixel, then steps back over the ring of texels around the shape, so that
    // texels fall one to one on pixels. At 2 pixels per point, 10.3 rounds to pixel 21 before the
    // ring is taken off.
    const auto on_pixels = [&](float v) { return (std::round(v * ppp) - static_cast<float>(BAKED_RING)) / ppp; };
    const Pos2 min{on_pixels(square_min.x), on_pixels(square_min.y)};
    const float side = static_cast<float>(shape.texels) / ppp;
    push_clip();
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    // Texture is switched just when the list is on another one, because a change of texture begins
    // a new draw command.
    const bool other = list_->_CmdHeader.TextureId != atlas;
    if (other) list_->PushTextureID(atlas);
    list_->PrimReserve(6, 4);
    list_->PrimRectUV(min, {min.x + side, min.y + side}, shape.uv.min, shape.uv.max, fill.to_imgui());
    if (other) list_->PopTextureID();
    pop_clip();
}

// Stretches a baked shape sideways: its two halves keep their size at the ends and the middle
// column fills the gap. The rectangle's height should be the one the shape was baked for, as the
// quads take their height from the texels.
void Painter::baked_band(const BakedShape& shape, Rect rect, Color32 fill) {
    if (shape.texels <= 0 || !(shape.pixels_per_point > 0) || fill.a == 0 || !rect.is_positive()) return;
    const float ppp = shape.pixels_per_point;
    const auto texels = static_cast<float>(shape.texels), ring = static_cast<float>(BAKED_RING);
    const float du = shape.uv.width() / texels;
    // The shape's left edge lies on texel `ring`, its right one `side` texels further.
    const float side = rect.height() * ppp, split = std::floor(texels / 2);
    const float top = rect.min.y - ring / ppp, bottom = top + texels / ppp;
    const float left_end = rect.min.x + (split - ring) / ppp;
    // With 1 pixel per point, 24 texels, a ring of 2 and a rectangle 20 high from x 0 to 100,
    // split is 12: the left end covers -2 to 10, the middle 10 to 90 and the right end 90 to 102.
    const float right_start = rect.max.x + (split - ring - side) / ppp;
    const float right_end = rect.max.x + (texels - ring - side) / ppp;
    const float u_split = shape.uv.min.x + split * du;
    push_clip();
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    const bool other = list_->_CmdHeader.TextureId != atlas;
    if (other) list_->PushTextureID(atlas);
    const ImU32 colour = fill.to_imgui();
    // All three quads are written even if one is empty. In a rectangle narrower than it is high,
    // right_start falls left of left_end; the maximum below then gives the middle no width instead
    // of turning it inside out.
    list_->PrimReserve(18, 12);
    list_->PrimRectUV({rect.min.x - ring / ppp, top}, {left_end, bottom}, shape.uv.min, {u_split, shape.uv.max.y},
                      colour);
    // The middle reads the split column's centre only: the straight part between the ends.
    list_->PrimRectUV({left_end, top}, {std::max(left_end, right_start), bottom}, {u_split + du / 2, shape.uv.min.y},
                      {u_split + du / 2, shape.uv.max.y}, colour);
    list_->PrimRectUV({right_start, top}, {right_end, bottom}, {u_split, shape.uv.min.y},
                      shape.uv.max, colour);
    if (other) list_->PopTextureID();
    pop_clip();
}

void Painter::convex_polygon(std::span<const Pos2> points, Color32 fill) {
    if (points.size() < 3 || fill.a == 0) return;
    // The toolkit's soft edge goes outwards only for clockwise points (y down).
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pos2 a = points[i], b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    push_clip();
    if (area >= 0) {
        for (Pos2 p : points) list_->PathLineTo(p);
    } else {
        for (auto it = points.rbegin(); it != points.rend(); ++it) list_->PathLineTo(*it);
    }
    list_->PathFillConvex(fill.to_imgui());
    pop_clip();
}

void Painter::circle_filled(Pos2 center, float radius, Color32 fill) {
    if (radius <= 0 || fill.a == 0) return;
    push_clip();
    circle_path(list_, center, radius);
    list_->PathFillConvex(fill.to_imgui());
    pop_clip();
}

void Painter::circle_stroke(Pos2 center, float radius, Stroke stroke) {
    if (radius <= 0 || stroke.width <= 0 || stroke.color.a == 0) return;
    push_clip();
    circle_path(list_, center, radius);
    list_->PathStroke(stroke.color.to_imgui(), ImDrawFlags_Closed, stroke.width);
    pop_clip();
}

void Painter::rect_filled(Rect rect, float rounding, Color32 fill) {
    if (!rect.is_positive() || fill.a == 0) return;
    push_clip();
    list_->AddRectFilled(rect.min, rect.max, fill.to_imgui(), rounding);
    pop_clip();
}

void Painter::rect_stroke(Rect rect, float rounding, Stroke stroke) {
    // Size is not tested, unlike for the fill: a rectangle of no height still shows its outline.
    if (stroke.width <= 0 || stroke.color.a == 0) return;
    push_clip();
    // The toolkit's own rectangle outline sits half a pixel inside: ours is on the edge.
    list_->PathRect(rect.min, rect.max, rounding);
    list_->PathStroke(stroke.color.to_imgui(), ImDrawFlags_Closed, stroke.width);
    pop_clip();
}

void Painter::image(void* texture, Rect rect, Rect uv, Color32 tint) {
    if (!texture || !rect.is_positive() || tint.a == 0) return;
    push_clip();
    // Texture pixels are premultiplied, and so is the tint that multiplies them here; the
    // toolkit's own blending takes straight alpha, so it is switched around the picture.
    const ImU32 premultiplied_tint =
        ImU32{tint.r} | (ImU32{tint.g} << 8) | (ImU32{tint.b} << 16) | (ImU32{tint.a} << 24);
    list_->AddCallback(imgui_frame::premultiplied_blend, nullptr);
    list_->AddImage(texture, rect.min, rect.max, uv.min, uv.max, premultiplied_tint);
    // The reset restores the whole render state, not just the blend, so a state set by an earlier
    // callback in the same list ends here as well.
    list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    pop_clip();
}

void Painter::image(const Texture& texture, Rect rect, Rect uv, Color32 tint) {
    // Opaque pictures skip the two callbacks, each of which would split the draw commands.
    if (!texture.opaque() || tint.a != 255) return image(texture.id(), rect, uv, tint);
    if (!texture || !rect.is_positive()) return;
    // Opaque over anything, the straight and the premultiplied blend give the same pixels.
    push_clip();
    list_->AddImage(texture.id(), rect.min, rect.max, uv.min, uv.max, tint.to_imgui());
    pop_clip();
}

void Painter::shadow(Rect rect, float rounding, float blur, Vec2 offset, Color32 colour) {
    if (colour.a == 0) return;
    // Layers growing by a point or two, each a share of the colour: their sum fades out
    // from the full colour at the rectangle's edge to nothing `blur` beyond it.
    const int layers = std::clamp(static_cast<int>(std::ceil(blur / 1.5f)), 1, 16);
    const Rect base{rect.min + offset, rect.max + offset};
    // A blur of 12 gives 8 layers 1.5 points apart. No blur still gives one layer, so this
    // division is defined, and beyond a blur of 24 the cap of 16 widens the steps instead: 48
    // makes them 3 points.
    const Color32 share = colour.multiply(1.0f / static_cast<float>(layers));
    for (int i = layers; i >= 1; --i) {
        const float grow = blur * static_cast<float>(i) / static_cast<float>(layers);
        // The corner radius grows with the rectangle, which keeps the corners of all layers
        // concentric.
        rect_filled(base.expand(grow), rounding + grow, share);
    }
    rect_filled(base, rounding, share);
}

void Painter::galley(Pos2 pos, const Galley& galley, Color32 color) {
    // A clear colour skips the whole galley, including runs that carry a colour of their own.
    if (color.a == 0) return;
    push_clip();
    for (const auto& row : galley.rows()) {
        const ImVec2 at{pos.x + row.rect.min.x, pos.y + row.rect.min.y};
        // A row without runs is drawn whole in the given colour. Otherwise each run covers the
        // bytes from begin to end of the row's text, with x counted from the row's left edge.
        if (row.runs.empty()) {
            list_->AddText(galley.font(), galley.font_size(), at, color.to_imgui(), row.text.data(),
                           row.text.data() + row.text.size());
        }
        for (const auto& run : row.runs)
            list_->AddText(galley.font(), galley.font_size(), {at.x + run.x, at.y}, run.color.value_or(color).to_imgui(),
                           row.text.data() + run.begin, row.text.data() + run.end);
    }
    pop_clip();
}

}  // namespace zorva::ui::kit
