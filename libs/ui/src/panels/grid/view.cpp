// The grid view: title row or folder header, the scrolling grid with its group headers,
// or an empty-view message.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/text.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/opaque_layer.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/bars/filterbar.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/notices/toast.h"

namespace zorva::ui::panels::grid {
namespace {

using kit::Galley;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using Kind = engine::view::LibrarySource::Kind;

constexpr float TITLE_HEIGHT = 44;
// Shared by the bar itself, the width left to the cells and the pinned header, which stops short
// of the bar.
constexpr float SCROLL_BAR = 8;
constexpr float TRASH_GAP = 8;

NamedRect named(std::string name, Rect r) { return {std::move(name), r.min.x, r.min.y, r.width(), r.height()}; }

// Recently Deleted's buttons, laid out from the right end of `area`: "Empty…", then, for a
// selection holding deleted photos, "Delete Permanently…" and "Restore".
void trash_actions(const GridFrameScope& scope, kit::Ui& ui, Rect area) {
    // Worked out once, so the buttons offered and the ids that Restore sends come from the same
    // list.
    const std::vector<PhotoId> deleted =
        menus::deleted_selection(scope.session.library.view.selection, scope.session.library.catalog);
    struct Action {
        std::string_view key, label;
    };
    // Held in order from left to right, which keeps "Empty…" at the right end whether or not the
    // other two are there.
    std::vector<Action> actions;
    if (!deleted.empty()) {
        actions.push_back({"restorePhotos", "Restore"});
        actions.push_back({"deletePermanently", "Delete Permanently…"});
    }
    actions.push_back({"emptyRecentlyDeleted", "Empty…"});
    // Starting one gap below zero leaves gaps only between the buttons: three of 37 points give -8
    // + 3 × 45 = 127, which is 3 × 37 + 2 × 8.
    float width = -TRASH_GAP;
    for (const Action& a : actions)
        width += std::max(text(i18n::tr(a.label), 11.5f, true).size().x + 18, 37.0f) + TRASH_GAP;
    // Only the right end and the middle height of `area` are used; the left edge follows from the
    // buttons' width.
    const Rect row{{area.max.x - width, area.center().y - 12}, {area.max.x, area.center().y + 12}};
    ui.child_at(row, kit::Direction::LeftToRight, [&](kit::Ui& r) {
        r.set_spacing({TRASH_GAP, 0});
        for (const Action& a : actions) {
            if (!widgets::text_button(r, a.key, a.label, false).clicked()) continue;
            if (a.key == "restorePhotos") {
                nlohmann::json ids = nlohmann::json::array();
                for (const PhotoId id : deleted) ids.push_back(id.value);
                (void)scope.commands.run_for_user("photo.restore", {{"ids", ids}});
            } else if (a.key == "deletePermanently") {
                // No ids are passed here, unlike for Restore: the runner is left to confirm the
                // deletion.
                scope.runner.confirm_delete_permanently();
            } else if (const auto trash = engine::cmd::trash::summary(scope.session); trash.photos > 0) {
                // The totals are read at the click, not each frame, and with nothing in the trash
                // no dialog opens.
                scope.state.dialog = state::Dialog(state::dialogs::EmptyTrash{trash.photos, trash.bytes, false});
            }
        }
    });
}

// Lays the row out from its right end: the count takes its natural width, and the title is
// shortened to fit what is left after it and, if asked for, the trash buttons.
void title_row(const GridFrameScope& scope, kit::Ui& ui, const std::string& count, bool trash_buttons) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto [row, response] = ui.allocate_at_least_width(TITLE_HEIGHT, kit::Sense::hover());
    (void)response;
    ui.painter().rect_filled(row, 0, t.panel_dark);
    const auto& view = scope.session.library.view;
    // The folder's own label is used only when a library folder is both the source and set;
    // otherwise the source names itself.
    const std::string title = view.source.kind == Kind::LibraryFolder && view.library_folder
                                  ? catalog::folders::folder_label(*view.library_folder)
                                  : i18n::source_label(view.source, scope.session.library.catalog);
    const Galley count_g = text(count, 12.5f, false);
    const Rect count_rect = Rect::from_min_size({row.max.x - 20 - count_g.size().x, row.center().y - count_g.size().y / 2},
                                                count_g.size());
    ui.painter().galley(count_rect.min, count_g, t.text_weak);
    const kit::TextLayout title_font{.size = 17, .family = theme::SEMIBOLD_FAMILY};
    // With a row of 900 points and a count of 80, the title may take 764 points, or 464 beside the
    // trash buttons. The floor of zero covers a row too narrow for any title.
    const float max_width =
        std::max(row.width() - 20 - count_g.size().x - 36 - (trash_buttons ? 300.0f : 0.0f), 0.0f);
    // Measured in the very font it is drawn in below; a different one would make the shortened
    // title too long or cut it too soon.
    const std::string shown = widgets::elide_head(
        title, [&](std::string_view s) { return Galley::layout(s, title_font).size().x; }, max_width);
    const Galley title_g = Galley::layout(shown, title_font);
    const Rect title_rect = Rect::from_min_size({row.min.x + 20, row.center().y - title_g.size().y / 2}, title_g.size());
    ui.painter().galley(title_rect.min, title_g, t.text);
    widgets::register_widget(ctx, "grid:title", title_rect);
    widgets::register_widget(ctx, "grid:count", count_rect);
    // The tooltip gives the full title, so it is wanted only when some of it was cut away.
    if (shown != title) ui.on_hover_text(ui.interact(title_rect, kit::Id::of("grid-title"), kit::Sense::hover()), title);
    if (trash_buttons) {
        // The left edge is held at or before the right one, so the rect cannot turn inside out
        // when title and count nearly meet.
        const float left = std::min(title_rect.max.x + 12, count_rect.min.x - 12);
        trash_actions(scope, ui, Rect{{left, row.min.y + 6}, {count_rect.min.x - 12, row.max.y - 6}});
    }
}

// Shows the last crumbs of the path, as many as the width allows, after a "…" for those left out.
void crumbs_row(const GridScope& scope, kit::Ui& ui, const std::string& path, Rect area) {
    const float width = area.width();
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::vector<Crumb> all = crumbs(path);
    const std::size_t k = crumbs_shown(all.size(), width);
    // With six crumbs and room for three, drawing starts at index 3. An empty path gives zero
    // crumbs, and the loop below does not run.
    const std::size_t first = all.size() - k;
    ui.child_at(area, kit::Direction::LeftToRight, [&](kit::Ui& row) {
        row.set_spacing({4, 0});
        const auto chevron = [&] {
            const auto [r, resp] = row.allocate_exact_size({16, 24}, kit::Sense::hover());
            (void)resp;
            icons::paint_with(row.painter(), Rect::from_center_size(r.center(), {12, 12}), icons::Icon::ChevronRight,
                              t.text_weak);
        };
        if (first > 0) {
            const Galley dots = text("…", 13, false);
            const auto [r, resp] = row.allocate_exact_size({dots.size().x, 24}, kit::Sense::hover());
            row.painter().galley({r.min.x, r.center().y - dots.size().y / 2}, dots, t.text_weak);
            row.on_hover_text(resp, path);
            chevron();
        }
        for (std::size_t i = first; i < all.size(); ++i) {
            const std::size_t m = all.size() - i;
            const float cut = std::floor(std::max((width - (2 * 4 + 16) * static_cast<float>(m - 1)) / m, 0.0f));
            const bool last = i + 1 == all.size();
            const Galley g = widgets::one_line(all[i].name, {.size = 13, .family = kit::PROPORTIONAL_FAMILY}, cut);
            // The last crumb is the folder on show already, so it senses only the hover for its
            // tooltip and takes no clicks.
            const auto [r, resp] = row.allocate_exact_size({std::min(g.size().x, cut), 24},
                                                           last ? kit::Sense::hover() : kit::Sense::click_only());
            row.painter().galley({r.min.x, r.center().y - g.size().y / 2}, g, last ? t.text : t.text_dim);
            // The index counts from the start of the whole path, so a crumb's name does not depend
            // on how many before it are hidden.
            widgets::register_widget(row.ctx(), fmt::format("crumb:{}", i), r);
            row.on_hover_text(resp, path);
            if (last) continue;
            if (resp.hovered()) row.ctx().set_cursor(kit::CursorIcon::PointingHand);
            if (resp.clicked()) scope.commands.run_for_user("library.browse", {{"path", all[i].path}});
            chevron();
        }
    });
}

// Requires the view's `browse` to be set, which show_inner checks before it calls this. Crumbs and
// count share the first line; the subfolder switch and the button for local photos wrap below.
void folder_header(const GridScope& scope, kit::Ui& ui, const std::string& count, std::size_t locals,
                   std::span<const PhotoId> visible) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // A copy, so the path and the switch stay the same to the end of this draw even if a click on
    // a crumb changes the view meanwhile.
    const engine::view::Browse browse = *scope.session.library.view.browse;
    const Rect box = ui.frame({.margin = kit::Margin{16, 16, 6, 6}, .rounding = 0, .fill = t.panel_dark}, [&](kit::Ui& f) {
        const float avail = f.available_width();
        f.allocate_space({avail, 0});  // the frame spans the whole width
        const Galley count_g = text(count, 12.5f, false);
        // The count keeps its own width up to 45% of the line. Of 600 points, a count 90.3 wide
        // takes 91 and leaves 501 for the crumbs after the gap of 8; one of 400 is held to 270 and
        // leaves 322.
        const float a = std::min(std::ceil(count_g.size().x), std::floor(0.45f * avail));
        const float crumbs_width = std::floor(std::max(avail - a - 8, 0.0f));
        const Rect line = f.allocate_space({avail, 24});
        crumbs_row(scope, f, browse.path, Rect::from_min_size(line.min, {crumbs_width, 24}));
        const Galley cut = widgets::one_line(count, {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY}, a);
        const Rect r = Rect::from_min_size({line.min.x + crumbs_width + 8, line.min.y}, {a, 24});
        f.painter().galley({r.min.x, r.center().y - cut.size().y / 2}, cut, t.text_weak);
        widgets::register_widget(f.ctx(), "grid:count", r);
        // The tooltip holds the uncut count, as the line above may show only part of it.
        f.on_hover_text(f.interact(r, kit::Id::of("grid-count"), kit::Sense::hover()), count);
        f.horizontal_wrapped([&](kit::Ui& row) {
            row.set_spacing({12, 4});
            bool subfolders = browse.subfolders;
            // Track and label lie in one clickable area, so a click on the words works the switch
            // too.
            const auto [r, resp] = row.allocate_exact_size({160, 24}, kit::Sense::click_only());
            const Galley label = text(i18n::tr("Include subfolders"), 12.5f, false);
            const Rect track = Rect::from_min_size({r.min.x, r.center().y - 8}, {28, 16});
            row.painter().rect_filled(track, 8, subfolders ? t.accent : t.control);
            // The knob's centre is 8 points in from one end of the 28-point track: at 20 when on,
            // at 8 when off.
            row.painter().circle_filled({subfolders ? track.max.x - 8 : track.min.x + 8, track.center().y}, 6,
                                        kit::Color32{255, 255, 255, 255});
            row.painter().galley({track.max.x + 8, r.center().y - label.size().y / 2}, label, t.text);
            widgets::register_widget(row.ctx(), "check:includeSubfolders", r);
            // The switch keeps no state of its own: it sends the opposite of what the view holds
            // and is drawn from the view again next frame.
            if (resp.clicked()) scope.commands.run_for_user("library.browse", {{"path", browse.path}, {"subfolders", !subfolders}});
            // Without local photos in the list there is nothing to add, so the button is left out.
            if (locals == 0) return;
            const std::string add = fmt::format("Add {} to My Photos", locals);
            if (widgets::text_button(row, "addToLibrary", add, false).clicked()) {
                nlohmann::json ids = nlohmann::json::array();
                // The ids are gathered only on a click. Photos that are no longer in the catalog,
                // or are not local, are passed over.
                for (const PhotoId id : visible)
                    if (const auto* p = scope.session.library.catalog.find_photo(id); p && p->local) ids.push_back(id.value);
                // Counted before the ids are moved into the command, since the toast needs the
                // number afterwards.
                const std::size_t n = ids.size();
                if (scope.commands.run_for_user("photo.addToLibrary", {{"ids", std::move(ids)}}))
                    scope.commands.toast_for(fmt::format("Added {} photo{} to My Photos", n, n == 1 ? "" : "s"),
                                  panels::toast::SHORT_SECONDS);
            }
        });
    });
    widgets::register_widget(ui.ctx(), "grid:folderHeader", box);
}

