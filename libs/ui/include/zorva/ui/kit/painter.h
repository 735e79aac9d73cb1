#pragma once
// Shapes added to one of the toolkit's draw lists, clipped to a rectangle. Outlines are
// centred on the geometric edge; filled paths are convex.

#include <cstdint>
#include <span>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/geometry.h"

struct ImDrawList;

namespace zorva::ui::kit {

class Galley;
class Texture;
struct BakedShape;

class Painter {
public:
    // Paints into `list` (a window's, or the foreground/background list).
    explicit Painter(ImDrawList* list);
    Painter(ImDrawList* list, Rect clip);

    ImDrawList* draw_list() const { return list_; }
    Rect clip_rect() const { return clip_; }
    // The same list clipped to the intersection with `rect`.
    Painter with_clip_rect(Rect rect) const;

    void line_segment(Pos2 a, Pos2 b, Stroke stroke);
    // An open polyline; `closed_line` joins the last point to the first.
    void line(std::span<const Pos2> points, Stroke stroke);
    void closed_line(std::span<const Pos2> points, Stroke stroke);
    // A filled convex polygon, either winding.
    void convex_polygon(std::span<const Pos2> points, Color32 fill);
    // Triangles (three indices into `vertices` each) in one colour, added as one mesh with
    // no soft edges.
    void triangles(std::span<const Pos2> vertices, std::span<const std::uint16_t> indices, Color32 fill);
    // The same with a colour per vertex (blended across each triangle); nothing when the
    // lists disagree in length.
    void triangles(std::span<const Pos2> vertices, std::span<const Color32> colours,
                   std::span<const std::uint16_t> indices);
    // A filled polygon whose every point sees `centre` (a star), in either winding: one mesh,
    // the soft edge along its outline only, so no seams show between its parts.
    void star_shaped(Pos2 centre, std::span<const Pos2> outline, Color32 fill);
    // A shape of the glyph atlas in `fill`, for the square whose top left is `square_min`: one
    // quad, its texels on whole pixels (the corner rounded to the nearest).
    void baked_shape(const BakedShape& shape, Pos2 square_min, Color32 fill);
    // A shape of the glyph atlas baked for a square as high as `rect`, across `rect` (as wide
    // or wider): its left and right halves at the two ends, its middle column stretched
    // between them. Three quads, placed to the fraction of a pixel: the atlas is sampled
    // bilinearly, which blends a straight edge as the toolkit's soft edge does.
    void baked_band(const BakedShape& shape, Rect rect, Color32 fill);
    void circle_filled(Pos2 center, float radius, Color32 fill);
    void circle_stroke(Pos2 center, float radius, Stroke stroke);
    void rect_filled(Rect rect, float rounding, Color32 fill);
    void rect_stroke(Rect rect, float rounding, Stroke stroke);
    // A texture's part `uv` (0 to 1) stretched over `rect`, its colours times `tint`; the
    // texture's pixels are premultiplied (kit::Texture) and blended as such.
    void image(void* texture, Rect rect, Rect uv = {{0, 0}, {1, 1}}, Color32 tint = {255, 255, 255, 255});
    // The same for one of the toolkit's textures; an opaque one under an opaque tint is drawn
    // without switching the blending around it (the same pixels, fewer renderer state changes).
    void image(const Texture& texture, Rect rect, Rect uv = {{0, 0}, {1, 1}}, Color32 tint = {255, 255, 255, 255});
    // A soft shadow under `rect`: `colour` fading out over `blur` points beyond it, moved by `offset`.
    void shadow(Rect rect, float rounding, float blur, Vec2 offset, Color32 colour);
    // Laid-out text with its top left at `pos`.
    void galley(Pos2 pos, const Galley& galley, Color32 color);

private:
    void push_clip() const;
    void pop_clip() const;

    ImDrawList* list_;
    Rect clip_;
    bool clipped_;
};

}  // namespace zorva::ui::kit
