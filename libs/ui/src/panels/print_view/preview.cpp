// The print preview: the page drawn from the settings every frame (rulers, bleed, page grid,
// margins, cells with their pictures, crop marks and page texts), the package cells'
// selection and drags, and the navigation row.

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/print/compose.h"
#include "zorva/print/plan.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/print_view/geometry.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view {

namespace {

namespace layout = print::layout;
namespace compose = print::compose;
using catalog::model::PhotoId;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using Drag = state::CellDrag;

constexpr double TOAST_SECONDS = 1.4;
constexpr Color32 MARGIN_BLUE{90, 160, 240, 255};

// These two styles have individually placed cells, which can be selected and dragged; the others
// follow a computed grid.
bool package_style(layout::Style s) { return s == layout::Style::PicturePackage || s == layout::Style::CustomPackage; }

// Text with its top left at `at`.
kit::Vec2 print_text(kit::Painter& painter, Pos2 at, std::string_view text, float size, Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size});
    painter.galley(at, g, colour);
    return g.size();
}

// A dashed line from a to b: dashes of 5 points with gaps of 4.
void dashed(kit::Painter& painter, Pos2 a, Pos2 b, kit::Stroke stroke) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // Stops before the division below for a line of no length, and the negated form also rejects
    // NaN.
    if (!(length > 0)) return;
    const kit::Vec2 unit{(b.x - a.x) / length, (b.y - a.y) / length};
    // Each step of 9 is one dash and one gap, and the last dash is cut at the end point. A line of
    // 20 points gets dashes at 0 to 5, 9 to 14 and 18 to 20.
    for (float t = 0; t < length; t += 9) {
        const float end = std::min(t + 5, length);
        painter.line_segment({a.x + unit.x * t, a.y + unit.y * t}, {a.x + unit.x * end, a.y + unit.y * end}, stroke);
    }
}

// Goes round the corners in order, and each side starts its own dash pattern, so a dash begins at
// every corner.
void dashed_rect(kit::Painter& painter, Rect r, kit::Stroke stroke) {
    dashed(painter, r.min, {r.max.x, r.min.y}, stroke);
    dashed(painter, {r.max.x, r.min.y}, r.max, stroke);
    dashed(painter, r.max, {r.min.x, r.max.y}, stroke);
    dashed(painter, {r.min.x, r.max.y}, r.min, stroke);
}

// The strips are 20 points deep and fit in the 22 points that `map_page` keeps free at the left
// and top. Zero lies at the paper's edge, not the canvas's, so tick values measure the page
// itself. Ticks grow outward from the strip's inner edge, 10 points for major and 5 for minor.
void rulers(kit::Painter& painter, const theme::Tokens& tokens, Rect canvas, const PageOnScreen& page,
            layout::Size size, layout::Unit unit) {
    painter.rect_filled({canvas.min, {canvas.max.x, canvas.min.y + 20}}, 0, tokens.panel);
    painter.rect_filled({canvas.min, {canvas.min.x + 20, canvas.max.y}}, 0, tokens.panel);
    const kit::Stroke tick{1, tokens.text_weak};
    for (const Tick& t : ruler_ticks(unit, size.w, page.paper.min.x, page.scale)) {
        const float inner = canvas.min.y + 20;
        painter.line_segment({t.at, inner}, {t.at, inner - (t.major ? 10.0f : 5.0f)}, tick);
        if (t.major) print_text(painter, {t.at + 2, canvas.min.y + 1}, tick_label(t.value), 9, tokens.text_weak);
    }
    for (const Tick& t : ruler_ticks(unit, size.h, page.paper.min.y, page.scale)) {
        const float inner = canvas.min.x + 20;
        painter.line_segment({inner, t.at}, {inner - (t.major ? 10.0f : 5.0f), t.at}, tick);
        if (t.major) print_text(painter, {canvas.min.x + 1, t.at + 1}, tick_label(t.value), 9, tokens.text_weak);
    }
}