// empty_view decides which message applies; the empty library has a view of its own, and the other
// cases share a title with a hint.
void empty_views(const GridScope& scope, kit::Ui& ui, Rect rect, bool filtered) {
    const EmptyView v = empty_view(scope.session, filtered);
    if (v.library) empty_library::show(scope, ui, rect);
    else empty_message::show(ui, rect, v.title, v.hint);
}

// The grid's own scroll bar along the right edge of `area`; drags move the offset.
void scroll_bar(const GridScope& scope, kit::Ui& ui, Rect area, double content) {
    const double view = area.height();
    // Beyond this test `content - view` is above zero, which the divisions below rely on.
    if (content <= view) return;
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Rect track{{area.max.x - SCROLL_BAR, area.min.y}, area.max};
    // The thumb is to the view as the view is to the content, but at least 24 points high so it
    // can still be grabbed: a view of 800 over 4000 gives 160, over 40000 it gives 24 instead of
    // 16.
    const double thumb_h = std::max(view * view / content, 24.0);
    const double travel = view - thumb_h;
    // Maps the scroll range onto the thumb's travel. With the view of 800 over 4000, travel is
    // 640, and an offset of 1600 out of 3200 puts the thumb at 320.
    const double at = travel * scope.browse.grid_scroll / (content - view);
    const Rect thumb{{track.min.x + 1, area.min.y + static_cast<float>(at)},
                     {track.max.x - 1, area.min.y + static_cast<float>(at + thumb_h)}};
    const kit::Response r = ui.interact(track, kit::Id::of("grid-scroll").with("bar"), kit::Sense::drag_only());
    ui.painter().rect_filled(thumb, 3, r.dragged() || r.hovered() ? t.text_weak : t.track);
    // The inverse of the mapping above: 10 points of drag move that content by 50. The result may
    // leave the range; grid_body clamps it in the next frame, which is also when the cells follow.
    // In an area lower than the thumb there is no travel to divide by.
    if (r.dragged() && travel > 0) scope.browse.grid_scroll += r.drag_delta().y * (content - view) / travel;
}

