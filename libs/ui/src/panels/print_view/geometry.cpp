/*
 * Turns page measures in inches into screen positions for the print preview, without drawing
 * anything or keeping state between calls. The page is first fitted into the canvas, which gives
 * the paper's rectangle and a scale in screen points per inch. Ruler ticks, cell rectangles,
 * border insets and crop marks are then derived from that scale. The text helpers go the other way
 * and turn inches into the unit that is displayed.
 */
#include "zorva/ui/panels/print_view/geometry.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/print/plan.h"
#include "zorva/ui/kit/decimal.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;
using kit::Pos2;
using kit::Rect;

struct RulerSteps {
    double major, minor;
};

// Steps are in the unit itself, not in inches: for points, a major tick every 72 is one inch and a
// minor one every 18 is a quarter inch. Inches are handled after the switch, which also gives the
// function a result for a value outside the enum.
RulerSteps steps_of(layout::Unit unit) {
    switch (unit) {
    case layout::Unit::Cm: return {1, 0.5};
    case layout::Unit::Mm: return {10, 5};
    case layout::Unit::Pt: return {72, 18};
    case layout::Unit::In: break;
    }
    return {1, 0.25};
}

const char* unit_name(layout::Unit unit) {
    switch (unit) {
    case layout::Unit::Cm: return "cm";
    case layout::Unit::Mm: return "mm";
    case layout::Unit::Pt: return "pt";
    case layout::Unit::In: break;
    }
    return "in";
}

int unit_decimals(layout::Unit unit) {
    switch (unit) {
    case layout::Unit::Mm: return 1;
    case layout::Unit::Pt: return 0;
    case layout::Unit::Cm:
    case layout::Unit::In: break;
    }
    return 2;
}

}  // namespace

Pos2 PageOnScreen::at(double x, double y) const {
    return {paper.min.x + static_cast<float>(x) * scale, paper.min.y + static_cast<float>(y) * scale};
}

Rect PageOnScreen::rect(const layout::Rect& r) const {
    const Pos2 min = at(r.x, r.y);
    return Rect::from_min_size(min, {static_cast<float>(r.w) * scale, static_cast<float>(r.h) * scale});
}

// The ruler allowance is taken from the left and top only. With rulers, an 800 by 600 canvas
// leaves 750 by 550, so an 8.5 by 11 page gets min(88.2, 50) = 50 points per inch and a paper of
// 425 by 550.
PageOnScreen map_page(Rect canvas, layout::Size page, bool rulers) {
    const float r = rulers ? 22.0f : 0.0f;
    const Rect usable{{canvas.min.x + r + 14, canvas.min.y + r + 14}, {canvas.max.x - 14, canvas.max.y - 14}};
    const double fit = std::min(static_cast<double>(usable.width()) / page.w, static_cast<double>(usable.height()) / page.h);
    PageOnScreen out;
    out.scale = std::max(static_cast<float>(fit), 1.0f);
    // std::max returns its first argument when that is NaN, so the floor above does not catch it;
    // this negated test does.
    if (!(out.scale >= 1.0f)) out.scale = 1.0f;  // not a number
    const kit::Vec2 size{static_cast<float>(page.w) * out.scale, static_cast<float>(page.h) * out.scale};
    out.paper = Rect::from_center_size(usable.center(), size);
    return out;
}

std::vector<Tick> ruler_ticks(layout::Unit unit, double length, float start, float scale) {
    const RulerSteps steps = steps_of(unit);
    const double per_inch = layout::per_inch(unit);
    const double end = length * per_inch + 1e-9;
    std::vector<Tick> ticks;
    for (std::size_t i = 0; i < MAX_RULER_TICKS; ++i) {
        // Multiplying by the index keeps rounding errors from adding up along the ruler.
        const double v = steps.minor * static_cast<double>(i);
        if (v > end) break;
        const double q = v / steps.major;
        // For millimetres, 15 gives q = 1.5 and a minor tick, while 20 gives q = 2 and a major
        // one. The tolerance absorbs the division's rounding.
        const bool major = std::fabs(q - std::round(q)) < 1e-9;
        ticks.push_back({v, start + scale * static_cast<float>(v / per_inch), major});
    }
    return ticks;
}

