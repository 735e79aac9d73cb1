// Package cells edited one at a time. Adding, moving and resizing work on a copy of the
// layout that becomes current only when every step succeeded; the other edits make their
// one change after all their checks.

#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/print/layout_json.h"

namespace zorva::engine::cmd::print {

namespace {

namespace layout = zorva::print::layout;
using catalog::model::PhotoId;

// Upper limit for cell ids and page numbers, kept in 64 bits so that a value can be compared
// before it is narrowed. Without that check 4294967296 would be cast to 0 and name another cell or
// page.
constexpr std::uint64_t MAX_U32 = std::numeric_limits<std::uint32_t>::max();

// A parsed value, or the error that the handler returns unchanged as its own outcome.
template <class T>
using Checked = std::expected<T, EngineError>;

// Reads the required cell `id`. An absent id, one that is not a whole number and one above MAX_U32
// all end in the same message, so the cast below never loses bits.
Checked<std::uint32_t> cell_id(const nlohmann::json& params, std::string_view command) {
    const auto* given = param(params, "id");
    const auto id = given ? whole_number(*given) : std::nullopt;
    if (!id || *id > MAX_U32) return std::unexpected(bad(command, "missing cell `id`"));
    return static_cast<std::uint32_t>(*id);
}

// Reads a number that may be left out, with three outcomes: an error for a wrong type, an empty
// optional for an absent or null key, or the number. Callers have to test the outer result before
// they look at the inner optional.
Checked<std::optional<double>> opt_f64(const nlohmann::json& params, std::string_view key, std::string_view command) {
    const auto* given = param(params, key);
    if (!given || given->is_null()) return std::nullopt;
    if (!given->is_number()) return std::unexpected(bad(command, fmt::format("`{}` must be a number", key)));
    return given->get<double>();
}

// The tolerance to snap within, when the request snaps and the guides' mode is not off.
Checked<std::optional<double>> snap_threshold(const nlohmann::json& params, const layout::Guides& guides,
                                              std::string_view command) {
    const auto* snap = param(params, "snap");
    if (!snap || snap->is_null()) return std::nullopt;
    if (!snap->is_boolean()) return std::unexpected(bad(command, "`snap` must be true or false"));
    // Guides switched off win over `snap: true`. The threshold is read only past this point, so it
    // plays no part in a request that does not snap.
    if (!snap->get<bool>() || guides.snap == layout::Snap::Off) return std::nullopt;
    auto threshold = opt_f64(params, "threshold", command);
    if (!threshold) return std::unexpected(std::move(threshold.error()));
    // An absent or null threshold becomes 0.1, in inches like the other lengths.
    return threshold->value_or(0.1);
}

// Returns the cell by value, so the rectangle a caller reads from it stays the old one while the
// layout is being changed.
Checked<layout::Cell> find_cell(const layout::Layout& l, std::uint32_t id, std::string_view command) {
    if (auto found = l.cell(id)) return std::move(*found);
    return std::unexpected(bad(command, fmt::format("no cell {}", id)));
}

// Matches the four names exactly, including case. A missing order and an unknown one both give an
// empty result, which cell_stack turns into a single message.
std::optional<layout::Restack> restack_order(const nlohmann::json& params) {
    const auto order = str_param(params, "order");
    if (!order) return std::nullopt;
    if (*order == "toBack") return layout::Restack::ToBack;
    if (*order == "backward") return layout::Restack::Backward;
    if (*order == "forward") return layout::Restack::Forward;
    if (*order == "toFront") return layout::Restack::ToFront;
    return std::nullopt;
}

// The cell's rectangle after a move or resize.
nlohmann::json placed(std::uint32_t id, const layout::Rect& rect) { return {{"id", id}, {"rect", rect_json(rect)}}; }

}  // namespace

// Lets add_cell find a place first, then applies the optional position, page and photo to the new
// cell by its id. Parameters read after add_cell may still fail, which costs nothing because only
// the local layout has the cell by then.
Outcome cell_add(Session& session, const nlohmann::json& params) {
    const auto width = f64_req(params, "width", CELL_ADD);
    if (!width) return std::unexpected(width.error());
    const auto height = f64_req(params, "height", CELL_ADD);
    if (!height) return std::unexpected(height.error());
    layout::Layout next = session.print_settings.layout;
    const auto id = next.add_cell(*width, *height);
    if (!id) return std::unexpected(bad(CELL_ADD, id.error()));
    const auto x = opt_f64(params, "x", CELL_ADD);
    if (!x) return std::unexpected(x.error());
    const auto y = opt_f64(params, "y", CELL_ADD);
    if (!y) return std::unexpected(y.error());
    // Position needs both coordinates. With only one of them, or neither, the cell stays where
    // add_cell put it and `page` is not read.
    if (*x && *y) {
        const auto* page_given = param(params, "page");
        if (const auto page = page_given ? whole_number(*page_given) : std::nullopt) {
            if (*page > MAX_U32) return std::unexpected(bad(CELL_ADD, "`page` is too large"));
            if (auto moved = next.set_cell_page(*id, static_cast<std::uint32_t>(*page)); !moved)
                return std::unexpected(bad(CELL_ADD, moved.error()));
        }
        if (auto moved = next.move_cell(*id, **x, **y); !moved) return std::unexpected(bad(CELL_ADD, moved.error()));
    }
    // A null photo counts as none given, and the cell is left as add_cell made it.
    if (const auto* photo = param(params, "photo"); photo && !photo->is_null()) {
        const auto photo_id = whole_number(*photo);
        if (!photo_id) return std::unexpected(bad(CELL_ADD, "`photo` must be a photo id"));
        if (auto given = next.set_cell_photo(*id, PhotoId{*photo_id}); !given)
            return std::unexpected(bad(CELL_ADD, given.error()));
    }
    session.print_settings.layout = std::move(next);
    // `next` has been moved from, so the reply is read from the layout now held by the session.
    const layout::Layout& now = session.print_settings.layout;
    return nlohmann::json{{"id", *id}, {"cell", json::to_value(*now.cell(*id))}, {"pages", now.pages}};
}

// Moves a cell without changing its size. The reply carries the rectangle that move_cell returned,
// which can differ from the request once snapping has adjusted it.
Outcome cell_move(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_MOVE);
    if (!id) return std::unexpected(id.error());
    // Not const, because snapping below overwrites both coordinates before the move.
    auto x = f64_req(params, "x", CELL_MOVE);
    if (!x) return std::unexpected(x.error());
    auto y = f64_req(params, "y", CELL_MOVE);
    if (!y) return std::unexpected(y.error());
    layout::Layout next = session.print_settings.layout;
    const auto cell = find_cell(next, *id, CELL_MOVE);
    if (!cell) return std::unexpected(cell.error());
    const auto& guides = session.print_settings.guides;
    const auto threshold = snap_threshold(params, guides, CELL_MOVE);
    if (!threshold) return std::unexpected(threshold.error());
    // The outer result was checked above; this tests the inner optional, which is empty when the
    // move is not to snap.
    if (*threshold) {
        // Snapping needs a whole rectangle, so the cell's own size is added to the requested
        // corner. A 4 by 6 cell sent to x 1, y 2 is proposed as 1, 2, 4, 6, and only x and y are
        // taken from the result.
        const layout::Rect proposed{*x, *y, cell->rect.w, cell->rect.h};
        const auto snapped = next.snap_move(*id, proposed, guides.snap, guides.grid_size, **threshold);
        if (!snapped) return std::unexpected(bad(CELL_MOVE, snapped.error()));
        *x = snapped->x;
        *y = snapped->y;
    }
    const auto rect = next.move_cell(*id, *x, *y);
    if (!rect) return std::unexpected(bad(CELL_MOVE, rect.error()));
    session.print_settings.layout = std::move(next);
    return placed(*id, *rect);
}