// A vertical stretch in the content's own points, measured from the top of the grid and not of the
// screen.
struct Band {
    double top = 0, bottom = 0;
};

// Lays out, scrolls and draws the grid for one frame. The offset is settled first, from wheel,
// trackpad and followed photo, then the layout is taken again for that offset, and only then is
// anything placed. Within the drawing, cells come first, then the headers, the pinned header and
// the scroll bar, each over what came before.
void grid_body(const GridFrameScope& scope, kit::Ui& ui, std::uint64_t stamp, std::span<const PhotoId> visible, float ppp) {
    kit::Context& ctx = ui.ctx();
    // Takes what the rows above have left; with no room left there is nothing to lay out or sense.
    const Rect area{ui.cursor(), ui.max_rect().max};
    if (area.height() <= 0 || area.width() <= 0) return;
    const LayoutKey key = layout_key(scope, cells_width(area.width()));
    const double view = area.height();
    // A reference into the browse state, so each change below lasts to the next frame.
    double& offset = scope.browse.grid_scroll;
    // The layout is worked out down to the rows this frame can show (a wheel step of a
    // screen included) and the active photo's, when the view is to follow it.
    std::optional<std::size_t> follow;
    const auto active = scope.session.library.view.active;
    // follow_active comes first in the condition so that it is also called on frames without an
    // active photo. `follow` stays empty if the active photo is not in the visible list.
    if (follow_active(ctx, kit::Id::of("grid-follow-active"), active, scope.session.library.view.source) && active) {
        const auto at = std::find(visible.begin(), visible.end(), *active);
        if (at != visible.end()) follow = static_cast<std::size_t>(at - visible.begin());
    }
    auto layout = layout_of(scope, stamp, visible, key, Reach{offset + 3 * view, follow.value_or(0)});
    const auto stacks = stack_index(scope, stamp);
    sync_selection(scope);
    std::optional<CellRect> target;
    // Copied out of the layout, because `layout` is replaced further down while the target is
    // still in use before that.
    if (follow && *follow < layout->cells.size() && !layout->cells[*follow].is_empty()) target = layout->cells[*follow];
    widgets::register_widget(ctx, "grid:scroll", area);
    const kit::Vec2 wheel = wheel_step(ui, kit::Id::of("grid-wheel"), area, false, area.height());
    // Subtracted, since a positive step moves the content down and so the view towards the top.
    offset -= wheel.y;
    // Point-measured scrolling (a trackpad) over the grid moves it by its points.
    if (const auto pointer = ctx.input().pointer(); pointer && area.contains(*pointer) && ui.layer_hovered())
        offset -= ctx.input().consume_scroll().y;
    // Comes after the wheel, so a photo to be followed wins over scrolling in the same frame. The
    // view moves only as far as needed: with 800 points at offset 1000, a cell from 1750 to 1950
    // moves it to 1150, and a cell fully in view leaves it alone.
    if (target) {
        if (target->y0 < offset) offset = target->y0;
        else if (target->y1 > offset + view) offset = target->y1 - view;
    }
    // The 12 points leave some space below the last row. The inner max keeps the upper bound from
    // falling below zero when the content is shorter than the view, as std::clamp needs its bounds
    // in order.
    offset = std::clamp(offset, 0.0, std::max(layout->height + 12 - view, 0.0));
    // The offset may have moved, so the layout is asked for again, now down to one view below the
    // screen: the same lower edge as the band `b` that the cells are drawn from.
    layout = layout_of(scope, stamp, visible, key, Reach{offset + 2 * view, follow.value_or(0)});
    const double content = layout->height + 12;
    // The new layout can have another height than the one clamped against before, so the offset is
    // held to it once more.
    offset = std::clamp(offset, 0.0, std::max(content - view, 0.0));
    const auto& runs = scope.browse.grid_cache.date_runs->runs;
    const ScreenOrigin origin{area.min.x, area.min.y};
    // A square grid whose centre left its background to the renderer's clear takes the clear
    // over for its plain cells' fill (most of its pixels) and paints the background itself
    // around the cells: a software rasteriser clears for next to nothing. Not where the rows
    // above reach into the grid's area: the cells there would lie over them.
    const bool below_the_rows = ui.min_rect().max.y <= area.min.y;
    // The background is asked for only when both conditions hold; an empty result means the
    // ordinary way of painting for the whole frame.
    const std::optional<kit::Color32> background =
        key.square && below_the_rows ? background_left_to_clear(ctx) : std::nullopt;
    CellPixels pixels;
    if (background) {
        pixels.ground = theme::tokens(ctx).sunken;  // the fill of a cell neither selected nor labelled
        leave_background_to_clear(ctx, pixels.ground);
    }
    std::vector<ScreenRect> drawn;  // the cells on screen, in rows
    const Band v{offset, offset + view};
    // One more view above and below the screen, so that cells are prepared before they scroll in:
    // at offset 2000 with a view of 800, `v` is 2000 to 2800 and `b` 1200 to 3600.
    const Band b{v.top - view, v.bottom + view};
    // Collects the photos in the wider band, which the eviction at the end is told to keep.
    std::set<PhotoId> nearby;
    std::size_t visited = 0;
    ui.child_at(area, kit::Direction::TopDown, [&](kit::Ui& inner) {
        const auto& h = layout->headers;
        struct Pinned {
            std::size_t group;
            Rect rect;
            kit::Response sensed;
        };
        // The pinned header is sensed before the cells but painted after them and the other
        // headers, so its response has to be carried along.
        std::optional<Pinned> pinned;
        // Headers and date runs share their index, and the size test covers a layout with more
        // headers than runs.
        if (const auto g = sticky_header(*layout, v.top); g && *g < runs.size()) {
            const std::optional<double> next = *g + 1 < h.size() ? std::optional(h[*g + 1].y0) : std::nullopt;
            // `v.top` equals the offset, so the header sits at the area's top edge unless the next
            // one pushes it: a next header 20 points below the edge puts it 20 points above.
            const float y = origin.y + static_cast<float>(sticky_top(v.top, next) - offset);
            const Rect rect{{area.min.x, y}, {area.max.x - SCROLL_BAR, y + 40}};
            pinned = Pinned{*g, rect, sense_group_header(inner, runs[*g], rect, true)};
        }
        const auto [first, last] = rows_in_band(*layout, b.top, b.bottom);
        // The cells' opaque pictures lie beneath all else here: nothing is drawn under them.
        std::optional<kit::OpaqueLayer> pictures(std::in_place, inner.painter().draw_list());
        // Points into the optional above, so no cell may be drawn with `pixels` once that is
        // reset.
        pixels.layer = &*pictures;
        for (std::size_t r = first; r < last; ++r) {
            const GridRow& row = layout->rows[r];
            // The row's end is checked against both lists, as either may be shorter than the row
            // claims.
            for (std::size_t i = row.start; i < row.end && i < visible.size() && i < layout->cells.size(); ++i) {
                ++visited;
                const CellRect& c = layout->cells[i];
                if (c.is_empty() || c.y1 < b.top || c.y0 > b.bottom) continue;
                if (c.x0 > area.width() || c.x1 < 0) continue;
                // Noted before the test for being in view, so that photos just off screen keep
                // their thumbnails too.
                nearby.insert(visible[i]);
                const ScreenRect sr = on_screen(c, origin, offset);
                const Rect rect{{sr.x0, sr.y0}, {sr.x1, sr.y1}};
                const bool in_view = c.y1 >= v.top && c.y0 <= v.bottom;
                const auto stacked = stacks->find(visible[i]);
                // Sensed before the cell and painted after it, so the badge lies on top of the
                // picture.
                std::optional<kit::Response> badge;
                if (stacked != stacks->end())
                    badge = sense_stack_badge(scope, inner, visible[i], stacked->second.first, stacked->second.second,
                                              rect, key.square);
                // cell() must stay first in the condition, because it does the drawing: behind
                // `background` it would be skipped on every frame that paints its own background.
                // Only cells that touch the area are noted, as the rest cannot cover any of it.
                if (cell(scope, inner, visible[i], rect, key.square, in_view, ppp, pixels) && background &&
                    rect.max.y > area.min.y && rect.min.y < area.max.y)
                    drawn.push_back(sr);
                if (badge)
                    stack_badge(scope, inner, visible[i], stacked->second.first, stacked->second.second, rect, key.square,
                                *badge);
            }
        }
        // Fills just the gaps between the noted cells, which now need the real background since
        // the clear has the cells' colour. It goes into the pictures' layer and so must come
        // before the reset.
        if (background)
            for (const ScreenRect& g : uncovered({area.min.x, area.min.y, area.max.x, area.max.y}, drawn))
                pictures->fill(inner.painter(), {{g.x0, g.y0}, {g.x1, g.y1}}, *background);
        // Closes the opaque layer before the headers, which are painted over the pictures.
        pictures.reset();
        // The headers are in order, so a binary search finds the first one that reaches the screen
        // and the loop stops at the first one below it.
        const auto from = std::partition_point(h.begin(), h.end(), [&](const CellRect& r) { return r.y1 < v.top; });
        for (auto it = from; it != h.end() && it->y0 <= v.bottom; ++it) {
            const std::size_t g = static_cast<std::size_t>(it - h.begin());
            if (g >= runs.size()) break;
            const ScreenRect sr = on_screen(*it, origin, offset);
            const Rect rect{{sr.x0, sr.y0}, {sr.x1, sr.y1}};
            group_header(scope, inner, runs[g], visible, rect, false, sense_group_header(inner, runs[g], rect, false));
        }
        // Painted after the ordinary headers, so they pass beneath it as they scroll.
        if (pinned) group_header(scope, inner, runs[pinned->group], visible, pinned->rect, true, pinned->sensed);
        scroll_bar(scope, inner, area, content);
    });
    scope.browse.grid_visited = visited;
    // Thumbnails of photos in the wider band are exempt, which keeps those about to scroll in from
    // being loaded anew.
    scope.bridge.renderer().evict_thumbs(nearby, 600);
}

}  // namespace

