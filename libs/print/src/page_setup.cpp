// Paper sizes, the page as oriented and its printable area.
#include <fmt/format.h>

#include "zorva/print/layout.h"
#include "zorva/print/numbers.h"

namespace zorva::print::layout {
namespace {

// Sizes are in inches, upright, width first.
struct Paper {
    std::string_view name;
    Size size;
};

// Metric sizes are turned into inches: 210 mm / 25.4 is about 8.27.
constexpr std::array<Paper, 10> PAPERS = {{
    {"a3", {297.0 / 25.4, 420.0 / 25.4}},
    {"a4", {210.0 / 25.4, 297.0 / 25.4}},
    {"a5", {148.0 / 25.4, 210.0 / 25.4}},
    {"letter", {8.5, 11.0}},
    {"legal", {8.5, 14.0}},
    {"tabloid", {11.0, 17.0}},
    {"4x6", {4.0, 6.0}},
    {"5x7", {5.0, 7.0}},
    {"8x10", {8.0, 10.0}},
    {"13x19", {13.0, 19.0}},
}};

// The names of PAPERS again, in the same order, as an array that a span can refer to. A paper
// added to one must be added to the other.
constexpr std::array<std::string_view, 10> NAMES = {"a3",      "a4",  "a5",  "letter", "legal",
                                                    "tabloid", "4x6", "5x7", "8x10",   "13x19"};

// Folds only A to Z, so the result doesn't depend on the locale, and other bytes must match
// exactly.
bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The least printable width and height, in inches.
constexpr double MIN_PRINTABLE = 0.5;

}  // namespace

// Gives the upright size. The name custom is not in the table and yields nothing here;
// PageSetup::size handles it.
std::optional<Size> paper_size(std::string_view name) {
    for (const Paper& p : PAPERS)
        if (equal_nocase(name, p.name)) return p.size;
    return std::nullopt;
}

// The span refers to static storage, so it stays valid for the whole run.
std::span<const std::string_view> paper_names() { return NAMES; }

PrintResult<Size> PageSetup::size() const {
    Size s;
    // Custom is tested before the table, and the custom sides are checked only when they are used.
    if (equal_nocase(paper, "custom")) {
        if (!in_range(custom_width, 1, 60)) return std::unexpected(range_error("custom width", 1, 60));
        if (!in_range(custom_height, 1, 60)) return std::unexpected(range_error("custom height", 1, 60));
        s = {custom_width, custom_height};
    } else if (const auto table = paper_size(paper)) {
        s = *table;
    } else {
        return invalid(fmt::format("unknown paper `{}` (one of {} or custom)", paper, fmt::join(NAMES, ", ")));
    }
    // Landscape swaps the sides, so letter becomes 11 x 8.5. Custom sizes are swapped too.
    if (orientation == Orientation::Landscape) std::swap(s.w, s.h);
    return s;
}

// The rectangle is measured from the page's top left corner, with y growing downwards. Letter with
// margins of 0.5 gives {0.5, 0.5, 7.5, 10}.
PrintResult<Rect> PageSetup::printable() const {
    const auto s = size();
    if (!s) return std::unexpected(s.error());
    const std::pair<double, std::string_view> sides[] = {
        {margins.top, "top margin"}, {margins.right, "right margin"}, {margins.bottom, "bottom margin"}, {margins.left, "left margin"}};
    // Margins are checked one by one before the subtraction, so that the error names the side at
    // fault.
    for (const auto& [value, name] : sides)
        if (!in_range(value, 0, 10)) return std::unexpected(range_error(name, 0, 10));
    const double h = s->h - margins.top - margins.bottom;
    const double w = s->w - margins.left - margins.right;
    // Margins can each be in range and still use up the page: two of 5 on a width of 8.5 leave
    // -1.5.
    if (h < MIN_PRINTABLE || w < MIN_PRINTABLE)
        return invalid(
            fmt::format("margins leave less than {} in of printable area", number_text(MIN_PRINTABLE)));
    return Rect{margins.left, margins.top, w, h};
}

}  // namespace zorva::print::layout