// Treats the request as changes to the present rectangle, so sides that are not given keep their
// values. A 4 by 6 cell at 1, 1 with only `width: 5` in the request becomes 1, 1, 5, 6 before any
// snapping.
Outcome cell_resize(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_RESIZE);
    if (!id) return std::unexpected(id.error());
    layout::Layout next = session.print_settings.layout;
    const auto cell = find_cell(next, *id, CELL_RESIZE);
    if (!cell) return std::unexpected(cell.error());
    layout::Rect wanted = cell->rect;
    // Each key is paired with a pointer to the field of `wanted` it sets, so the four share one
    // check. A null value leaves its field alone, as an absent key does.
    for (const auto& [key, side] : {std::pair{"x", &wanted.x}, std::pair{"y", &wanted.y},
                                    std::pair{"width", &wanted.w}, std::pair{"height", &wanted.h}}) {
        const auto given = opt_f64(params, key, CELL_RESIZE);
        if (!given) return std::unexpected(given.error());
        if (*given) *side = **given;
    }
    const auto& guides = session.print_settings.guides;
    const auto threshold = snap_threshold(params, guides, CELL_RESIZE);
    if (!threshold) return std::unexpected(threshold.error());
    if (*threshold) {
        const auto snapped = next.snap_resize(*id, wanted, guides.snap, guides.grid_size, **threshold);
        if (!snapped) return std::unexpected(bad(CELL_RESIZE, snapped.error()));
        // Unlike a move, a resize takes over the whole snapped rectangle, size included.
        wanted = *snapped;
    }
    const auto rect = next.resize_cell(*id, wanted);
    if (!rect) return std::unexpected(bad(CELL_RESIZE, rect.error()));
    session.print_settings.layout = std::move(next);
    return placed(*id, *rect);
}

