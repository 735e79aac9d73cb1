#pragma once
// Where every cell and group header of the photo grid lies in its scroll content, in both
// grid modes, and the vertical neighbour of a cell. Positions are points from the content's
// top left; y is a double, since a long list at large thumbnails passes 2^24 points.

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::ui::panels::grid {

// A rectangle of the scroll content. The empty one (+∞ … −∞) never draws nor intersects.
struct CellRect {
    double x0 = std::numeric_limits<double>::infinity(), y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity(), y1 = -std::numeric_limits<double>::infinity();

    bool is_empty() const { return !(x0 <= x1 && y0 <= y1); }
    double center_x() const { return (x0 + x1) / 2; }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool operator==(const CellRect&) const = default;
};

struct GridRow {
    std::size_t start = 0, end = 0;  // visible-list indices, end exclusive
    double top = 0, bottom = 0;
    bool operator==(const GridRow&) const = default;
};

// A layout may be worked out only down to some row (`complete` false): `cells` and `rows`
// then end there, while `headers` and `height` below it are estimated from the rows above.
struct GridLayout {
    std::vector<CellRect> cells;    // one per photo of the visible list (laid out)
    std::vector<CellRect> headers;  // one per group; none when ungrouped
    std::vector<GridRow> rows;      // in y order
    double height = 0;
    bool complete = true;
    double exact_bottom = 0;  // content y down to which every row is laid out
};

// How far to lay out: every row down to content y `bottom`, and one row past the row of
// photo `index`. Photos after the given groups, `unknown` of them, have no groups yet and
// are only estimated.
struct Reach {
    double bottom = std::numeric_limits<double>::infinity();
    std::size_t index = 0;
    std::size_t unknown = 0;
};

// A content rectangle on screen: `origin` (the content's top left when the offset is 0)
// plus the content position less the scroll `offset`, taken in double precision.
struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct ScreenOrigin {
    float x = 0, y = 0;
};
ScreenRect on_screen(const CellRect& rect, ScreenOrigin origin, double offset);

// What `cells` leave of `area`, in rectangles on the cells' own edges that overlap neither
// them nor one another, so that a pixel is painted once by a cell or by one of them. The
// cells come in rows (one top and bottom each) from the top, left to right in a row.
std::vector<ScreenRect> uncovered(ScreenRect area, std::span<const ScreenRect> cells);

// A range of the visible list under one date header.
struct Group {
    std::size_t start = 0, count = 0;
};

// The layout of `aspects` (width over height per photo; every one 1 in the square grid),
// split into `groups` (none: one group without a header), in `width` points of cells at the
// target cell size `thumb`. A width below 1 lays out as 1.
GridLayout layout(std::span<const float> aspects, std::span<const Group> groups, bool square, float width,
                  float thumb);
// The same over `count` photos whose aspects are read as the layout needs them, laid out
// within `reach`: the rows it lays out are those of the whole layout.
using AspectAt = std::function<float(std::size_t)>;
GridLayout layout(std::size_t count, const AspectAt& aspect, std::span<const Group> groups, bool square, float width,
                  float thumb, const Reach& reach);

// The photo directly below (`down`) or above the one at `index`, across group headers; the
// nearest horizontal centre wins, the left one on a tie.
std::optional<std::size_t> vertical_neighbor(const GridLayout& layout, std::size_t index, bool down);

// The rows lying at least partly within content y `top` … `bottom`: [first, last).
std::pair<std::size_t, std::size_t> rows_in_band(const GridLayout& layout, double top, double bottom);

// Width over height of the photo as shown: after a quarter-turn orientation and the crop;
// 1.5 for a photo the catalog does not know.
float aspect_of(const catalog::model::Photo* photo);

}  // namespace zorva::ui::panels::grid