// Spacing is counted from the left and top of the printable area, so the first lines fall on the
// margins, but each line is drawn across the whole paper.
void page_grid(kit::Painter& painter, const PageOnScreen& page, const layout::Rect& printable, double grid_size) {
    const kit::Stroke line{1, Color32::from_rgba_premultiplied(33, 33, 33, 70)};
    for (const double x : grid_lines(printable.x, printable.x2(), grid_size)) {
        const float at = page.at(x, 0).x;
        painter.line_segment({at, page.paper.min.y}, {at, page.paper.max.y}, line);
    }
    for (const double y : grid_lines(printable.y, printable.y2(), grid_size)) {
        const float at = page.at(0, y).y;
        painter.line_segment({page.paper.min.x, at}, {page.paper.max.x, at}, line);
    }
}

Color32 opaque(compose::Srgb8 c) { return Color32::from_rgb(c[0], c[1], c[2]); }

// The single-image and contact-sheet page: its planned cells, or the empty grid.
void sheet_page(const ViewScope& scope, kit::Ui& ui, kit::Painter& painter, const PageOnScreen& page,
                const PrintSettings& settings, std::span<const PhotoId> targets, std::uint64_t shown,
                const std::optional<layout::Rect>& printable) {
    std::vector<compose::PlannedCell> cells;
    // Plans every page and then picks the one shown. If planning fails or the page number is past
    // the end, the bare grid of the layout is drawn instead, and if that fails too the page stays
    // empty.
    const auto plan = compose::plan_cells(settings.layout, targets);
    if (plan && shown < plan->size()) {
        cells = (*plan)[shown];
    } else if (const auto rects = settings.layout.grid_rects()) {
        for (const layout::Rect& r : *rects) cells.push_back({r, PhotoId{0}});
    }
    // Cells of the bare grid carry a placeholder photo id of 0. This flag makes sure that it is
    // passed on as no photo rather than looked up.
    const bool planned = plan && shown < plan->size();
    std::vector<Rect> pictures;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Rect on_screen = page.rect(cells[i].rect);
        widgets::register_widget(ui.ctx(), "print:gridcell:", std::to_string(i), on_screen);
        const auto shown_photo = planned ? std::optional(cells[i].photo) : std::nullopt;
        const layout::Size inches{cells[i].rect.w, cells[i].rect.h};
        // Collects the rectangles of the pictures themselves, which can differ from their cells.
        // Crop marks go round these, so a cell for which nothing is returned gets none.
        if (auto picture = paint_cell(page.scale, inches, scope, painter, settings, on_screen, shown_photo))
            pictures.push_back(*picture);
    }
    // The ink is derived from the page background and shared by the crop marks and the page texts.
    // Marks are drawn after all the cells, so a neighbouring cell cannot paint over them.
    const Color32 ink = opaque(compose::mark_ink(settings.page.background));
    if (settings.page.crop_marks)
        for (const Rect& p : pictures)
            for (const auto& [a, b] : crop_marks(p, page.scale)) painter.line_segment(a, b, {1, ink});
    if (!printable) return;
    // An eighth of an inch at the page's scale, but no smaller than 4 points: at 50 points per
    // inch the text is 6.25 high.
    const float size = std::max(page.scale * 0.125f, 4.0f);
    // Halfway between the bottom of the printable area and the paper's edge, so the texts sit in
    // the bottom margin. On an 11 inch page with a half inch margin that is at 10.75 inches.
    const float middle = (page.at(0, printable->y2()).y + page.paper.max.y) / 2;
    if (settings.page.page_numbers) {
        // `shown` counts from 0 and the printed number from 1. The number ends at the right
        // margin, while the page info starts at the left one.
        const kit::Galley g = kit::Galley::layout(std::to_string(shown + 1), {.size = size});
        painter.galley({page.at(printable->x2(), 0).x - g.size().x, middle - g.size().y / 2}, g, ink);
    }
    if (settings.page.page_info) {
        const kit::Galley g = kit::Galley::layout(compose::page_info_text(settings), {.size = size});
        painter.galley({page.at(printable->x, 0).x, middle - g.size().y / 2}, g, ink);
    }
}

