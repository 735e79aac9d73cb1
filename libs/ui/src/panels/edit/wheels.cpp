// The colour-grading wheel's arithmetic.

#include "zorva/ui/panels/edit/wheels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::ui::panels::edit {
namespace {

// Turns pointer offsets on a round colour wheel into hue and saturation, builds the coloured disc,
// and tracks which wheels are hidden. make_grab freezes the start of a drag, and pointer_hue_sat
// then works out each pointer offset against that grab. Hue is in degrees, counter-clockwise from
// the right; disc_mesh places its colours by the same convention, so the two must change together.
// Saturation is 0..100 in the drag functions but 0..1 in hsv_to_rgb8. Nothing here keeps state:
// the caller holds the grab and the hidden set.
constexpr double DEG = std::numbers::pi / 180;

// Wraps a finite angle into [0, 360). fmod keeps the sign, so -30 stays -30 and becomes 330; a
// tiny negative plus 360 can round to exactly 360, which the last line turns into 0.
double reduce_degrees(double a) {
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360;
    return r >= 360 ? 0 : r;
}

// Screen y grows downward, so dy is negated to make up 90 degrees: (0, -1) gives 90.
double direction_degrees(double dx, double dy) { return reduce_degrees(std::atan2(-dy, dx) / DEG + 360); }

}  // namespace

WheelMods WheelMods::of(const shell::Modifiers& m) {
    const bool command = m.command || m.ctrl;
    // Shift wins over command, so keep_hue and keep_sat are never both set here; alt combines with
    // either.
    return {.keep_hue = m.shift, .keep_sat = command && !m.shift, .fine_adjust = m.alt};
}

WheelGrab make_grab(double hue, double sat, kit::Vec2 offset, WheelMods mods) {
    const double s0 = std::isfinite(sat) ? std::clamp(sat, 0.0, 100.0) : 0.0;
    // Below a saturation of 1 the stored hue is ignored and the direction of the press is used:
    // saturation 0.4 with offset (10, 0) starts at hue 0.
    const double h0 = std::isfinite(hue) && s0 >= 1 ? reduce_degrees(hue) : direction_degrees(offset.x, offset.y);
    return {static_cast<float>(h0), static_cast<float>(s0), {offset.x, offset.y}, mods};
}

HueSat pointer_hue_sat(const WheelGrab& grab, WheelMods mods, kit::Vec2 offset, float radius) {
    const double h0 = grab.start_hue * DEG, s0 = grab.start_sat;
    double vx = offset.x, vy = offset.y;
    if (mods.fine_adjust) {
        // Starts from the point the grabbed colour has on the wheel and adds a tenth of the
        // movement, so the colour does not jump when the press was off that point. With radius
        // 100, hue 0 and saturation 50, moving 20 to the right gives 52.
        vx = radius * (s0 / 100) * std::cos(h0) + 0.1 * (offset.x - grab.start_offset[0]);
        vy = -radius * (s0 / 100) * std::sin(h0) + 0.1 * (offset.y - grab.start_offset[1]);
    }
    if (!std::isfinite(vx) || !std::isfinite(vy)) vx = vy = 0;
    // A radius below 1 counts as 1, which keeps the divisions below away from zero.
    const double rr = std::max<double>(radius, 1);
    double hue = 0, sat = 0;
    if (mods.keep_hue) {
        hue = grab.start_hue;
        // Projects the pointer onto the ray of the starting hue; behind the centre the result is
        // negative and clamps to 0. Hue 90, offset (30, -40) and radius 80 give 40 / 80, so 50.
        sat = std::clamp((vx * std::cos(h0) - vy * std::sin(h0)) / rr * 100, 0.0, 100.0);
    } else if (mods.keep_sat) {
        hue = direction_degrees(vx, vy);
        sat = std::clamp(s0, 0.0, 100.0);
    } else {
        hue = direction_degrees(vx, vy);
        sat = std::min(std::hypot(vx, vy) / rr * 100, 100.0);
    }
    // Rounding comes last, so the hue runs from 0 to 360 inclusive: 359.6 becomes 360.
    return {std::round(hue), std::round(sat)};
}