// Always kept free, so that the cells do not move when the list grows past one screen.
float cells_width(float area_width) { return area_width - SCROLL_BAR - 8; }

// A group's ordinary header can still be partly in view while its pinned one shows, so `sticky` is
// part of the id to tell the two apart.
kit::Response sense_group_header(kit::Ui& ui, const catalog::dates::DateRun& run, Rect rect, bool sticky) {
    return ui.interact(rect, kit::Id::of("group-header").with(run.start).with(std::uint64_t{sticky}),
                       kit::Sense::click_only());
}

// Paints the header and handles its click from a response sensed earlier, which lets the pinned
// header be sensed before the cells and painted last.
void group_header(const GridScope& scope, kit::Ui& ui, const catalog::dates::DateRun& run, std::span<const PhotoId> visible,
                  Rect rect, bool sticky, const kit::Response& r) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    widgets::announce(ctx, r, run.key.empty() ? std::string_view("Unknown date") : std::string_view(run.key));
    // Only the ordinary header is registered, so that one name does not stand for two rects in a
    // frame.
    if (!sticky) widgets::register_widget(ctx, fmt::format("group:{}", run.key.empty() ? "unknown" : run.key), rect);
    // The pinned header needs a fill of its own, as cells scroll beneath it.
    if (sticky) {
        ui.painter().rect_filled(rect, 0, t.panel_dark);
        ui.painter().line_segment({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, {1, t.divider});
    }
    const Galley label = text(i18n::date_group_label(run.key, false), 15, true);
    ui.painter().galley({rect.min.x + 8, rect.center().y - label.size().y / 2}, label, r.hovered() ? t.text : t.text_dim);
    const Galley count = text(group_count(run.count), 12.5f, false);
    ui.painter().galley({rect.min.x + 8 + label.size().x + 10, rect.center().y - count.size().y / 2}, count,
                        t.text_weak);
    if (r.clicked() || r.activated()) {
        nlohmann::json ids = nlohmann::json::array();
        // The run is held to the visible list: a start of 40 and a count of 30 in a list of 60
        // select indexes 40 to 59.
        const std::size_t end = std::min<std::size_t>(run.start + run.count, visible.size());
        for (std::size_t i = run.start; i < end; ++i) ids.push_back(visible[i].value);
        const kit::Modifiers m = r.modifiers();
        // Shift or Command adds the group to the selection; a plain click replaces the selection
        // with it.
        scope.commands.run_for_user("library.select", {{"ids", std::move(ids)}, {"mode", m.shift || m.command ? "add" : "replace"}});
    }
}

