#include "zorva/ui/panels/detail/crop_overlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace zorva::ui::panels::crop_overlay {

namespace {

using state::CropOverlay;

// A vertical and a horizontal segment for each fraction, in order.
std::vector<Polyline> line_set(std::span<const float> fractions) {
    std::vector<Polyline> out;
    for (const float f : fractions) {
        out.push_back({{f, 0}, {f, 1}});
        out.push_back({{0, f}, {1, f}});
    }
    return out;
}

void orient(std::vector<Polyline>& lines, std::uint8_t orientation) {
    for (auto& line : lines)
        for (auto& [u, v] : line) {
            if (orientation & 1) u = 1 - u;
            if (orientation & 2) v = 1 - v;
        }
}

// Each corner's segment at 45° on screen towards the inside, as long as the shorter side.
std::vector<Polyline> diagonals(float w, float h) {
    const float s = std::min(w, h), a = s / w, b = s / h;
    return {{{0, 0}, {a, b}}, {{1, 0}, {1 - a, b}}, {{0, 1}, {a, 1 - b}}, {{1, 1}, {1 - a, 1 - b}}};
}

// The diagonal and the perpendiculars on it from the two other corners.
std::vector<Polyline> triangle(float w, float h) {
    const float t1 = w * w / (w * w + h * h), t2 = h * h / (w * w + h * h);
    return {{{0, 0}, {1, 1}}, {{1, 0}, {t1, t1}}, {{0, 1}, {t2, t2}}};
}

// Quarter circles in squares taken from the remaining rectangle round and round, in screen
// units of a landscape frame (x the longer side); the squares' outlines, then the spiral.
std::vector<Polyline> spiral(float w, float h) {
    const float F0 = std::max(w, h), G0 = std::min(w, h);
    float K = 0, L = 0, F = F0, G = G0;
    float s = std::min(F, G);
    const float m = 0.01f * s;
    std::vector<Polyline> squares;
    Polyline curve;
    constexpr float DEGREE = std::numbers::pi_v<float> / 180;
    for (int i = 0; i < 10 && s >= m; ++i) {
        UnitPoint corner, centre;
        float start = 0;
        switch (i % 4) {
            case 0:
                corner = {K, L};
                centre = {K + s, L + s};
                start = 180;
                F -= s;
                K += s;
                break;
            case 1:
                corner = {K, L};
                centre = {K, L + s};
                start = 270;
                G -= s;
                L += s;
                break;
            case 2:
                corner = {K + F - s, L};
                centre = {K + F - s, L};
                start = 0;
                F -= s;
                break;
            default:
                corner = {K, L + G - s};
                centre = {K + s, L + G - s};
                start = 90;
                G -= s;
                break;
        }
        for (int k = 0; k <= 12; ++k) {
            const float theta = (start + static_cast<float>(k) * 7.5f) * DEGREE;
            curve.push_back({centre[0] + s * std::cos(theta), centre[1] + s * std::sin(theta)});
        }
        const auto [x, y] = corner;
        squares.push_back({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}});
        s = std::min(F, G);
    }
    squares.push_back(std::move(curve));
    // To unit crop coordinates; a portrait crop gets the spiral transposed.
    const bool landscape = w >= h;
    for (auto& line : squares)
        for (auto& p : line) p = landscape ? UnitPoint{p[0] / F0, p[1] / G0} : UnitPoint{p[1] / G0, p[0] / F0};
    return squares;
}

}  // namespace

std::vector<Polyline> paths(CropOverlay kind, std::uint8_t orientation, float w, float h) {
    static constexpr float THIRDS[] = {1.0f / 3, 2.0f / 3};
    static constexpr float GRID[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
    static constexpr float GOLDEN[] = {0.382f, 0.618f};
    switch (kind) {
        case CropOverlay::Thirds: return line_set(THIRDS);
        case CropOverlay::Grid: return line_set(GRID);
        case CropOverlay::Golden: return line_set(GOLDEN);
        case CropOverlay::None: return {};
        default: break;
    }
    // A zero-sized crop (or one not finite) is a thousandth of a point each way.
    const auto at_least = [](float v) { return std::isfinite(v) ? std::max(v, 0.001f) : 0.001f; };
    w = at_least(w);
    h = at_least(h);
    if (kind == CropOverlay::Diagonal) return diagonals(w, h);
    auto lines = kind == CropOverlay::Triangle ? triangle(w, h) : spiral(w, h);
    orient(lines, orientation);
    return lines;
}

}  // namespace zorva::ui::panels::crop_overlay