std::string tick_label(double value) { return fmt::format("{}", static_cast<long long>(std::round(value))); }

// The line at `from` is returned even when `to` lies before it. Spacing is at least 0.05, and the
// offset limit ends the loop however large `to` is. Both tests are negated so that a NaN bound
// also stops it.
std::vector<double> grid_lines(double from, double to, double grid_size) {
    const double g = std::isfinite(grid_size) ? std::max(grid_size, 0.05) : 0.05;
    std::vector<double> lines{from};
    for (std::size_t k = 1;; ++k) {
        const double offset = g * static_cast<double>(k);
        const double at = from + offset;
        if (!(offset < MAX_GRID_OFFSET) || !(at <= to + 1e-9)) break;
        lines.push_back(at);
    }
    return lines;
}

double shown_length(double inches, layout::Unit unit) {
    return kit::rounded_decimal(inches * layout::per_inch(unit), unit_decimals(unit));
}

std::string length_text(double inches, layout::Unit unit) {
    return fmt::format("{:.{}f} {}", shown_length(inches, unit), unit_decimals(unit), unit_name(unit));
}

std::string size_text(double width, double height, layout::Unit unit) {
    return length_text(width, unit) + " \u00d7 " + length_text(height, unit);
}

float border_inset(bool border, float scale, double border_width, kit::Vec2 cell) {
    if (!border) return 0;
    // Leaves at least 2 points of a normal cell uncovered: a 40 by 30 cell allows at most 14 per
    // side. Cells under 2 points get a limit of 0.
    const float limit = std::max(std::max(std::min(cell.x, cell.y), 2.0f) / 2 - 1, 0.0f);
    const float b = scale * static_cast<float>(border_width);
    if (!(b > 0)) return 0;
    return std::min(b, limit);
}

std::optional<Picture> place_picture(Rect inner, std::uint64_t width, std::uint64_t height, bool fill, bool rotate) {
    // Placement works on whole numbers, so sizes go in as eighths of a point and are divided by 8
    // afterwards: 100.3 becomes 802 and returns as 100.25.
    const auto eighths = [](float v) { return static_cast<std::uint64_t>(std::max(std::round(v * 8.0f), 0.0f)); };
    const auto placed = print::compose::place(eighths(inner.width()), eighths(inner.height()), fill, rotate,
                                                      static_cast<double>(width), static_cast<double>(height));
    if (!placed) return std::nullopt;
    Picture out;
    out.turned = placed->turned;
    out.rect = Rect::from_center_size(inner.center(), {static_cast<float>(placed->width) / 8.0f,
                                                       static_cast<float>(placed->height) / 8.0f});
    out.visible = out.rect.intersect(inner);
    return out;
}

std::array<std::pair<Pos2, Pos2>, 8> crop_marks(Rect p, float scale) {
    // Marks start 1/16 inch off the corner and run 1/4 inch outward. At scale 48 that is from 3 to
    // 15 points.
    const float d1 = scale / 16, d2 = d1 + scale / 4;
    return {{
        {{p.min.x - d1, p.min.y}, {p.min.x - d2, p.min.y}},
        {{p.min.x, p.min.y - d1}, {p.min.x, p.min.y - d2}},
        {{p.max.x + d1, p.min.y}, {p.max.x + d2, p.min.y}},
        {{p.max.x, p.min.y - d1}, {p.max.x, p.min.y - d2}},
        {{p.min.x - d1, p.max.y}, {p.min.x - d2, p.max.y}},
        {{p.min.x, p.max.y + d1}, {p.min.x, p.max.y + d2}},
        {{p.max.x + d1, p.max.y}, {p.max.x + d2, p.max.y}},
        {{p.max.x, p.max.y + d1}, {p.max.x, p.max.y + d2}},
    }};
}

}  // namespace zorva::ui::panels::print_view
