#pragma once
// The live brush: while a mask brush stroke is dragged it is painted at once into a coverage
// buffer at screen resolution and shown as a tinted texture over the photo, long before the
// engine has rendered the mask. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::ui::kit {
class Painter;
}

namespace zorva::ui::brush_live {

// The largest buffer side in pixels.
inline constexpr std::uint64_t MAX_SIDE = 4096;

// Buffer pixels x0 ≤ x < x1, y0 ≤ y < y1.
struct PixelRect {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelRect&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// What the loupe gives a stroke.
struct Params {
    kit::Rect screen;  // the on-screen area the buffer covers, in points
    float scale = 1;  // buffer pixels per point, as asked
    float radius = 0;  // points
    float inner_radius = 0;  // of the fully covered core, points
    float flow = 1;  // 0 … 1
    float cap = 1;  // highest coverage
    float opacity = 1;  // of the overlay, 0 … 1
    std::array<std::uint8_t, 3> colour{};
};

// An upload of the stroke's texture: its whole picture, or a part at (x, y).
struct Upload {
    bool whole = false;
    std::uint64_t x = 0, y = 0;
    softpaint::ImageRgba pixels;
};

struct LiveStroke {
    std::optional<Point> last_dab;  // buffer pixels
    std::optional<PixelRect> dirty;  // changed since the last upload
    std::optional<kit::Texture> texture;
    std::vector<float> coverage;  // width × height, row by row, 0 … 1
    std::uint64_t width = 0, height = 0;
    std::uint64_t stamped = 0;  // points stamped so far
    kit::Rect screen;
    float scale = 1;
    float radius = 0, inner_radius = 0, flow = 1, cap = 1, opacity = 1;
    std::array<std::uint8_t, 3> colour{};
    float last_pressure = 1;

    // An empty stroke for the parameters: the scale worked out, the buffer at most 4,096 a side.
    static LiveStroke start(const Params& params);
    // The buffer's scale for the parameters: the asked one (1 when not usable), lowered so that
    // the longest side stays within 4,096 pixels.
    static float buffer_scale(const Params& params);

    // Stamps the points not stamped yet (screen points; pressures may be fewer, or none);
    // false when there were none.
    bool stamp(std::span<const kit::Pos2> points, std::span<const float> pressures);
    // The overlay's premultiplied pixels of a rectangle of the buffer (0 outside it).
    softpaint::ImageRgba region(const PixelRect& rect) const;
    // Whether the stroke was made for these parameters.
    bool made_for(const Params& params) const;
};

// The stroke brought up to date with the gesture's points and its texture uploaded: a new
// stroke when there is none, the parameters changed, or the points restarted. Gives what was
// uploaded (nothing when nothing changed).
std::optional<Upload> update(std::optional<LiveStroke>& slot, const Params& params, std::span<const kit::Pos2> points,
                             std::span<const float> pressures);

// update, then the stroke's texture drawn over its screen rectangle.
void paint(std::optional<LiveStroke>& slot, kit::Painter& painter, const Params& params,
           std::span<const kit::Pos2> points, std::span<const float> pressures);

}  // namespace zorva::ui::brush_live