std::array<std::uint8_t, 3> hsv_to_rgb8(double hue, double sat, double value) {
    // As Python's colorsys does it, on a hue of 0..1.
    const double h = hue / 360;
    std::array<double, 3> rgb{value, value, value};
    if (sat != 0) {
        const double scaled = h * 6;
        const double whole = std::floor(scaled);
        const double f = scaled - whole;
        const double p = value * (1 - sat), q = value * (1 - sat * f), t = value * (1 - sat * (1 - f));
        // The double modulo brings any sector into 0..5: hue 360 gives sector 0 like hue 0, and
        // hue -30 gives 5. Hue 90 at full saturation and value is sector 1 with f = 0.5, so (0.5,
        // 1, 0), or 128, 255, 0.
        switch (static_cast<int>(std::fmod(whole, 6.0) + 6) % 6) {
            case 0: rgb = {value, t, p}; break;
            case 1: rgb = {q, value, p}; break;
            case 2: rgb = {p, value, t}; break;
            case 3: rgb = {p, q, value}; break;
            case 4: rgb = {t, p, value}; break;
            default: rgb = {value, p, q}; break;
        }
    }
    // To nearest, ties to even (the default rounding mode), as Python rounds.
    std::array<std::uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(rgb[i] * 255), 0.0, 255.0));
    return out;
}

DiscMesh disc_mesh(kit::Pos2 centre, float radius) {
    // 73 steps of 5 degrees put the last vertex of a ring on top of its first, so the ring closes
    // without wrapping indices. The 877 vertices fit 16-bit indices.
    constexpr int RINGS = 12, STEPS = 73;
    DiscMesh mesh;
    mesh.vertices.reserve(1 + RINGS * STEPS);
    mesh.vertices.push_back(centre);
    // 153 is 0.6 * 255, the grey that the ring formula below reaches at t = 0.
    mesh.colours.push_back(kit::Color32::from_rgb(153, 153, 153));
    for (int k = 1; k <= RINGS; ++k) {
        const double t = static_cast<double>(k) / RINGS;
        for (int j = 0; j < STEPS; ++j) {
            const double a = 5.0 * j;
            mesh.vertices.push_back({static_cast<float>(centre.x + radius * t * std::cos(a * DEG)),
                                     static_cast<float>(centre.y - radius * t * std::sin(a * DEG))});
            const auto c = hsv_to_rgb8(a, t, 0.6 + 0.4 * t);
            mesh.colours.push_back(kit::Color32::from_rgb(c[0], c[1], c[2]));
        }
    }
    // Vertex 0 is the centre, so ring 1 starts at 1, ring 2 at 74, and the last index is 876.
    const auto at = [](int ring, int j) { return static_cast<std::uint16_t>(1 + (ring - 1) * STEPS + j); };
    for (int j = 0; j + 1 < STEPS; ++j) mesh.indices.insert(mesh.indices.end(), {0, at(1, j), at(1, j + 1)});
    // Each cell between two rings becomes two triangles that share a diagonal.
    for (int k = 1; k < RINGS; ++k)
        for (int j = 0; j + 1 < STEPS; ++j)
            mesh.indices.insert(mesh.indices.end(),
                                {at(k, j), at(k + 1, j), at(k + 1, j + 1), at(k, j), at(k + 1, j + 1), at(k, j + 1)});
    return mesh;
}

float single_wheel_radius(float width) { return std::clamp(0.3f * width, 40.0f, 80.0f); }

// Returns one of the literals, not the argument, so the result stays valid after the stored text
// is gone.
std::string_view grading_view(std::string_view stored) {
    for (std::string_view v : {"3way", "shadows", "midtones", "highlights", "global"})
        if (stored == v) return v;
    return "3way";
}

bool wheel_hidden(const std::optional<state::HiddenGrading>& hidden, std::uint64_t photo, std::size_t wheel) {
    return wheel < 3 && hidden && hidden->photo == photo && hidden->hidden[wheel];
}

std::optional<state::HiddenGrading> toggle_wheel(const std::optional<state::HiddenGrading>& hidden,
                                                 std::uint64_t photo, std::size_t wheel) {
    if (wheel >= 3) return hidden;
    state::HiddenGrading next{photo, {}};
    // Hidden wheels belong to one photo: toggling on another photo starts from all visible and
    // drops the earlier set.
    if (hidden && hidden->photo == photo) next.hidden = hidden->hidden;
    next.hidden[wheel] = !next.hidden[wheel];
    // An empty set is returned as nullopt, so showing the last hidden wheel leaves no record
    // behind.
    if (std::ranges::none_of(next.hidden, [](bool b) { return b; })) return std::nullopt;
    return next;
}

}  // namespace zorva::ui::panels::edit
