// The Import Photos dialog's summary line, file-type bar and grid of scanned files. The grid
// lays out every cell but draws, requests thumbnails for and interacts with only those near
// its visible band, so that a scan of many thousands of files costs a screenful per frame.

#include "zorva/ui/tasks/import_body.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tasks/import_rows.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/import_dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace {

using i18n::tr;

// The height kept free under the grid until a frame has measured it, and the grid's height when
// the computed one is not finite.
constexpr float FIRST_FRAME_RESERVE = 360;
// Counted in code points: 18 are shown whole, while 19 become 17 and an ellipsis.
constexpr std::size_t NAME_WHOLE_BELOW = 19, NAME_KEPT = 17;
constexpr std::uint64_t THUMB_EDGE = 192;
constexpr std::uint32_t THUMB_PRIORITY = 4;
constexpr kit::Color32 CELL_FILL{30, 30, 30, 255}, DIMMED{110, 110, 110, 255}, BADGE_FILL{147, 52, 43, 220},
    BOX_EMPTY{0, 0, 0, 150}, BOX_EDGE{200, 200, 200, 255}, WHITE{255, 255, 255, 255};

// These ids key values kept in the context between frames. The grid's height is worked out from
// bottoms noted earlier, because what lies under the grid is laid out after it.
kit::Id grid_bottom_id() { return kit::Id::of("import-grid-bottom"); }
kit::Id content_bottom_id() { return kit::Id::of("import-content-bottom"); }
kit::Id room_bottom_id() { return kit::Id::of("import-room-bottom"); }
kit::Id scroll_to_id() { return kit::Id::of("import-grid-scroll-to"); }

// The badges, in the order of `Badge`.
// translated
constexpr std::string_view BADGES[] = {"Unreadable", "Will be replaced", "Will be restored", "In Recently Deleted",
                                       "In library", "Duplicate"};
enum Badge : std::size_t { BADGE_UNREADABLE, BADGE_REPLACED, BADGE_RESTORED, BADGE_TRASHED, BADGE_IN_LIBRARY, BADGE_DUPLICATE };

// Works out a button's width before the button exists, from its label in the UI's language: the
// text plus 18, but at least 37. A text 15 wide gives 37, one 40 wide gives 58.
float text_button_width(std::string_view english) {
    const kit::Galley g = kit::Galley::layout(tr(english), {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    return std::max(g.size().x + 18, 37.0f);
}

// The counts are taken before the buttons are handled, so a click on either button shows in this
// line from the next frame on.
void summary_line(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const SummaryCounts n = summary_counts(d);
    ui.horizontal([&](kit::Ui& row) {
        const float buttons = text_button_width("Uncheck All") + text_button_width("Check All") + row.spacing().x;
        row.label(fmt::format(fmt::runtime(tr("{} found \u00b7 {} selected")), n.found, n.selected), t.text_strong);
        if (n.in_library > 0)
            row.label(fmt::format(fmt::runtime(tr("\u00b7 {} already in the library")), n.in_library), t.text_weak);
        if (n.identical > 0) {
            const auto r = row.label(fmt::format(fmt::runtime(tr("\u00b7 {} identical copies")), n.identical), t.text_weak);
            row.on_hover_text(r, tr("Files with the same content as another file in this import: only the first is imported."));
        }
        if (n.trashed > 0) row.label(fmt::format(fmt::runtime(tr("\u00b7 {} in Recently Deleted")), n.trashed), t.text_weak);
        // Pushes the buttons to the right end; when the labels have used up the row the space is
        // 0, not negative.
        row.add_space(std::max(row.available_width() - buttons, 0.0f));
        // Laid out from the right: "Uncheck All" at the end, "Check All" before it.
        if (widgets::text_button(row, "importAll", "Check All", false).clicked()) d.check_all();
        if (widgets::text_button(row, "importNone", "Uncheck All", false).clicked()) d.check_none();
    });
}

// Draws nothing for fewer than two types. Each button shows whether its type is checked, and a
// click asks for the opposite.
void type_bar(kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    const auto& types = d.file_types();
    if (types.size() < 2) return;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        row.label(tr("File types:"), t.text_weak);
        for (const auto& [type, count] : types) {
            const bool on = d.type_checked(type);
            const auto r = widgets::text_button(row, "importType:" + type, fmt::format("{} \u00b7 {}", type, count), on);
            row.on_hover_text(r, on ? tr("Uncheck the files of this type") : tr("Check the files of this type"));
            if (r.clicked()) d.check_type(type, !on);
        }
    });
}

