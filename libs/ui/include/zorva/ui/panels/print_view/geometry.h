#pragma once
// The print preview's geometry in screen points: the paper placed in the canvas, ruler
// ticks, page-grid lines, cell insets, pictures placed on a grid of eighths of a point, crop
// marks and the length texts of the guides' unit. Pure functions of their inputs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/print/layout.h"
#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::panels::print_view {

inline constexpr std::size_t MAX_RULER_TICKS = 2000;
inline constexpr double MAX_GRID_OFFSET = 200;  // inches of page-grid lines from the printable edge

// The paper on screen and its points per inch.
struct PageOnScreen {
    kit::Rect paper;
    float scale = 1;
    // A point of the page (inches) on screen.
    kit::Pos2 at(double x, double y) const;
    kit::Rect rect(const print::layout::Rect& r) const;
};

// The paper centred in the canvas, within 14 points of its edges (and the rulers' 22 when
// shown), never below 1 point per inch.
PageOnScreen map_page(kit::Rect canvas, print::layout::Size page, bool rulers);

struct Tick {
    double value = 0;  // in the unit, from the page's edge
    float at = 0;      // on screen along the ruler
    bool major = false;
};
// A ruler's ticks along a page side of `length` inches starting on screen at `start`.
std::vector<Tick> ruler_ticks(print::layout::Unit unit, double length, float start, float scale);
// A tick's label: its value rounded to a whole number.
std::string tick_label(double value);

// The page grid's offsets (inches) from the printable edge `from` up to `to`, every
// `grid_size` (at least 0.05), within 200 inches; the first one always.
std::vector<double> grid_lines(double from, double to, double grid_size);

// The length in the unit at the unit's decimals (in and cm 2, mm 1, pt 0), rounded half away
// from zero as its decimal value reads: 0.25 in is 0.635 cm, shown 0.64 though the product
// of the binary numbers may land just under it.
double shown_length(double inches, print::layout::Unit unit);
// "4.00 in", "10.16 cm"... the shown length with its unit.
std::string length_text(double inches, print::layout::Unit unit);
// "4.00 in × 6.00 in".
std::string size_text(double width, double height, print::layout::Unit unit);

// The border's inset of a cell on screen: the border width in points, within
// 0 … max(min(cell width, cell height), 2) ÷ 2 − 1; 0 without a border.
float border_inset(bool border, float scale, double border_width, kit::Vec2 cell);

struct Picture {
    kit::Rect rect;        // the whole picture, centred on the inner rectangle
    kit::Rect visible;     // its part within the inner rectangle
    bool turned = false;   // shown a quarter turn clockwise
};
// A picture of `width` × `height` pixels fitted (or filled) into `inner`, sized in eighths of
// a point; none when it can't be placed.
std::optional<Picture> place_picture(kit::Rect inner, std::uint64_t width, std::uint64_t height, bool fill,
                                     bool rotate);

// The eight crop-mark lines around a picture, pointing away from it.
std::array<std::pair<kit::Pos2, kit::Pos2>, 8> crop_marks(kit::Rect picture, float scale);

}  // namespace zorva::ui::panels::print_view
