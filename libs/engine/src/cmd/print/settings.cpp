// The current print settings as a whole, the print state the print view reads, and the
// package pages and cells as a whole.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/print/print.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/print/layout_json.h"
#include "zorva/print/print_json.h"

namespace zorva::engine::cmd::print {

namespace layout = zorva::print::layout;

namespace {

// The top-level keys print.set accepts. Its error message spells out the same names, so a new key
// has to be added there too.
constexpr std::array<std::string_view, 5> SETTINGS_KEYS = {"layout", "image", "page", "guides", "job"};
// Members of `layout` that print.set refuses, because the cell and layout commands keep them
// consistent with each other.
constexpr std::array<std::string_view, 3> LAYOUT_KEYS_OF_CELLS = {"cells", "nextId", "pages"};
// Deepest level at which objects are still merged member by member; below it the patch's value
// replaces the target's.
constexpr int MERGE_DEPTH = 7;

// The styles whose cells are stored one by one. For the others, cells are computed from the grid.
bool is_package(layout::Style style) {
    return style == layout::Style::PicturePackage || style == layout::Style::CustomPackage;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

nlohmann::json rect_json(const layout::Rect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

// Lays the patch over the target, keeping members the patch does not name: {"a": {"x": 1, "y": 2}}
// with {"a": {"y": 3}} gives {"a": {"x": 1, "y": 3}}. Arrays are replaced whole, so a colour needs
// all its parts, and a null is written as a value and does not remove the key.
void merge(nlohmann::json& target, const nlohmann::json& patch, int depth) {
    if (target.is_object() && patch.is_object() && depth <= MERGE_DEPTH) {
        for (const auto& [key, value] : patch.items()) {
            const auto found = target.find(key);
            if (found != target.end())
                merge(*found, value, depth + 1);
            else
                target[key] = value;
        }
        return;
    }
    target = patch;
}

// Builds the reply shared by print.get, print.set and print.reset. Only the number of photos
// matters, for the page count.
nlohmann::json state(const Session& session, std::size_t photos) {
    const auto& settings = session.print_settings;
    const layout::Layout& l = settings.layout;
    nlohmann::json out = nlohmann::json::object();
    out["settings"] = json::to_value(settings);
    nlohmann::json papers = nlohmann::json::array();
    for (const std::string_view name : layout::paper_names())
        if (const auto size = layout::paper_size(name))
            papers.push_back({{"name", name}, {"width", size->w}, {"height", size->h}});
    out["papers"] = std::move(papers);
    out["overlaps"] = l.has_overlaps();
    out["photos"] = photos;
    const auto size = l.page.size();
    const auto printable = l.page.printable();
    // Without a usable page size or printable area the figures below cannot be computed. The reply
    // then ends here, still with the settings, so that a faulty page setup can be shown and
    // corrected.
    if (!size || !printable) return out;
    out["pageWidth"] = size->w;
    out["pageHeight"] = size->h;
    out["printable"] = rect_json(*printable);
    out["pageCount"] = l.page_count(photos);
    // Keeps the product below sensible for any stored grid: 0 columns by 4 rows counts as 1 times
    // 4, so 4 cells.
    const auto clamped = [](std::uint32_t n) { return std::clamp<std::uint32_t>(n, 1, layout::MAX_GRID); };
    out["cellsPerPage"] =
        l.style == layout::Style::ContactSheet ? clamped(l.grid.columns) * clamped(l.grid.rows) : std::uint32_t{1};
    // Package styles get no `gridCells` key at all, while a grid whose rectangles cannot be
    // computed gives an empty array.
    if (!is_package(l.style)) {
        nlohmann::json cells = nlohmann::json::array();
        if (const auto rects = l.grid_rects_for(*printable))
            for (const layout::Rect& r : *rects) cells.push_back(rect_json(r));
        out["gridCells"] = std::move(cells);
    }
    return out;
}

nlohmann::json state_of_selection(const Session& session) { return state(session, session.selected().size()); }

// Counts the photos the request names, where the replies of set and reset count the selection.
Outcome get(Session& session, const nlohmann::json& params) {
    auto targets = session.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    return state(session, targets->size());
}

// Works on a JSON copy and assigns the result only after it has been parsed, fitted and validated,
// so a refused request leaves the current print as it was.
Outcome set(Session& session, const nlohmann::json& params) {
    if (!params.is_object()) return std::unexpected(bad(SET, "params must be an object"));
    for (auto it = params.begin(); it != params.end(); ++it)  // in name order
        if (!one_of(SETTINGS_KEYS, it.key()))
            return std::unexpected(
                bad(SET, fmt::format("unknown parameter `{}` (one of layout, image, page, guides, job)", it.key())));
    // Runs before the merge, since afterwards the request's own keys could not be told from the
    // stored ones.
    if (const auto* given = param(params, "layout"); given && given->is_object())
        for (auto it = given->begin(); it != given->end(); ++it)
            if (one_of(LAYOUT_KEYS_OF_CELLS, it.key()))
                return std::unexpected(bad(SET, fmt::format("`layout.{}` is changed with the print.cell.* and "
                                                            "print.layout.* commands",
                                                            it.key())));
    // Going through JSON lets a request name only what changes: {"job": {"ppi": 300}} keeps the
    // other job settings and every other section.
    nlohmann::json merged = json::to_value(session.print_settings);
    merge(merged, params);
    auto next = json::from_value<PrintSettings>(merged);
    if (!next) return std::unexpected(bad(SET, next.error().message()));
    // Without a printable area the validation below names the page setup's fault.
    if (next->layout.page.printable())
        if (auto fitted = next->layout.fit_cells(); !fitted) return std::unexpected(bad(SET, fitted.error()));
    if (auto valid = next->validate(); !valid) return std::unexpected(bad(SET, valid.error()));
    session.print_settings = std::move(*next);
    return state_of_selection(session);
}

// Replaces the settings as a whole, so package cells and guides go back to their defaults too.
Outcome reset(Session& session, const nlohmann::json&) {
    session.print_settings = PrintSettings{};
    return state_of_selection(session);
}

// Leaves one empty page and not zero. Style, grid and page setup are kept.
Outcome clear(Session& session, const nlohmann::json&) {
    layout::Layout& l = session.print_settings.layout;
    l.cells.clear();
    l.pages = 1;
    return nlohmann::json{{"pages", 1}, {"cells", 0}};
}

Outcome new_page(Session& session, const nlohmann::json&) {
    layout::Layout& l = session.print_settings.layout;
    if (!is_package(l.style))
        return std::unexpected(bad(NEW_PAGE, "cells exist only in the Picture Package and Custom Package styles"));
    if (l.pages >= layout::MAX_PAGES)
        return std::unexpected(bad(NEW_PAGE, fmt::format("a layout holds at most {} pages", layout::MAX_PAGES)));
    // Pages count from zero, so the old count is the index of the new page: with 2 pages the reply
    // is page 2, pages 3.
    const std::uint32_t page = l.pages;
    l.pages = page + 1;
    return nlohmann::json{{"page", page}, {"pages", l.pages}, {"max", layout::MAX_PAGES}};
}

// Packs a copy, so that a failure halfway cannot leave the current cells partly moved.
Outcome auto_layout(Session& session, const nlohmann::json&) {
    layout::Layout packed = session.print_settings.layout;
    if (auto done = packed.auto_layout(); !done) return std::unexpected(bad(AUTO_LAYOUT, done.error()));
    session.print_settings.layout = std::move(packed);
    const layout::Layout& l = session.print_settings.layout;
    nlohmann::json cells = nlohmann::json::array();
    for (const layout::Cell& cell : l.cells) cells.push_back(json::to_value(cell));
    return nlohmann::json{{"pages", l.pages}, {"cells", std::move(cells)}};
}

}  // namespace zorva::engine::cmd::print