// The cases are tried in order and the first that fits gives the message: filters shown as chips,
// a filter without chips, a folder, an empty library, then the general one. An active filter
// therefore explains the empty view before the source does.
EmptyView empty_view(engine::Session& s, bool filtered) {
    // translated
    constexpr std::string_view TEXTS[] = {
        "No photos match the active filters",
        "Remove a filter above, or choose Clear all",
        "No matching photos",
        "A filter is hiding this view's photos: change it, or clear it (View → Clear Filters)",
        "No photos in this folder",
        "Turn on Include subfolders, or pick another folder under Local",
        "No photos",
        "Import photos with File → Import Photos… (Cmd+Shift+I), or drop them here",
    };
    // Title and hint are neighbours in TEXTS, so `i` has to be the even index of a title.
    const auto texts = [&](std::size_t i) { return EmptyView{std::string(TEXTS[i]), std::string(TEXTS[i + 1])}; };
    if (filtered) {
        const auto total = s.source_total();
        // Without a known total, or with a total of zero, there are no hidden photos to count, so
        // the plain hint is used.
        if (!total || *total == 0) return texts(0);
        // Composed in code: it holds a count.
        return {std::string(TEXTS[0]),
                fmt::format("{} photos in {} are hidden by the filters above", *total, i18n::source_title(s))};
    }
    // Reached when there are no chips, yet the filter differs from the default; the hint then
    // points to the menu instead of the chips above.
    if (!(s.library.view.filter == catalog::query::Filter{})) return texts(2);
    if (s.library.view.source.kind == Kind::Folder) return texts(4);
    if (empty_library::shown(s)) return {.library = true};
    return texts(6);
}

