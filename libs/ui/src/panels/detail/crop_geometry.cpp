// The crop tool's geometry: the straightened frame, the darkened pieces around the crop, the
// handles and their pointers, the rotate pointer's turn and the readout's place.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "zorva/develop/control_keys.h"
#include "zorva/geom/affine.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/control_slider.h"

namespace zorva::ui::panels::detail {

namespace {

struct P2 {
    double x = 0, y = 0;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
double dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }

// One side of a line: points p with sign · n · (p − at) ≥ 0 are kept.
struct HalfPlane {
    // The normal need not have unit length, so value is a distance scaled by that length; only its
    // sign and ratios between values are used.
    P2 n, at;
    double sign = 1;
    double value(P2 p) const { return sign * dot(n, p - at); }
};

// The polygon's part where the half-plane's value is at least 0, with the crossings of its
// edges inserted (unless the two values are too close to tell a crossing).
std::vector<P2> clip(const std::vector<P2>& polygon, const HalfPlane& keep) {
    constexpr double TOO_CLOSE = 0x1p-23;
    std::vector<P2> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const P2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double va = keep.value(a), vb = keep.value(b);
        if (va >= 0) out.push_back(a);
        if ((va >= 0) != (vb >= 0) && std::abs(va - vb) > TOO_CLOSE) {
            // The share of the edge from a to b at which the value reaches 0: with va = 2 and vb =
            // -6, t is 2 / 8 = 0.25. The check above keeps the divisor away from 0.
            const double t = va / (va - vb);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

bool finite(Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Takes and returns fractions of the frame but turns in pixels, because equal fractions are
// unequal lengths unless the frame is square. In a 400 by 200 frame, (1, 0.5) is 200 pixels from
// the centre; a quarter turn puts it a full height above or below, so results can leave 0 to 1. W
// and H must not be 0.
geom::Point to_straight(double x, double y, double angle, double W, double H) {
    const geom::Point p = geom::Affine::rotate_about(angle * std::numbers::pi / 180, W / 2, H / 2).apply(x * W, y * H);
    return {p.x / W, p.y / H};
}

std::string crop_angle_label(double angle) {
    std::string text;
    if (const auto* spec = develop::controls::find("crop.angle")) {
        text = widgets::shown_value(*spec, angle);
    } else {
        text = fmt::format("{:.2f}", angle);
    }
    // Keeps the two decimals for a level crop, so the label reads "0.00°".
    if (text == "0") text = "0.00";
    return text + "°";
}

std::vector<std::vector<Pos2>> outside_crop_pieces(const CropQuad& quad, Rect photo, bool flip_h, bool flip_v) {
    if (!std::ranges::all_of(quad, finite) || !finite(photo.min) || !finite(photo.max)) return {};
    // The corners in the order they show.
    static constexpr std::array<std::array<std::size_t, 4>, 4> ORDERS = {{{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}}};
    // The flips form a table index, 1 for horizontal plus 2 for vertical: a horizontal flip alone
    // reads the corners as 1, 0, 3, 2.
    const auto& order = ORDERS[(flip_h ? 1 : 0) + (flip_v ? 2 : 0)];
    std::array<P2, 4> c;
    for (std::size_t k = 0; k < 4; ++k) c[k] = {quad[order[k]].x, quad[order[k]].y};
    const P2 centre{(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
    // Each edge's side of the centre; an edge through the centre makes the crop degenerate.
    std::array<HalfPlane, 4> inner;
    for (std::size_t k = 0; k < 4; ++k) {
        const P2 a = c[k], b = c[(k + 1) % 4];
        const P2 n{a.y - b.y, b.x - a.x};
        const double s = dot(n, centre - a);
        // s is the centre's distance from the edge times the edge's length, so the tolerance grows
        // with that length. Two equal corners give a zero normal and end here as well.
        if (std::abs(s) <= 1e-6 * std::max(std::hypot(n.x, n.y), 1.0)) return {};
        // The sign makes the centre's side positive whichever way round the corners run.
        inner[k] = {n, a, s > 0 ? 1.0 : -1.0};
    }
    const std::vector<P2> rect = {{photo.min.x, photo.min.y}, {photo.max.x, photo.min.y}, {photo.max.x, photo.max.y},
                                  {photo.min.x, photo.max.y}};
    // Piece k lies beyond edge k and on the crop's side of edge k + 1: the four never overlap.
    std::vector<std::vector<Pos2>> pieces;
    for (std::size_t k = 0; k < 4; ++k) {
        HalfPlane outer = inner[k];
        outer.sign = -outer.sign;
        // For a crop from 20 to 80 both ways in a 100 by 100 photo, the piece above spans x 0 to
        // 80 and y 0 to 20, and the piece to the right x 80 to 100 and y 0 to 80. The other two
        // continue around the crop in the same way.
        const auto piece = clip(clip(rect, outer), inner[(k + 1) % 4]);
        // A crop edge outside the photo can leave nothing beyond it, and fewer than three points
        // make no triangle.
        if (piece.size() < 3) continue;
        std::vector<Pos2> points;
        for (const P2 p : piece) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        pieces.push_back(std::move(points));
    }
    return pieces;
}

// The fill is translucent, so the pieces must not overlap or the shared part would be darkened
// twice.
void outside_crop_mesh(kit::Painter& painter, const CropQuad& quad, Rect photo, bool flip_h, bool flip_v) {
    std::vector<Pos2> vertices;
    std::vector<std::uint16_t> indices;
    for (const auto& piece : outside_crop_pieces(quad, photo, flip_h, flip_v)) {
        const auto first = static_cast<std::uint16_t>(vertices.size());
        vertices.insert(vertices.end(), piece.begin(), piece.end());
        // Cutting a rectangle by straight lines keeps it convex, so a fan from its first point
        // covers it: four points give triangles 0, 1, 2 and 0, 2, 3, shifted by first.
        for (std::size_t j = 1; j + 1 < piece.size(); ++j)
            indices.insert(indices.end(), {first, static_cast<std::uint16_t>(first + j), static_cast<std::uint16_t>(first + j + 1)});
    }
    painter.triangles(vertices, indices, kit::Color32{0, 0, 0, 150});
}

// The order is a contract with the labels, the cursors and the crop.drag command: 0 to 3 are
// corners, 4 to 7 the middles of the edges that start at those corners, and 8 the centre.
std::array<Pos2, 9> crop_handle_points(const CropQuad& q) {
    const auto mid = [](Pos2 a, Pos2 b) { return Pos2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    return {q[0], q[1], q[2], q[3], mid(q[0], q[1]), mid(q[1], q[2]), mid(q[2], q[3]), mid(q[3], q[0]),
            Pos2{(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4}};
}

// The centre, 8, is never returned; start_drag chooses it itself for a press inside. The first
// match wins, so on a tiny crop a corner is preferred to an edge's middle.
std::optional<std::uint8_t> crop_handle_at(const std::array<Pos2, 9>& handles, Pos2 p) {
    for (std::uint8_t i = 0; i < 8; ++i)
        if (std::hypot(handles[i].x - p.x, handles[i].y - p.y) < 12) return i;
    return std::nullopt;
}

kit::CursorIcon crop_handle_cursor(std::uint8_t handle) {
    using kit::CursorIcon;
    switch (handle) {
        case 0:
        case 2: return CursorIcon::ResizeNwSe;
        case 1:
        case 3: return CursorIcon::ResizeNeSw;
        case 4:
        case 6: return CursorIcon::ResizeVertical;
        case 5:
        case 7: return CursorIcon::ResizeHorizontal;
        default: return CursorIcon::Move;
    }
}

float rotate_cursor_turn(const CropQuad& q, Pos2 pointer, bool inside) {
    const P2 p{pointer.x, pointer.y};
    P2 nearest{q[0].x, q[0].y};
    double best = INFINITY;
    for (std::size_t i = 0; i < 4; ++i) {
        const P2 a{q[i].x, q[i].y}, b{q[(i + 1) % 4].x, q[(i + 1) % 4].y};
        const P2 side = b - a;
        const double length2 = dot(side, side);
        // Clamping keeps the nearest point on the side itself, not on its extension; a side of no
        // length counts as its first corner.
        const double t = length2 > 0 ? std::clamp(dot(p - a, side) / length2, 0.0, 1.0) : 0.0;
        const P2 n{a.x + t * side.x, a.y + t * side.y};
        const P2 off = p - n;
        if (const double d = dot(off, off); d < best) {
            best = d;
            nearest = n;
        }
    }
    // Points away from the crop in both cases, so the arrow does not flip as the pointer crosses
    // the outline.
    const P2 d = inside ? nearest - p : p - nearest;
    // Almost on the outline the direction is too unsteady to use, so the arrow stays unturned.
    if (std::hypot(d.x, d.y) < 0.5) return 0;
    // Screen y grows downwards: a pointer straight above the crop gives -90° + 90° = 0, one to its
    // right gives 90°.
    return static_cast<float>(std::atan2(d.y, d.x) + std::numbers::pi / 2);
}

Rect angle_readout_box(Pos2 pointer, Vec2 size, Rect canvas) {
    Pos2 at{pointer.x + 18, pointer.y + 14};
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return Rect::from_min_size(at, size);
    // Moves to the pointer's other side when it would stick out: on a canvas ending at 800, a box
    // 60 wide for a pointer at 750 would reach 828, so it starts at 672.
    if (at.x + size.x > canvas.max.x) at.x = pointer.x - 18 - size.x;
    if (at.y + size.y > canvas.max.y) at.y = pointer.y - 14 - size.y;
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires;
    // a box wider than the canvas starts at its left edge.
    at.x = std::clamp(at.x, canvas.min.x, std::max(canvas.max.x - size.x, canvas.min.x));
    at.y = std::clamp(at.y, canvas.min.y, std::max(canvas.max.y - size.y, canvas.min.y));
    return Rect::from_min_size(at, size);
}

}  // namespace zorva::ui::panels::detail