// A candidate counts only when it is a duplicate, names an existing photo and the catalog still
// finds that photo, marked as deleted.
bool in_recently_deleted(const TaskScope& scope, const ImportCandidate& c) {
    if (!c.duplicate || !c.existing) return false;
    const auto* photo = scope.session.library.catalog.find_photo(*c.existing);
    return photo && photo->deleted;
}

// Wraps the full render job as the fallback of a quick request, with the job's cache entry, if it
// has one, as the candidate to try. Cache, key and photo are copied out first, because the job is
// moved into the fallback.
void request_thumb(const TaskScope& scope, const render::Slot& slot, engine::RenderJob job) {
    engine::QuickJob quick;
    if (job.cache) quick.candidates.push_back(*job.cache);
    quick.key = job.key;
    quick.photo = job.photo;
    quick.fallback = std::make_unique<engine::RenderJob>(std::move(job));
    scope.bridge.renderer().request_quick(slot, std::move(quick), THUMB_PRIORITY);
}

// The file's picture; "!" amid the square when none could be made, and the damage badge in
// the picture's lower corner (the tick box holds the upper one) when the file was read only
// in part, each telling why on hover.
void draw_picture(const TaskScope& scope, kit::Ui& area, kit::Rect square, const ImportCandidate& c, std::size_t i,
                  bool tickable) {
    // The slot is the file's place in the list, not its path, so another list can put a different
    // file in the same slot.
    const auto slot = render::Slot::import(static_cast<std::uint32_t>(i));
    const render::Tex* shown = scope.bridge.renderer().current(slot);
    if (!shown) {
        auto& r = scope.bridge.renderer();
        // A request already under way is left alone; without this test each frame would ask again
        // until the picture came.
        if (r.pending(slot)) return;
        auto job = engine::RenderJobs{scope.session}.candidate_thumb(c, THUMB_EDGE, i);
        if (!job) return;
        // A failure stays with its slot: it is this file's when its job is this one.
        if (const auto* failure = r.failure(slot); failure && failure->key == job->key)
            return panels::grid::failure_mark_at(area, square.shrink(4), failure->message,
                                                 kit::Id::of("import-failed").with(std::string_view(c.path)),
                                                 fmt::format("import-failed:{}", i));
        return request_thumb(scope, slot, std::move(*job));
    }
    const auto& tex = *shown;
    const kit::Rect inner = square.shrink(4);
    // A size of 0 is taken as 1, which keeps the divisions below defined.
    const float w = static_cast<float>(std::max<std::uint64_t>(tex.width, 1));
    const float h = static_cast<float>(std::max<std::uint64_t>(tex.height, 1));
    // The smaller ratio fits the whole picture in and keeps its proportions. In a space of 100 by
    // 100, a picture of 200 by 100 gets the scale 0.5 and is drawn 100 by 50, centred.
    const float scale = std::min(inner.width() / w, inner.height() / h);
    const kit::Vec2 size{w * scale, h * scale};
    const kit::Pos2 at = inner.center() - size * 0.5f;
    area.painter().image(tex.texture, kit::Rect{at, at + size}, {{0, 0}, {1, 1}}, tickable ? WHITE : DIMMED);
    if (tex.damage) {
        // Measured from the corner of the picture, not of the square, so the mark stays on a
        // picture that fills only part of its cell.
        const float inset = 5 + panels::grid::DAMAGE_RADIUS;
        panels::grid::damage_mark_at(area, at + size - kit::Vec2{inset, inset}, *tex.damage,
                                     kit::Id::of("import-damaged").with(std::string_view(c.path)),
                                     fmt::format("import-damaged:{}", i));
    }
}

// The box spans 6 to 22 from the square's upper left corner. draw_badge counts on that 22, so the
// two change together.
void draw_tick_box(kit::Painter& p, kit::Rect square, bool ticked, const theme::Tokens& t) {
    const kit::Rect box{square.min + kit::Vec2{6, 6}, square.min + kit::Vec2{22, 22}};
    p.rect_filled(box, 3, ticked ? t.accent : BOX_EMPTY);
    p.rect_stroke(box, 3, {1, BOX_EDGE});
    if (!ticked) return;
    const float mid_x = (box.min.x + box.max.x) / 2, mid_y = (box.min.y + box.max.y) / 2;
    const kit::Pos2 a{box.min.x + 3.5f, mid_y + 0.5f}, b{mid_x - 1, box.max.y - 4}, c{box.max.x - 3.5f, box.min.y + 4};
    p.line_segment(a, b, {2, WHITE});
    p.line_segment(b, c, {2, WHITE});
}

