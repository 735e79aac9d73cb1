#pragma once
// Print geometry: paper sizes and page setup, the layout document with its grid and package
// cells, and the operations on them. Lengths are inches (64-bit floats) in page coordinates,
// origin at the top-left corner of the page as oriented, y growing downwards. Every
// operation returns a plain-English error text and leaves its input unchanged when it fails.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/describe.h"
#include "zorva/print/error.h"

namespace zorva::print::layout {

// The tolerance of containment, overlap and fit comparisons.
inline constexpr double EPS = 1e-6;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    double x2() const { return x + w; }
    double y2() const { return y + h; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    double w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// How lengths are shown; stored lengths are always inches.
enum class Unit { In, Cm, Mm, Pt };
// Units of `unit` in one inch.
constexpr double per_inch(Unit unit) {
    switch (unit) {
    case Unit::Cm: return 2.54;
    case Unit::Mm: return 25.4;
    case Unit::Pt: return 72.0;
    case Unit::In: break;
    }
    return 1.0;
}

// Of the paper, not of an image.
enum class Orientation { Portrait, Landscape };

// Distances from the edges of the page as oriented.
struct Margins {
    double top = 0.25, right = 0.25, bottom = 0.25, left = 0.25;
    friend bool operator==(const Margins&, const Margins&) = default;
};

// Nothing is checked when a page setup is built or read: size and printable do it.
struct PageSetup {
    std::string paper = "letter";  // a table name in any ASCII case, or "custom"; stored as given
    double custom_width = 8.5;
    double custom_height = 11.0;
    Orientation orientation = Orientation::Portrait;
    Margins margins;

    // Width and height after orientation.
    print::PrintResult<Size> size() const;
    print::PrintResult<Rect> printable() const;
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

// The table's portrait size of a paper name matched ignoring ASCII case; "custom" is none.
std::optional<Size> paper_size(std::string_view name);
// "a3", "a4", "a5", "letter", "legal", "tabloid", "4x6", "5x7", "8x10", "13x19".
std::span<const std::string_view> paper_names();

enum class Style { SingleImage, ContactSheet, PicturePackage, CustomPackage };
enum class Snap { Off, Cells, Grid };
// Where a restacked cell goes among the cells of its page.
enum class Restack { ToBack, Backward, Forward, ToFront };

struct GridSpec {
    std::uint32_t columns = 3;
    std::uint32_t rows = 4;
    double spacing_x = 0.1;
    double spacing_y = 0.1;
    bool keep_square = false;
    friend bool operator==(const GridSpec&, const GridSpec&) = default;
};

struct Cell {
    std::uint32_t id = 0;
    std::uint32_t page = 0;  // from 0
    Rect rect;
    std::optional<catalog::model::PhotoId> photo;  // shown in the customPackage style
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The print view's display and snapping options, kept beside the layout.
struct Guides {
    bool show_rulers = true;
    Unit units = Unit::In;
    Snap snap = Snap::Cells;
    double grid_size = 0.25;
    bool show_margins = true;
    bool show_bleed = false;
    bool show_page_grid = false;
    bool show_cells = true;
    bool show_dimensions = false;
    friend bool operator==(const Guides&, const Guides&) = default;
};

// The lines an edge may snap to.
struct Candidates {
    std::vector<double> xs;
    std::vector<double> ys;
};

inline constexpr std::uint32_t MAX_CELLS = 200;
inline constexpr std::uint32_t MAX_PAGES = 50;
inline constexpr std::uint32_t MAX_GRID = 20;

struct Layout {
    Style style = Style::SingleImage;
    PageSetup page;
    GridSpec grid;
    double spacing = 0.1;  // between cells
    std::uint32_t pages = 1;
    std::vector<Cell> cells;  // stacking order: later cells lie above earlier ones on a page
    std::uint32_t next_id = 1;

    // The whole layout tested; on success "nextId" is raised above every cell id.
    print::PrintResult<void> validate();
    static print::PrintResult<void> check_rect(const Rect& cell, const Rect& area);
    print::PrintResult<std::size_t> index(std::uint32_t id) const;
    std::optional<Cell> cell(std::uint32_t id) const;
    std::vector<Cell> cells_on_page(std::uint32_t page) const;
    print::PrintResult<Size> page_size() const { return page.size(); }
    print::PrintResult<Rect> printable() const { return page.printable(); }

    // Grid slots in row-major order (the printable area itself for singleImage).
    print::PrintResult<std::vector<Rect>> grid_rects() const;
    print::PrintResult<std::vector<Rect>> grid_rects_for(const Rect& printable) const;
    std::uint32_t page_count(std::size_t photos) const;
    print::PrintResult<void> auto_layout();
    print::PrintResult<void> fit_cells();

    print::PrintResult<std::uint32_t> add_cell(double w, double h);
    print::PrintResult<Rect> move_cell(std::uint32_t id, double x, double y);
    print::PrintResult<Rect> resize_cell(std::uint32_t id, const Rect& rect);
    print::PrintResult<void> set_cell_page(std::uint32_t id, std::uint32_t page);
    print::PrintResult<void> set_cell_photo(std::uint32_t id, std::optional<catalog::model::PhotoId> photo);
    print::PrintResult<void> restack(std::uint32_t id, Restack request);
    bool has_overlaps() const;
    print::PrintResult<Candidates> candidates(std::uint32_t page, std::uint32_t excluded, Snap mode,
                                                      double grid_size) const;
    print::PrintResult<Rect> snap_move(std::uint32_t id, const Rect& proposed, Snap mode, double grid_size,
                                               double tolerance) const;
    print::PrintResult<Rect> snap_resize(std::uint32_t id, const Rect& proposed, Snap mode, double grid_size,
                                                 double tolerance) const;

    friend bool operator==(const Layout&, const Layout&) = default;

private:
    print::PrintResult<std::pair<Candidates, double>> snap_lines(std::uint32_t id, const Rect& r, Snap mode,
                                                                         double grid_size, double tolerance) const;
};

// The candidate closest to v within t (the earlier one on a tie), or none.
std::optional<double> snap_edge(std::span<const double> candidates, double v, double t);

// ---- JSON: exact keys, an unknown key named with the expected ones ------------------------

constexpr auto json_record(std::type_identity<Rect>) {
    using json::field;
    return json::record("Rect", field("x", &Rect::x), field("y", &Rect::y), field("w", &Rect::w), field("h", &Rect::h))
        .deny_unknown_keys();
}
constexpr auto json_enum(std::type_identity<Unit>) {
    return std::array{json::name(Unit::In, "in"), json::name(Unit::Cm, "cm"), json::name(Unit::Mm, "mm"),
                      json::name(Unit::Pt, "pt")};
}
constexpr auto json_enum(std::type_identity<Orientation>) {
    return std::array{json::name(Orientation::Portrait, "portrait"), json::name(Orientation::Landscape, "landscape")};
}
constexpr auto json_record(std::type_identity<Margins>) {
    using json::field;
    return json::record("Margins", field("top", &Margins::top), field("right", &Margins::right),
                        field("bottom", &Margins::bottom), field("left", &Margins::left))
        .deny_unknown_keys();
}
constexpr auto json_record(std::type_identity<PageSetup>) {
    using json::field;
    return json::record("PageSetup", field("paper", &PageSetup::paper), field("customWidth", &PageSetup::custom_width),
                        field("customHeight", &PageSetup::custom_height),
                        field("orientation", &PageSetup::orientation), field("margins", &PageSetup::margins))
        .deny_unknown_keys();
}
constexpr auto json_enum(std::type_identity<Style>) {
    return std::array{json::name(Style::SingleImage, "singleImage"), json::name(Style::ContactSheet, "contactSheet"),
                      json::name(Style::PicturePackage, "picturePackage"),
                      json::name(Style::CustomPackage, "customPackage")};
}
constexpr auto json_enum(std::type_identity<Snap>) {
    return std::array{json::name(Snap::Off, "off"), json::name(Snap::Cells, "cells"), json::name(Snap::Grid, "grid")};
}
constexpr auto json_record(std::type_identity<GridSpec>) {
    using json::field;
    return json::record("GridSpec", field("columns", &GridSpec::columns), field("rows", &GridSpec::rows),
                        field("spacingX", &GridSpec::spacing_x), field("spacingY", &GridSpec::spacing_y),
                        field("keepSquare", &GridSpec::keep_square))
        .deny_unknown_keys();
}
constexpr auto json_record(std::type_identity<Cell>) {
    using json::field;
    return json::record("Cell", field("id", &Cell::id), field("page", &Cell::page), field("rect", &Cell::rect),
                        field("photo", &Cell::photo).omit_if_none())
        .deny_unknown_keys();
}
constexpr auto json_record(std::type_identity<Guides>) {
    using json::field;
    return json::record("Guides", field("showRulers", &Guides::show_rulers), field("units", &Guides::units),
                        field("snap", &Guides::snap), field("gridSize", &Guides::grid_size),
                        field("showMargins", &Guides::show_margins), field("showBleed", &Guides::show_bleed),
                        field("showPageGrid", &Guides::show_page_grid), field("showCells", &Guides::show_cells),
                        field("showDimensions", &Guides::show_dimensions))
        .deny_unknown_keys();
}
constexpr auto json_record(std::type_identity<Layout>) {
    using json::field;
    return json::record("Layout", field("style", &Layout::style), field("page", &Layout::page),
                        field("grid", &Layout::grid), field("spacing", &Layout::spacing), field("pages", &Layout::pages),
                        field("cells", &Layout::cells), field("nextId", &Layout::next_id))
        .deny_unknown_keys();
}

}  // namespace zorva::print::layout