void toast_skipped(UserCommands& commands, const nlohmann::json& result) {
    // A result that is not an object is treated like one without the key, and no toast appears.
    const auto skipped = result.is_object() ? result.find("skipped") : result.end();
    if (skipped == result.end()) return;
    // A value that is not a whole number counts as zero, which also shows no toast.
    const std::uint64_t n = engine::cmd::whole_number(*skipped).value_or(0);
    if (n > 0) commands.toast_for(skipped_text(n), panels::toast::SHORT_SECONDS);
}

GridScope::GridScope(ZorvaApp& app) : GridScope(ViewScope(app), app.panel_state().browse) {}

GridFrameScope::GridFrameScope(ZorvaApp& app)
    : GridFrameScope(GridScope(app), app.panel_state().caches, app.menu_runner()) {}

// Draws the panel from top to bottom: header, filter chips, filter bar if switched on, then the
// grid or the empty message in what remains. Each row moves the cursor down, and the last step
// starts from it.
void show_inner(const GridFrameScope& scope, kit::Ui& ui) {
    const Rect whole = ui.max_rect();
    auto& s = scope.session;
    // Stamp and list come from one call and belong together: the stamp is passed on with the list
    // to the layout and the count of local photos, so neither may be swapped for a later one.
    const auto [stamp, list] = s.visible_shared();
    const auto chips = engine::view::filter_chips(s.library.view.filter, s.library.catalog);
    // Goes by the chips, not by the filter itself; empty_view deals with a filter that gives no
    // chips.
    const bool filtered = !chips.empty();
    const std::string count = count_text(s.visible_photos(), s.source_total(), filtered, s.library.view.selection.size());
    ui.set_spacing({0, 0});
    // folder_header reads `browse` without checking it, so a folder source without one gets the
    // plain title row.
    if (s.library.view.source.kind == Kind::Folder && s.library.view.browse) {
        folder_header(scope, ui, count, local_count(scope, stamp, *list), *list);
    } else {
        title_row(scope, ui, count, s.library.view.source.kind == Kind::RecentlyDeleted && !list->empty());
    }
    chips::show(scope, ui, chips);
    if (scope.state.filter_bar) filterbar::show(filterbar::BarScope(scope, scope.caches), ui);
    // Set before the early return, so it is up to date for an empty view too. It covers the whole
    // panel, header rows included.
    scope.bridge.geometry().canvas_rect = named("canvas", whole);
    if (list->empty()) {
        empty_views(scope, ui, Rect{ui.cursor(), whole.max}, filtered);
        return;
    }
    // The framebuffer scale gives the pixels per point that the cells are drawn for.
    grid_body(scope, ui, stamp, *list, ImGui::GetIO().DisplayFramebufferScale.x);
}

}  // namespace zorva::ui::panels::grid