void draw_badge(kit::Painter& p, kit::Rect square, std::string_view text) {
    const kit::Galley g = kit::Galley::layout(tr(text), {.size = 10, .family = kit::PROPORTIONAL_FAMILY});
    const kit::Vec2 size{g.size().x + 8, g.size().y + 4};
    // Starts at the upper right. In a square 100 wide, a badge 80 wide would begin at 16, left of
    // the 26 that clears the tick box, and so moves below the box.
    kit::Pos2 at{square.max.x - 4 - size.x, square.min.y + 6};
    // Clear of the tick box (its right edge at +22, its bottom at +22).
    if (at.x < square.min.x + 22 + 4) at = {square.max.x - 4 - size.x, square.min.y + 22 + 4};
    p.rect_filled(kit::Rect{at, at + size}, 3, BADGE_FILL);
    p.galley(at + kit::Vec2{4, 2}, g, WHITE);
}

// Later strokes cover earlier ones: the fill, the picture, the accent frame, the tick box and last
// the badge. The caller passes only indices inside the list, as the candidate is read without a
// test.
void draw_cell(const TaskScope& scope, kit::Ui& area, ImportDialog& d, std::size_t i, kit::Rect square, const theme::Tokens& t) {
    kit::Context& ctx = area.ctx();
    const auto& c = d.candidates()[i];
    const bool tickable = d.tickable(i);
    const bool ticked = d.is_checked(i);
    // Keyed by its file: a scan that brings a list in another order under a held button leaves
    // the release to the file that was pressed.
    const kit::Response r = area.interact(square, kit::Id::of("import-cell").with(std::string_view(c.path)),
                                          kit::Sense::click_only());
    widgets::register_widget(ctx, "import:", fmt::format_int(i).c_str(), square);
    const auto badge = badge_text(d, i, in_recently_deleted(scope, c));
    // Kept in a local because the view registered below only points into this text.
    const std::string shown_badge = badge ? std::string(tr(*badge)) : std::string();
    ctx.register_widget_view({r.id, kit::Role::CheckBox, c.name,
                              badge ? std::optional<std::string_view>(shown_badge) : std::nullopt, tickable && ticked,
                              tickable, std::nullopt, square});

    kit::Painter& p = area.painter();
    p.rect_filled(square, 3, CELL_FILL);
    draw_picture(scope, area, square, c, i, tickable);
    if (tickable && ticked) p.rect_stroke(square, 3, {2, t.accent});
    draw_tick_box(p, square, ticked, t);
    if (badge) draw_badge(p, square, *badge);

    const kit::Galley name = kit::Galley::layout(shown_name(c.name), {.size = 10.5f, .family = kit::PROPORTIONAL_FAMILY});
    p.galley({square.min.x + 2, square.max.y + 9 - name.size().y / 2}, name, tickable ? t.text : t.text_weak);

    if (r.hovered()) area.on_hover_text(r, cell_hover_text(c));
    // Handled last, so this cell is still drawn with the tick state read at the top and shows its
    // change on the next frame.
    if ((r.clicked() || r.activated()) && tickable) click_cell(d, i, r.modifiers().shift);
}

