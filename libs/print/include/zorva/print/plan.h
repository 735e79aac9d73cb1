#pragma once
// What is decided before a print renders a single pixel: which photo goes into which cell of
// which page, how a photo sizes itself inside a cell (fit or fill, an optional quarter turn),
// and the per-print constants in pixels (border, stroke, crop marks, page texts, ink). The
// print view's page preview uses the same rules, so the preview and the printed page agree.
// All of these are pure functions of their arguments.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/print/compose.h"
#include "zorva/print/error.h"
#include "zorva/print/layout.h"

namespace zorva::print::template_ {
struct PrintSettings;
}

namespace zorva::print::compose {

inline constexpr std::size_t MAX_PRINT_PHOTOS = 1000;
inline constexpr std::size_t MAX_PRINT_PAGES = 100;

struct PlannedCell {
    layout::Rect rect;  // inches
    catalog::model::PhotoId photo;
    friend bool operator==(const PlannedCell&, const PlannedCell&) = default;
};
// Pages in order, each its cells in order.
using Plan = std::vector<std::vector<PlannedCell>>;

print::PrintResult<Plan> plan_cells(const layout::Layout& layout,
                                            std::span<const catalog::model::PhotoId> photos);

// The size a photo is shown at inside a cell, after its turn when turned.
struct Placed {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool turned = false;
    friend bool operator==(const Placed&, const Placed&) = default;
};
// None for an empty cell, or an image size below 1 or not finite.
std::optional<Placed> place(std::uint64_t inner_width, std::uint64_t inner_height, bool fill, bool rotate,
                            double image_width, double image_height);

struct CellStyle {
    std::uint64_t border_width = 0;  // pixels; package styles only
    std::uint64_t stroke_width = 0;  // pixels
    PageRgb16 border_colour{65535, 65535, 65535};
    PageRgb16 stroke_colour{0, 0, 0};
    bool zoom_to_fill = false;
    bool rotate_to_fit = false;

    static CellStyle of(const template_::PrintSettings& settings, double ppi);
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct PixelRect {
    std::uint64_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The page decorations in pixels.
struct Marks {
    bool crop_marks = false;
    std::uint64_t mark_length = 0;
    std::uint64_t mark_gap = 0;
    std::uint64_t mark_weight = 0;
    std::optional<PixelRect> printable;  // where the page texts line up
    std::optional<std::string> page_info;
    float text_size = 0;
    PageRgb16 ink{0, 0, 0};
    bool page_numbers = false;

    static Marks of(const template_::PrintSettings& settings, std::uint64_t page_width, std::uint64_t page_height,
                    double ppi);
    friend bool operator==(const Marks&, const Marks&) = default;
};

// A cell's pixels on a page of W × H at the resolution: its edges rounded and clamped to the
// page; none when a coordinate is not finite or nothing of it lies on the page.
std::optional<PixelRect> cell_on_page(const layout::Rect& cell, double ppi, std::uint64_t page_width,
                                      std::uint64_t page_height);

// "Print Sharpening: … · Profile: … · … ppi".
std::string page_info_text(const template_::PrintSettings& settings);

}  // namespace zorva::print::compose
