// The mask overlay's geometry: the canvas's aspect factors, radial outlines, the handle hit
// test, shapes moved by their handles, and the pen pressure kept per point.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/detail/masks.h"

namespace zorva::ui::panels::detail {

namespace {

using develop::settings::MaskShape;

// Radii are in units of the canvas's longer side, and this floor keeps a handle dragged onto the
// centre from flattening the ellipse to nothing.
constexpr double MIN_RADIUS = 0.01;
// Relative to the larger radius: 0.30 and 0.29 differ by about 0.033 of it and become a circle,
// 0.30 and 0.28 by about 0.067 and do not.
constexpr double CIRCLE_SNAP = 0.05;
constexpr float HIT_DISTANCE = 10;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// A radius the way the handles leave it: at least 0.01.
double radius(double v) { return std::max(std::abs(v), MIN_RADIUS); }

}  // namespace

MaskAspect mask_aspect(const CanvasMap& map) {
    // Measures how long one normalised unit is on screen along each axis, using hypot so that a
    // turned canvas works too. A 1200 by 800 picture gives the factors 1 and 1.5: the shorter side
    // needs more normalised units for the same length.
    const Pos2 o = map.screen(0, 0), x = map.screen(1, 0), y = map.screen(0, 1);
    const double sx = std::hypot(x.x - o.x, x.y - o.y), sy = std::hypot(y.x - o.x, y.y - o.y);
    const double m = std::max(sx, sy);
    // The floor keeps a canvas collapsed to no width or height from dividing by zero.
    return {m / std::max(sx, 1e-9), m / std::max(sy, 1e-9)};
}

std::vector<Pos2> radial_outline(const CanvasMap& map, const develop::settings::RadialShape& radial) {
    const MaskAspect k = mask_aspect(map);
    const double t = radians(radial.angle);
    std::vector<Pos2> points;
    points.reserve(64);
    // Steps evenly round the ellipse without repeating the first point at the end, so whoever
    // draws the outline has to close it.
    for (int i = 0; i < 64; ++i) {
        const double a = i * 2 * std::numbers::pi / 64;
        const double u = radial.rx * std::cos(a) * std::cos(t) - radial.ry * std::sin(a) * std::sin(t);
        const double v = radial.rx * std::cos(a) * std::sin(t) + radial.ry * std::sin(a) * std::cos(t);
        // The factors bring the offset back to normalised coordinates. On 1200 by 800, radii of
        // 0.2 reach 240 points across and 0.2 * 1.5 * 800 = 240 down, so equal radii look round.
        points.push_back(map.screen(radial.center.x + k.ex * u, radial.center.y + k.ey * v));
    }
    return points;
}

std::optional<std::size_t> mask_handle_at(std::span<const MaskHandle> handles, Pos2 p, std::optional<std::uint32_t> selected) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const float d = std::hypot(p.x - handles[i].at.x, p.y - handles[i].at.y);
        // Written as a negated less-than so that a distance that is not a number is passed over as
        // well.
        if (!(d < HIT_DISTANCE)) continue;
        if (!best) {
            best = i;
            best_distance = d;
            continue;
        }
        const bool mine = selected && handles[i].mask == *selected;
        const bool theirs = selected && handles[*best].mask == *selected;
        // Belonging to the selected mask outranks distance: its handle 9 points away beats another
        // mask's pin 2 points away. Between equals the nearer wins, and on a tie the earlier in
        // the list.
        if (mine != theirs ? mine : d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

MaskShape moved_shape(const MaskShape& shape, std::uint8_t code, const CanvasMap& map, bool option, double dx, double dy,
                      double x, double y) {
    // The offset counts from the shape passed in, while x and y are where the handle should end
    // up, so a drag must pass its starting shape at every step and not the last result.
    const MaskAspect k = mask_aspect(map);
    MaskShape out = shape;
    // The point less the offset is where the press was: a line runs from there to the pointer, an
    // ellipse is centred there. On 1200 by 800 an offset of (0.4, 0.2) gives rx 0.4 and ry 0.2 /
    // 1.5, about 0.133; with the option both become 0.4.
    if (code == mask_handle::FRESH) {
        if (auto* linear = std::get_if<MaskShape::Linear>(&out.value)) {
            linear->start = {x - dx, y - dy};
            linear->end = {x, y};
        } else if (auto* radial = std::get_if<MaskShape::Radial>(&out.value)) {
            radial->center = {x - dx, y - dy};
            radial->rx = std::max(std::abs(dx) / k.ex, MIN_RADIUS);
            radial->ry = std::max(std::abs(dy) / k.ey, MIN_RADIUS);
            if (option) radial->rx = radial->ry = std::max(radial->rx, radial->ry);
            radial->angle = 0;
        }
        return out;
    }
    // A brush has no edges to pull, so every code other than the fresh one shifts all points of
    // all its strokes.
    if (auto* brush = std::get_if<MaskShape::Brush>(&out.value)) {
        for (std::size_t i = 0; i < brush->strokes.size(); ++i)
            for (auto& p : brush->strokes.edit(i).points) p = {p.x + dx, p.y + dy};
    } else if (auto* linear = std::get_if<MaskShape::Linear>(&out.value)) {
        if (code == mask_handle::START) {
            linear->start = {x, y};
        } else if (code == mask_handle::END) {
            linear->end = {x, y};
        } else {
            // Any other code, the pin's included, shifts both ends alike, which keeps the
            // gradient's length and direction.
            linear->start = {linear->start.x + dx, linear->start.y + dy};
            linear->end = {linear->end.x + dx, linear->end.y + dy};
        }
    } else if (auto* radial = std::get_if<MaskShape::Radial>(&out.value)) {
        const double t = radians(radial->angle);
        // Removes the aspect factors first, so that the angle and both radii are worked out in
        // units that are equal along both axes.
        const double ux = (x - radial->center.x) / k.ex, uy = (y - radial->center.y) / k.ey;
        if (code == mask_handle::START || code == mask_handle::LEFT) {
            // Projects the pointer on the ellipse's own first axis. The sign is dropped, so the
            // left and right edges share this code and a drag across the centre does not turn the
            // shape inside out.
            const double rx = radius(ux * std::cos(t) + uy * std::sin(t));
            // Has to come before rx is overwritten, as it needs the old value: rx going from 0.2
            // to 0.3 takes ry from 0.1 to 0.15.
            if (option) radial->ry *= rx / std::max(radial->rx, MIN_RADIUS);
            radial->rx = rx;
            // The snap changes the other radius and leaves the dragged one, so the edge in hand
            // stays with the pointer.
            if (std::abs(rx - radial->ry) / std::max(rx, radial->ry) < CIRCLE_SNAP) radial->ry = rx;
        } else if (code == mask_handle::END || code == mask_handle::TOP) {
            // The same projection on the second axis, which is turned a quarter from the first.
            const double ry = radius(uy * std::cos(t) - ux * std::sin(t));
            if (option) radial->rx *= ry / std::max(radial->ry, MIN_RADIUS);
            radial->ry = ry;
            if (std::abs(ry - radial->rx) / std::max(radial->rx, ry) < CIRCLE_SNAP) radial->rx = ry;
        } else if (code == mask_handle::ROTATION) {
            // The pointer's direction from the centre becomes the angle outright, so the starting
            // angle plays no part.
            radial->angle = std::atan2(uy, ux) * 180 / std::numbers::pi;
        } else {
            radial->center = {radial->center.x + dx, radial->center.y + dy};
        }
    }
    return out;
}

void record_pressure(std::vector<float>& pressures, std::size_t count, std::optional<float> force) {
    // Once one force is known, a point without one repeats the last, which keeps the list as long
    // as the points. If the first force, 0.6, comes after three points, the list is filled with
    // four values of 0.6. With no force at all it stays empty.
    if (!pressures.empty()) {
        pressures.push_back(force.value_or(pressures.back()));
    } else if (force) {
        pressures.assign(count + 1, *force);
    }
}

std::optional<float> pen_force(const kit::Context& ctx) {
    // Searched from the back, so the last listed touch with a finite force wins; touches that
    // report none are skipped.
    const auto& touches = ctx.input().touches();
    for (auto it = touches.rbegin(); it != touches.rend(); ++it)
        if (it->force && std::isfinite(*it->force)) return *it->force;
    return std::nullopt;
}

}  // namespace zorva::ui::panels::detail