// Takes its height from what earlier frames measured, reserves the full height of all rows for
// scrolling, then calls draw_cell only for the cells near the visible part.
void candidate_grid(const TaskScope& scope, kit::Ui& ui, ImportDialog& d, const theme::Tokens& t) {
    kit::Context& ctx = ui.ctx();
    const float* room_bottom = ctx.get_temp<float>(room_bottom_id());
    // The noted bottom is a position, so the cursor's is subtracted to get a height; until one is
    // noted, the space the layout offers is used.
    const float height = grid_max_height(ctx, room_bottom ? *room_bottom - ui.cursor().y : ui.available_size().y);
    // A notch of the wheel moves the grid a row of cells (from the next frame on, as the area
    // takes its offset before it is drawn); a trackpad scrolls it by its points.
    const kit::Id grid_id = ui.make_persistent_id("import-grid");
    kit::ScrollOptions options;
    // The offset is used once and removed. Left in place it would hold the grid at that position
    // in every frame.
    if (const float* to = ctx.get_temp<float>(scroll_to_id())) {
        options.offset = *to;
        ctx.remove_temp(scroll_to_id());
    }
    ui.scroll_area("import-grid", height, options, [&](kit::Ui& area) {
        const kit::Vec2 wheel = panels::grid::wheel_step(area, kit::Id::of("import-grid-wheel"), area.painter().clip_rect(),
                                                         false, 3 * CELL_PITCH_Y);
        if (wheel.y != 0) {
            // The area's offset is looked up by `grid_id`, which is made from the same name as the
            // one given to scroll_area; both have to stay alike.
            const float now = kit::Ui::scroll_offset(ctx, grid_id).value_or(0);
            // A positive wheel step moves towards the top, and the offset stops at 0 there.
            ctx.insert_temp<float>(scroll_to_id(), std::max(now - wheel.y, 0.0f));
            ctx.request_repaint();
        }
        const std::size_t found = d.candidates().size();
        const std::size_t columns = grid_columns(area.available_width());
        // Rounds up: 10 files in 4 columns make (10 + 3) / 4 = 3 rows. grid_columns returns at
        // least 1, so the division is defined.
        const std::size_t rows = (found + columns - 1) / columns;
        const kit::Rect block = area.allocate_space({area.available_width(), CELL_PITCH_Y * static_cast<float>(rows)});
        const kit::Rect clip = area.painter().clip_rect();
        // Rows that touch the visible band widened by a cell on each side.
        const float top = clip.min.y - CELL_EDGE - block.min.y, bottom = clip.max.y + CELL_EDGE - block.min.y;
        // Begins a row early and leaves the exact test to the loop: with `top` 5.4 pitches down,
        // it starts at row 4. Near the top the value is negative and is raised to 0 before it
        // becomes unsigned.
        const auto first_row = static_cast<std::size_t>(std::max(0.0f, std::floor((top - CELL_PITCH_Y) / CELL_PITCH_Y)));
        for (std::size_t row = first_row; row < rows; ++row) {
            const float y = CELL_PITCH_Y * static_cast<float>(row);
            if (y > bottom) break;
            if (y + CELL_EDGE < top) continue;
            for (std::size_t col = 0; col < columns; ++col) {
                const std::size_t i = row * columns + col;
                // The last row may be short; this also keeps each index given to draw_cell inside
                // the list.
                if (i >= found) break;
                const float x = CELL_PITCH_X * static_cast<float>(col);
                if (block.min.x + x > clip.max.x + CELL_EDGE || block.min.x + x + CELL_EDGE < clip.min.x - CELL_EDGE)
                    continue;
                const kit::Pos2 at{block.min.x + x, block.min.y + y};
                draw_cell(scope, area, d, i, kit::Rect{at, at + kit::Vec2{CELL_EDGE, CELL_EDGE}}, t);
            }
        }
    });
    // Written after grid_max_height has read the old value, so the next frame compares this bottom
    // with the content's.
    ctx.insert_temp<float>(grid_bottom_id(), ui.min_rect().max.y);
    ui.add_space(4);
}

}  // namespace

// Trashed files and identical copies have labels of their own, so they are taken out of the
// duplicates: 10 duplicates with 2 trashed and 3 identical leave 5 in the library. `less` stops at
// 0, where an unsigned difference would wrap round.
SummaryCounts summary_counts(const ImportDialog& d) {
    const auto& f = d.facts();
    SummaryCounts n{f.each.size(), d.selected_count(), d.trashed_count(), f.identical, 0};
    const auto less = [](std::size_t a, std::size_t b) { return a > b ? a - b : 0; };
    n.in_library = less(less(f.duplicates, n.trashed), n.identical);
    return n;
}

// Never returns 0, since candidate_grid divides by the result. A width that is too small, infinite
// or not a number gives one column.
std::size_t grid_columns(float width) {
    const float columns = std::floor((width + 6) / CELL_PITCH_X);
    return columns >= 1 && std::isfinite(columns) ? static_cast<std::size_t>(columns) : 1;
}

