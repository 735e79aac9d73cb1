#include "zorva/ui/icons/icons.h"

#include "icons/drawings.h"
#include "zorva/ui/kit/fonts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::ui::icons {
namespace {

using kit::Pos2;
using drawings::radians;

// Enough for the longest path of any icon (an arc's 25 points).
constexpr std::size_t MAX_POINTS = 32;

struct Mapped {
    std::array<Pos2, MAX_POINTS> points;
    std::size_t n = 0;
    std::span<const Pos2> span() const { return {points.data(), n}; }
};

}  // namespace

std::array<Pos2, 10> star_pts() {
    std::array<Pos2, 10> pts;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const float a = radians(36.0f * static_cast<float>(i) - 90.0f);
        const float r = i % 2 == 0 ? 7.5f : 7.5f * 0.45f;
        pts[i] = {10 + r * std::cos(a), 10.5f + r * std::sin(a)};
    }
    return pts;
}

Pen::Pen(kit::Painter& painter, kit::Rect rect, Icon icon, kit::Color32 colour, std::optional<Rotation> rotation)
    : painter_(painter), rotation_(rotation) {
    float side = std::min(rect.width(), rect.height());
    if (drawings::small_chevron(icon)) side = std::min(side, 16.0f);
    const kit::Pos2 c = rect.center();
    min_ = {c.x - side / 2, c.y - side / 2};
    max_ = {c.x + side / 2, c.y + side / 2};
    scale_ = side / GRID;
    stroke_ = {std::max(1.5f * scale_, 1.0f), colour};
}

Pos2 Pen::map(Pos2 g) const {
    if (rotation_) {
        const float c = rotation_->cos, s = rotation_->sin;
        g = {10 + (g.x - 10) * c - (g.y - 10) * s, 10 + (g.y - 10) * c + (g.x - 10) * s};
    }
    return {min_.x + g.x * scale_, min_.y + g.y * scale_};
}

namespace {
Mapped mapped(const Pen& pen, std::span<const Pos2> points) {
    Mapped m;
    m.n = std::min(points.size(), MAX_POINTS);
    for (std::size_t i = 0; i < m.n; ++i) m.points[i] = pen.map(points[i]);
    return m;
}
}  // namespace

void Pen::line(std::span<const Pos2> points) const { painter_.line(mapped(*this, points).span(), stroke_); }
void Pen::line_in(std::span<const Pos2> points, kit::Color32 colour) const {
    painter_.line(mapped(*this, points).span(), {stroke_.width, colour});
}
void Pen::closed(std::span<const Pos2> points) const { painter_.closed_line(mapped(*this, points).span(), stroke_); }
void Pen::fill(std::span<const Pos2> points, kit::Color32 colour) const {
    painter_.convex_polygon(mapped(*this, points).span(), colour);
}

void Pen::arc(float cx, float cy, float radius, float start, float end) const {
    std::array<Pos2, 25> pts;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const float t = radians(start + (end - start) * static_cast<float>(i) / 24.0f);
        pts[i] = {cx + radius * std::cos(t), cy + radius * std::sin(t)};
    }
    line(pts);
}

void Pen::circle(float cx, float cy, float radius) const { painter_.circle_stroke(map({cx, cy}), radius * scale_, stroke_); }
void Pen::dot(float cx, float cy, float radius) const { painter_.circle_filled(map({cx, cy}), radius * scale_, stroke_.color); }

namespace {
kit::Rect corners(const Pen& pen, float x0, float y0, float x1, float y1) {
    const Pos2 a = pen.map({x0, y0}), b = pen.map({x1, y1});
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}
float rounding_points(const Pen& pen, float rounding) { return std::min(255.0f, std::round(rounding * pen.scale())); }
}  // namespace

void Pen::rect(float x0, float y0, float x1, float y1, float rounding) const {
    painter_.rect_stroke(corners(*this, x0, y0, x1, y1), rounding_points(*this, rounding), stroke_);
}
void Pen::rect_fill(float x0, float y0, float x1, float y1, float rounding) const {
    painter_.rect_filled(corners(*this, x0, y0, x1, y1), rounding_points(*this, rounding), stroke_.color);
}

void paint_filled_star(kit::Painter& painter, kit::Rect rect, kit::Color32 colour) {
    const float side = std::min(rect.width(), rect.height());
    if (const kit::InstalledFonts* fonts = kit::installed_fonts())
        if (const kit::BakedShape* baked = fonts->shape(BAKED_STAR, side)) {
            const kit::Pos2 c = rect.center();
            return painter.baked_shape(*baked, {c.x - side / 2, c.y - side / 2}, colour);
        }
    const Pen pen(painter, rect, Icon::StarFilled, colour, std::nullopt);
    std::array<Pos2, 10> outline = star_pts();
    for (Pos2& p : outline) p = pen.map(p);
    painter.star_shaped(pen.map({10, 10.5f}), outline, colour);
}

void paint_with(kit::Painter& painter, kit::Rect rect, Icon icon, kit::Color32 colour, std::optional<Rotation> rotation) {
    const Pen pen(painter, rect, icon, colour, rotation);
    drawings::draw(pen, icon, colour);
}

}  // namespace zorva::ui::icons