// Removes the cell from the current layout directly. The number of pages is not changed here, even
// when the cell was the last one on its page.
Outcome cell_delete(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_DELETE);
    if (!id) return std::unexpected(id.error());
    layout::Layout& l = session.print_settings.layout;
    const auto index = l.index(*id);
    if (!index) return std::unexpected(bad(CELL_DELETE, fmt::format("no cell {}", *id)));
    // The index was checked above, since erasing at a position outside the vector is undefined.
    // Later cells shift down by one, so an index kept from before no longer fits, while ids still
    // do.
    l.cells.erase(l.cells.begin() + static_cast<std::ptrdiff_t>(*index));
    return nlohmann::json{{"deleted", *id}, {"cells", l.cells.size()}};
}

// Changes the cell's place in the stacking order, then reports the ids of the whole layout so that
// the caller can redraw it.
Outcome cell_stack(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_STACK);
    if (!id) return std::unexpected(id.error());
    const auto order = restack_order(params);
    if (!order) return std::unexpected(bad(CELL_STACK, "`order` must be toBack, backward, forward or toFront"));
    layout::Layout& l = session.print_settings.layout;
    if (auto moved = l.restack(*id, *order); !moved) return std::unexpected(bad(CELL_STACK, moved.error()));
    nlohmann::json ids = nlohmann::json::array();
    // The order of the vector is the stacking order, back to front. With cells 1, 2, 3, sending 1
    // to the front gives 2, 3, 1.
    for (const layout::Cell& c : l.cells) ids.push_back(c.id);
    return nlohmann::json{{"order", std::move(ids)}};
}

// Sets or clears the photo of a cell. An absent `photo` clears it just as null does, so a request
// with only an id empties the cell.
Outcome cell_photo(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_PHOTO);
    if (!id) return std::unexpected(id.error());
    std::optional<PhotoId> photo;
    if (const auto* given = param(params, "photo"); given && !given->is_null()) {
        const auto number = whole_number(*given);
        if (!number) return std::unexpected(bad(CELL_PHOTO, "`photo` must be a photo id or null"));
        // The id has to exist in the catalog before the cell is touched, so an unknown photo is
        // refused and the old one stays.
        if (!session.library.catalog.photo(PhotoId{*number}))
            return std::unexpected(bad(CELL_PHOTO, fmt::format("no photo {}", *number)));
        photo = PhotoId{*number};
    }
    layout::Layout& l = session.print_settings.layout;
    const auto index = l.index(*id);
    if (!index) return std::unexpected(bad(CELL_PHOTO, fmt::format("no cell {}", *id)));
    l.cells[*index].photo = photo;
    // A default json value is null, which is how a cleared photo appears in the reply.
    return nlohmann::json{{"id", *id}, {"photo", photo ? nlohmann::json(photo->value) : nlohmann::json()}};
}

Outcome cell_page(Session& session, const nlohmann::json& params) {
    const auto id = cell_id(params, CELL_PAGE);
    if (!id) return std::unexpected(id.error());
    const auto* given = param(params, "page");
    const auto page = given ? whole_number(*given) : std::nullopt;
    // Absent, not a whole number and too large share this message. Zero is a valid page, the first
    // one.
    if (!page || *page > MAX_U32) return std::unexpected(bad(CELL_PAGE, "missing zero-based `page`"));
    const auto to = static_cast<std::uint32_t>(*page);
    if (auto moved = session.print_settings.layout.set_cell_page(*id, to); !moved)
        return std::unexpected(bad(CELL_PAGE, moved.error()));
    return nlohmann::json{{"id", *id}, {"page", to}};
}

}  // namespace zorva::engine::cmd::print