// Keeps free what the earlier layout had between the grid's bottom and the content's. With 700
// available, a grid ending at 500 and content ending at 620, 120 is reserved and the grid may be
// 580 high. It never gets less than one row of cells.
float grid_max_height(const kit::Context& ctx, float available) {
    const float* grid = ctx.get_temp<float>(grid_bottom_id());
    const float* content = ctx.get_temp<float>(content_bottom_id());
    const float reserved = grid && content ? std::max(*content - *grid, 0.0f) : FIRST_FRAME_RESERVE;
    const float height = std::floor(available - reserved);
    if (!std::isfinite(height)) return FIRST_FRAME_RESERVE;
    return std::max(height, CELL_PITCH_Y);
}

void note_dialog_bottom(kit::Context& ctx, float bottom) { ctx.insert_temp<float>(content_bottom_id(), bottom); }
// Has to be in the same coordinates as the cursor of the layout, because candidate_grid subtracts
// one from the other.
void note_room_bottom(kit::Context& ctx, float bottom) { ctx.insert_temp<float>(room_bottom_id(), bottom); }

// Cuts between code points, not bytes, so a character of several bytes is never split.
std::string shown_name(std::string_view name) {
    const auto points = base::code_points(name);
    if (points.size() < NAME_WHOLE_BELOW) return std::string(name);
    std::string kept;
    for (std::size_t k = 0; k < NAME_KEPT; ++k) base::append_utf8(kept, points[k]);
    return kept + "\u2026";
}

// An unreadable file is marked only when it is no duplicate. An index past the end of the list
// gives no badge.
std::optional<std::string_view> badge_text(const ImportDialog& d, std::size_t i, bool in_recently_deleted) {
    const auto& list = d.candidates();
    if (i >= list.size()) return std::nullopt;
    const auto& c = list[i];
    if (!c.duplicate) return c.error ? std::optional(BADGES[BADGE_UNREADABLE]) : std::nullopt;
    const bool ticked = d.is_checked(i);
    // For a deleted photo the tick decides: ticked tells what the import will do with it, unticked
    // only where it is. Any setting other than "fresh" reads as restoring.
    if (in_recently_deleted && ticked) return BADGES[d.on_deleted == "fresh" ? BADGE_REPLACED : BADGE_RESTORED];
    if (in_recently_deleted) return BADGES[BADGE_TRASHED];
    return BADGES[*c.duplicate == "path" ? BADGE_IN_LIBRARY : BADGE_DUPLICATE];
}

// The 'T' is replaced in the capture time alone, before the texts are joined, so the path keeps
// its letters. Sizes are in millions of bytes: 2,500,000 reads 2.5 MB.
std::string cell_hover_text(const ImportCandidate& c) {
    std::string captured;
    if (c.captured) {
        captured = "\n" + *c.captured;
        std::replace(captured.begin(), captured.end(), 'T', ' ');
    }
    return fmt::format("{}\n{} \u00d7 {} \u00b7 {} \u00b7 {:.1f} MB{}", c.path, c.width, c.height, c.format,
                       static_cast<double>(c.file_size) / 1e6, captured);
}

// With shift, the range from the anchor to the clicked cell, both included, takes the clicked
// cell's new state instead of each cell being flipped. With the anchor at 2, a shift click on an
// unticked 5 ticks 2 to 5, passing over those that cannot be ticked. An anchor beyond the list is
// ignored, and only the clicked cell changes.
void click_cell(ImportDialog& d, std::size_t i, bool shift) {
    if (!d.tickable(i) || i >= d.checked().size()) return;
    std::size_t from = i, to = i;
    if (shift && d.anchor && *d.anchor < d.checked().size()) {
        from = std::min(*d.anchor, i);
        to = std::max(*d.anchor, i);
    }
    // Read before the loop, which changes the clicked cell too.
    const bool state = !d.is_checked(i);
    for (std::size_t k = from; k <= to; ++k)
        if (d.tickable(k)) d.set_checked(k, state);
    // Also moves after a shift click, so the next range starts from the cell clicked last.
    d.anchor = i;
}

// The summary and the type bar come before the grid, so a click in them already shows in the cells
// of the same frame. The option rows come after it and belong to the height that grid_max_height
// keeps free.
void body(const TaskScope& scope, kit::Ui& ui, ImportDialog& dialog) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    summary_line(ui, dialog, t);
    type_bar(ui, dialog, t);
    candidate_grid(scope, ui, dialog, t);
    option_rows(scope, ui, dialog, t);
}

}  // namespace zorva::ui::import