// Where the pointer was pressed for a drag that starts now.
std::array<float, 2> press_point(const kit::Ui& ui) {
    const auto& input = ui.ctx().input();
    // The press origin is preferred because the pointer may already have moved by the time a drag
    // is recognised; starting from the current position would lose that first stretch.
    auto at = input.press_origin(kit::Button::primary);
    if (!at) at = input.pointer();
    return at ? std::array<float, 2>{at->x, at->y} : std::array<float, 2>{0, 0};
}

// The drag's offset from its origin this frame; the last one when the pointer is unknown.
kit::Vec2 drag_offset(const kit::Ui& ui, Drag& drag) {
    if (const auto at = ui.ctx().input().pointer()) drag.offset = {at->x - drag.origin[0], at->y - drag.origin[1]};
    return {drag.offset[0], drag.offset[1]};
}

void run_cell_command(const ViewScope& scope, std::string_view id, nlohmann::json params) {
    if (auto done = scope.commands.run_typed(id, std::move(params)); !done) scope.commands.toast_for(done.error().message, TOAST_SECONDS);
}

// Works from the cell's position at the start of the drag plus the whole offset, not from last
// frame's result, so a snap in one frame does not shift the following ones. With s = 50, a cell
// that began at 2 inches and was dragged 25 points goes to 2.5. The snap threshold is 8 points on
// screen at any scale, here 0.16 inches.
void move_drag(const ViewScope& scope, const kit::Ui& ui, state::PrintView& view, std::uint32_t cell, double s) {
    const kit::Vec2 d = drag_offset(ui, view.drag);
    run_cell_command(scope, "print.cell.move",
                     {{"id", cell}, {"x", view.drag.start[0] + d.x / s}, {"y", view.drag.start[1] + d.y / s},
                      {"snap", true}, {"threshold", 8 / s}});
}

// The handle is at the bottom right corner, so width and height follow the pointer while the
// position is not sent. Entries 2 and 3 of `start` are the size. Dragging past the opposite corner
// stops at 0.1 inches, the same lower limit as the inspector's size fields.
void resize_drag(const ViewScope& scope, const kit::Ui& ui, state::PrintView& view, std::uint32_t cell, double s) {
    const kit::Vec2 d = drag_offset(ui, view.drag);
    run_cell_command(scope, "print.cell.resize",
                     {{"id", cell},
                      {"width", std::max(view.drag.start[2] + d.x / s, 0.1)},
                      {"height", std::max(view.drag.start[3] + d.y / s, 0.1)},
                      {"snap", true},
                      {"threshold", 8 / s}});
}

// The page's cells back to front. The toolkit gives a press to the first area that asks for
// it, so the areas are made front to back: the handle first, then the cells from the front.
void package_page(const ViewScope& scope, kit::Ui& ui, kit::Painter& painter, const theme::Tokens& tokens,
                  const PageOnScreen& page, const PrintSettings& settings, std::span<const PhotoId> targets,
                  state::PrintView& view) {
    const std::optional<PhotoId> first = targets.empty() ? std::nullopt : std::optional(targets.front());
    // Limits the page number to 32 bits, as a plain cast would wrap a huge one round to some early
    // page.
    const auto on_page = static_cast<std::uint32_t>(std::min<std::uint64_t>(view.page, UINT32_MAX));
    // A copy for this frame, so the loops and the `selected` iterator stay valid while drags below
    // run commands that change the layout.
    const std::vector<layout::Cell> cells = settings.layout.cells_on_page(on_page);
    const bool custom = settings.layout.style == layout::Style::CustomPackage;
    const double s = page.scale;
    // Searches this page's cells only, so a cell selected on another page gets no outline or
    // handle here.
    const auto selected = std::find_if(cells.begin(), cells.end(), [&](const layout::Cell& c) {
        return view.selected_cell && c.id == *view.selected_cell;
    });
    std::optional<kit::Response> handle;
    // The area is made from the cell's id, not its index, and so are the cell areas below. A drag
    // therefore stays with its cell when the stacking order changes.
    if (selected != cells.end())
        handle = ui.interact(Rect::from_center_size(page.rect(selected->rect).max, {12, 12}),
                             kit::Id::of("print-resize").with(std::uint64_t{selected->id}), kit::Sense::drag_only());
    std::vector<kit::Response> areas(cells.size());
    // Runs from the front cell to the back one but stores each response at the cell's own index,
    // so the painting loop can read `areas[i]` in the opposite order.
    for (std::size_t i = cells.size(); i-- > 0;)
        areas[i] = ui.interact(page.rect(cells[i].rect), kit::Id::of("print-cell").with(std::uint64_t{cells[i].id}),
                               kit::Sense::click_and_drag());

    for (std::size_t i = 0; i < cells.size(); ++i) {
        const layout::Cell& cell = cells[i];
        // A cell's own photo counts only in the custom style. Otherwise, and for custom cells
        // without a photo, the first target fills the cell; with no targets it has no photo.
        const std::optional<PhotoId> photo = custom && cell.photo ? cell.photo : first;
        const Rect on_screen = page.rect(cell.rect);
        const layout::Size inches{cell.rect.w, cell.rect.h};
        paint_cell(page.scale, inches, scope, painter, settings, on_screen, photo);
        widgets::register_widget(ui.ctx(), "print:cell:", std::to_string(cell.id), on_screen);
        const kit::Response& r = areas[i];
        // Starting a drag selects the cell as well, so moving one needs no click beforehand.
        if (r.clicked() || r.drag_started()) view.selected_cell = cell.id;
        // Must come before the `dragged` test, which reads this record and may already hold in the
        // same frame. It keeps the rectangle in inches, the press point on screen and the kind of
        // drag.
        if (r.drag_started())
            view.drag = {{cell.rect.x, cell.rect.y, cell.rect.w, cell.rect.h}, press_point(ui), {0, 0}, cell.id,
                         Drag::Kind::Move};
        // The kind and the id are both checked because `view.drag` is one record shared by all
        // cells and the resize handle.
        if (r.dragged() && view.drag.kind == Drag::Kind::Move && view.drag.cell == cell.id)
            move_drag(scope, ui, view, cell.id, s);
        if (r.drag_stopped()) view.drag.kind = Drag::Kind::None;
        ui.context_menu(r, [&](kit::Ui& menu) { cell_menu(scope, menu, cell.id); });
    }
    // The handle exists only if `selected` points to a cell, so everything below may dereference
    // it. Being last, the outline and handle are painted over all the cells.
    if (!handle) return;
    const Rect outline = page.rect(selected->rect);
    painter.rect_stroke(outline.expand(1), 0, {2, tokens.accent});
    painter.rect_filled(handle->rect, 2, tokens.accent);
    widgets::register_widget(ui.ctx(), "print:resize:", std::to_string(selected->id), handle->rect);
    const layout::Rect& start = selected->rect;
    if (handle->drag_started())
        view.drag = {{start.x, start.y, start.w, start.h}, press_point(ui), {0, 0}, selected->id, Drag::Kind::Resize};
    if (handle->dragged() && view.drag.kind == Drag::Kind::Resize && view.drag.cell == selected->id)
        resize_drag(scope, ui, view, selected->id, s);
    if (handle->drag_stopped()) view.drag.kind = Drag::Kind::None;
}

// `view.page` counts from 0: with three pages, page 0 reads "1 / 3" and Next stops at page 2. With
// no pages, Next does nothing. Turning the page also clears the selection, so the inspector does
// not edit a cell that is out of sight.
void navigation(kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view, const PrintSettings& settings,
                std::uint64_t pages) {
    ui.horizontal([&](kit::Ui& row) {
        if (widgets::text_button(row, "printPagePrev", "\u25c0", false).clicked() && view.page > 0) {
            --view.page;
            view.selected_cell.reset();
        }
        const std::string label = fmt::format("{} {} / {}", i18n::tr("Page"), view.page + 1, pages);
        const kit::Response shown = row.label(label, tokens.text_strong);
        widgets::register_widget(row.ctx(), "print:pageLabel", shown.rect);
        if (widgets::text_button(row, "printPageNext", "\u25b6", false).clicked() && view.page + 1 < pages) {
            ++view.page;
            view.selected_cell.reset();
        }
        if (const auto size = settings.layout.page_size())
            row.label(size_text(size->w, size->h, settings.guides.units), tokens.text_weak);
        if (package_style(settings.layout.style)) {
            row.label(fmt::format("{} {}", settings.layout.cells.size(), i18n::tr("cells")), tokens.text_weak);
            if (settings.layout.has_overlaps()) row.label(i18n::tr("cells overlap"), tokens.warning);
        }
    });
}

}  // namespace

void preview(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
             const PrintSettings& settings, std::span<const PhotoId> targets, std::uint64_t pages) {
    const bool package = package_style(settings.layout.style);
    // Height kept below the canvas for the navigation row and, in package styles, the inspector or
    // its hint. The canvas still takes at least 120 points when the panel is short.
    const float strip = package ? 104 : 44;
    const kit::Vec2 available = ui.available_size();
    const Rect canvas = ui.allocate_space({available.x, std::max(available.y - strip, 120.0f)});
    // Clips all page painting to the canvas, which matters when the paper is at its minimum scale
    // and larger than the space for it.
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    painter.rect_filled(canvas, 4, tokens.sunken);
    const auto size = settings.layout.page_size();
    if (!size) {
        const kit::Galley g = kit::Galley::layout(i18n::tr("This page setup is not valid"), {.size = 13});
        painter.galley(canvas.center() - g.size() * 0.5f, g, tokens.warning);
        // Without a page size there is nothing to map, so navigation and inspector are left out as
        // well.
        return;
    }
    const layout::Guides& guides = settings.guides;
    const PageOnScreen page = map_page(canvas, *size, guides.show_rulers);
    widgets::register_widget(ui.ctx(), "print:page", page.paper);
    painter.rect_filled(Rect{page.paper.min + kit::Vec2{2, 3}, page.paper.max + kit::Vec2{2, 3}}, 0, Color32::from_rgba_premultiplied(0, 0, 0, 70));
    painter.rect_filled(page.paper, 0, opaque(settings.page.background));
    // Painting order matters from here on: the strips go over the paper, and the guides go under
    // the cells drawn later.
    if (guides.show_rulers) rulers(painter, tokens, canvas, page, *size, guides.units);
    // An eighth of an inch outside the paper on every side, or 6.25 points at a scale of 50.
    if (guides.show_bleed) dashed_rect(painter, page.paper.expand(0.125f * page.scale), {1, tokens.warning});
    const auto printable = settings.layout.printable();
    if (printable) {
        if (guides.show_page_grid) page_grid(painter, page, *printable, guides.grid_size);
        if (guides.show_margins) dashed_rect(painter, page.rect(*printable), {1, MARGIN_BLUE});
    }
    const std::optional<layout::Rect> area = printable ? std::optional(*printable) : std::nullopt;
    if (package)
        package_page(scope, ui, painter, tokens, page, settings, targets, view);
    else
        sheet_page(scope, ui, painter, page, settings, targets, view.page, area);

    // Runs after the page is painted, so a page turn shows in the next frame. It can also clear
    // the selection, which is why the test below comes after it.
    navigation(ui, tokens, view, settings, pages);
    if (!package) return;
    // Asks the whole layout, not just this page, and so meets the inspector's need for a selection
    // that is set.
    const bool known = view.selected_cell && settings.layout.cell(*view.selected_cell);
    if (!known)
        ui.label(i18n::tr("Click a cell to move, resize or arrange it"), tokens.text_weak);
    else
        inspector(scope, ui, view, settings);
}

}  // namespace zorva::ui::panels::print_view
