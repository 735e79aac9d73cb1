// The filmstrip: quick filter, the cells near the viewport, following the active photo,
// sideways scrolling, clicks and the photo menu.

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "panels/text.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/filmstrip/film_filter.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {
namespace film {

// Lays out and draws a horizontal strip of fixed-width photo cells and handles its scrolling and
// clicks. filmstrip() takes the stored scroll offset, applies wheel, swipe and following of the
// active photo, clamps it, and lays out just the cells near the viewport; the scroll bar may then
// move the offset before it is stored for the next pass. The helpers in `film` are plain
// arithmetic on content positions. cell() asks for a thumbnail, paints and forwards clicks as
// commands; the state it shows depends on the selection having been synced earlier in the pass.
std::string shown_name(std::string_view file_name) {
    // Cuts at the last dot, so "a.b.dng" becomes "a.b"; a name without a dot stays whole.
    if (const auto dot = file_name.rfind('.'); dot != std::string_view::npos) file_name = file_name.substr(0, dot);
    // No character takes less than a byte.
    if (file_name.size() <= NAME_CHARACTERS) return std::string(file_name);
    // The clusters point into `valid`, so that string has to outlive them, and the cut below is
    // measured from its start.
    const std::string valid = base::to_valid_utf8(file_name);
    const auto characters = base::grapheme_clusters(valid);
    if (characters.size() <= NAME_CHARACTERS) return valid;
    // The cut falls at the end of the last cluster kept, so a character of several bytes is not
    // split. The ellipsis comes on top of the NAME_CHARACTERS kept.
    const auto& last = characters[NAME_CHARACTERS - 1];
    return std::string(valid.data(), static_cast<std::size_t>(last.data() + last.size() - valid.data())) + "…";
}

// Gives a half-open range, `last` not included. If cells were 100 wide and the margin 50, offset
// 1000 with a view of 500 would give floor(9.5) = 9 and ceil(15.5) = 16, so cells 9 to 15.
CellSpan cells_near(double offset, double view, std::size_t count) {
    if (count == 0 || !std::isfinite(offset) || !std::isfinite(view)) return {};
    const double from = std::floor((offset - NEAR_MARGIN) / CELL_WIDTH);
    const double to = std::ceil((offset + view + NEAR_MARGIN) / CELL_WIDTH);
    // Clamped while still a double: near the left end `from` is negative, and casting a negative
    // or too large double to size_t is undefined. The finite check above keeps NaN out for the
    // same reason.
    const auto clamp = [count](double i) {
        return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(count)));
    };
    return {clamp(from), clamp(to)};
}

double clamped_offset(double offset, double view, std::size_t count) {
    const double content = static_cast<double>(count) * CELL_WIDTH;
    if (!std::isfinite(offset)) offset = 0;
    // The offset runs from 0 to the content less the view: 10 cells of 100 in a view of 300 would
    // allow 0 to 700. When the content fits, the inner max gives 0, which also keeps the upper
    // bound from falling below the lower one, as std::clamp requires.
    return std::clamp(offset, 0.0, std::max(content - std::max(view, 0.0), 0.0));
}

// A cell wholly in view leaves the offset alone; one cut off at either edge is centred. If cells
// were 100 wide, index 20 in a view of 500 would give 2000 + 50 - 250 = 1800, before clamping to
// the content's ends.
double follow_offset(double offset, double view, std::size_t index, std::size_t count) {
    const double x0 = static_cast<double>(index) * CELL_WIDTH;
    const double x1 = x0 + CELL_WIDTH;
    if (x0 >= offset && x1 <= offset + view) return offset;
    return clamped_offset(x0 + CELL_WIDTH / 2 - view / 2, view, count);
}

// Command wins when shift is held as well; click() keeps the same precedence in the compare view.
std::string_view select_mode(kit::Modifiers m) { return m.command ? "toggle" : m.shift ? "range" : "replace"; }

}  // namespace film

namespace {

using catalog::model::Flag;
using catalog::model::PhotoId;
using kit::Color32;
using kit::Galley;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using namespace film;

constexpr float FILTER_ROW = 28;
// The strip without photos: none at all, or none the filter lets through.
// translated
constexpr std::array<std::string_view, 2> EMPTY = {"No photos", "No photos match the filter (Clear, above)"};
constexpr float SCROLL_BAR = 6;

// The strip's colours: the theme's, or the dark set without one.
struct Colours {
    Color32 strip_fill{28, 28, 28, 255}, surface_raised{45, 45, 45, 255}, text_soft{188, 188, 188, 255},
        text_faint{142, 142, 142, 255}, star_on{216, 216, 216, 255}, pick_mark{240, 240, 240, 255},
        reject_mark{224, 74, 74, 255};
};

// Filled by position, and the members all share one type, so the order here must follow the
// declaration in Colours: a swapped pair would still compile.
Colours colours_of(const theme::Tokens& t) {
    return {t.panel_dark, t.bar_edge, t.text_dim, t.text_weak, t.star, t.text_strong, t.danger};
}

Colours colours(kit::Context& ctx) { return theme::kind(ctx) ? colours_of(theme::tokens(ctx)) : Colours{}; }

// The badges lie on a black band in every theme, where a light theme's dark marks would not show.
Colours badge_colours(kit::Context& ctx) { return theme::kind(ctx) ? colours_of(theme::tokens_on_dark(ctx)) : Colours{}; }

// The picture's rectangle: the thumbnail fitted into the cell's picture area, else the area.
Rect picture_rect(const render::Tex* tex, Rect area) {
    // Without a texture the whole area stands in, so outlines, badges and marks still have a place
    // to go.
    if (!tex || !tex->texture) return area;
    const double tw = static_cast<double>(std::max<std::uint64_t>(tex->width, 1));
    const double th = static_cast<double>(std::max<std::uint64_t>(tex->height, 1));
    // The smaller ratio keeps the whole picture inside: a 240 by 160 thumbnail in an area of 120
    // by 90 has ratios 0.5 and 0.5625, so it is drawn 120 by 80 with 5 points free above and
    // below. Small thumbnails are scaled up the same way.
    const double s = std::min(area.width() / tw, area.height() / th);
    return Rect::from_center_size(area.center(), {static_cast<float>(tw * s), static_cast<float>(th * s)});
}

void badges(kit::Painter& p, const Colours& c, const catalog::model::Photo& photo, Rect pic) {
    const bool edited = photo.is_edited();
    // A photo with nothing to show gets no dark band either.
    if (photo.rating == 0 && photo.flag == Flag::None && !edited) return;
    const Rect strip{{pic.min.x, pic.max.y - 15}, pic.max};
    p.rect_filled(strip, 0, {0, 0, 0, 130});
    const float m = strip.center().y, x0 = pic.min.x + 3;
    const int rating = std::min<int>(photo.rating, 5);
    for (int k = 0; k < rating; ++k)
        icons::paint_with(p, Rect::from_min_size({x0 + 9.0f * static_cast<float>(k), m - 4}, {8, 8}),
                          icons::Icon::StarFilled, c.star_on);
    // The flag follows the stars drawn: at a rating of 3 it starts 3 * 9 + 2 = 29 points after x0,
    // without stars 2 points after it. The pencil is placed from the right edge instead.
    const Rect flag = Rect::from_min_size({x0 + 9.0f * static_cast<float>(rating) + 2, m - 5}, {10, 10});
    if (photo.flag == Flag::Pick) icons::paint_with(p, flag, icons::Icon::Flag, c.pick_mark);
    if (photo.flag == Flag::Reject) icons::paint_with(p, flag, icons::Icon::FlagRejected, c.reject_mark);
    if (edited) icons::paint_with(p, Rect::from_min_size({pic.max.x - 13, m - 5}, {10, 10}), icons::Icon::Pencil, c.text_soft);
}

void stack_badge(kit::Painter& p, const catalog::model::Stack& stack, std::size_t position, Rect pic) {
    const Galley label = text(grid::stack_text(position, stack.photos.size(), stack.collapsed), 9.5f, true);
    // The 22 points beside the label are 17 on the left, for the icon and its margins, and 5 on
    // the right.
    const Rect box = Rect::from_min_size(pic.min + Vec2{3, 3}, {label.size().x + 22, 15});
    p.rect_filled(box, 8, {0, 0, 0, 170});
    icons::paint_with(p, Rect::from_min_size(box.min + Vec2{4, 2}, {11, 11}), icons::Icon::Stack, kit::WHITE);
    p.galley({box.min.x + 17, box.center().y - label.size().y / 2}, label, kit::WHITE);
}

void toast_failure(UserCommands& commands, const std::expected<nlohmann::json, std::string>& done) {
    if (!done) commands.toast_for(done.error(), toast::SHORT_SECONDS);
}

// Outside the compare view a click changes the selection, with the modifiers choosing the mode. In
// it, a plain click sets the compared photo and a modified one goes to
// compare::select_with_modifier, whose failure is shown as a toast.
void click(const ViewScope& scope, PhotoId id, kit::Modifiers m) {
    if (scope.state.view != state::ViewMode::Compare) {
        scope.commands.run_for_user("library.select", {{"ids", {id.value}}, {"mode", select_mode(m)}});
        return;
    }
    if (m.command || m.shift) {
        // The last argument is true for shift alone and false as soon as command is held.
        toast_failure(scope.commands, compare::select_with_modifier(scope, id, !m.command));
        return;
    }
    scope.commands.run_for_user("compare.set", {{"id", id.value}});
}

struct CellPlace {
    Rect rect;     // the cell across the content's height
    float top = 0;  // the content's top
    float bottom = 0;
};

// `photo` may be null when the catalog has no record for the id. The cell then still takes clicks,
// registers itself with an empty name and asks for a thumbnail, but draws no names, label tint or
// badges.
void cell(const FilmScope& scope, kit::Ui& ui, const Colours& c, PhotoId id, const CellPlace& at, float ppp,
          const grid::GridCache::StackIndex& stacks) {
    const grid::GridScope strip(scope, scope.browse);
    kit::Context& ctx = ui.ctx();
    const Rect r = at.rect;
    const catalog::model::Photo* photo = scope.session.library.catalog.find_photo(id);
    // Keyed by the photo's id and not by its place in the strip, so the widget stays the same one
    // while the list scrolls or changes.
    const kit::Response response = ui.interact(r, kit::Id::of("film").with(id.value), kit::Sense::click_only());
    // Any value but 0 raises the cell's fill and strengthens its label tint; further down, 2 draws
    // a white outline and 1 a grey one.
    const int state = grid::state_of(strip, id);
    ctx.register_widget({response.id, kit::Role::Selectable, photo ? photo->file_name : std::string(), std::nullopt,
                         state != 0, true, std::nullopt, r});
    widgets::register_widget(ctx, fmt::format("film:{}", id.value), r);
    kit::Painter& p = ui.painter();

    Color32 fill = state != 0 ? c.surface_raised : response.hovered() ? c.surface_raised.multiply(0.6f) : c.strip_fill;
    if (photo && photo->label) fill = label_tinted(fill, *photo->label, state != 0 ? 0.32f : 0.22f);
    p.rect_filled(r, 0, fill);

    if (photo && scope.state.settings.film_names) {
        const Galley name = text(shown_name(photo->file_name), 10, false);
        p.galley({r.min.x + 8, at.top + 10 - name.size().y / 2}, name, c.text_faint);
        const Galley format = text(photo->format, 8.5f, true);
        p.galley({r.max.x - 8 - format.size().x, at.top + 10 - format.size().y / 2}, format, c.text_faint);
    }

    // The density counts up to 2 and the result is even: 1 gives 256, 1.25 gives 320, 1.5 gives
    // 384, and 2 or more gives 512.
    const auto size = static_cast<std::uint64_t>(2 * std::floor(std::min(ppp, 2.0f) * 128));
    // Called in each pass for each cell laid out; grid::thumb_policy returns early when the
    // thumbnail is current or a quick one is pending.
    grid::request_thumb(scope.session, scope.bridge.renderer(), id, size, 8);
    const Rect area{{r.min.x + 10, at.top + 22}, {r.max.x - 10, at.bottom - 8}};
    const render::Tex* tex = scope.bridge.renderer().thumb(id);
    const Rect pic = picture_rect(tex, area);
    if (tex && tex->texture) p.image(tex->texture.id(), pic);
    if (state == 2) p.rect_stroke(pic, 0, {1.5f, kit::WHITE});
    if (state == 1) p.rect_stroke(pic, 0, {1.5f, {170, 170, 170, 255}});
    if (tex) grid::damage_mark(strip, ui, id, pic);
    else grid::failure_mark(strip, ui, id, pic);

    if (photo && scope.state.settings.film_badges) badges(p, badge_colours(ui.ctx()), *photo, pic);
    if (photo) {
        // The index gives the stack's id and the photo's position in it. The stack is looked up
        // again by that id and may be absent, in which case no badge is drawn.
        if (const auto s = stacks.find(id); s != stacks.end())
            if (const auto* stack = scope.session.library.catalog.stack(s->second.first)) stack_badge(p, *stack, s->second.second, pic);
    }

    if (response.clicked() || response.activated()) click(scope, id, response.modifiers());
    ui.context_menu(response, [&](kit::Ui& menu) { grid::context_menu(scope, menu, id); });
}

// A thin bar under the cells showing where the viewport lies; dragging it scrolls.
void scroll_bar(kit::Ui& ui, Rect child, double& offset, double content) {
    const double view = child.width();
    if (content <= view || view <= 0) return;
    const Rect track{{child.min.x, child.max.y - SCROLL_BAR}, child.max};
    // The thumb has the view's share of the content, but at least 24 points. With a view of 600
    // and content of 6000 it is 60 wide and travels 540; offset 2700, half of the 5400 possible,
    // puts it at 270.
    const double thumb_w = std::max(view * view / content, 24.0);
    const double travel = view - thumb_w;
    const double at = travel * offset / (content - view);
    const Rect thumb{{child.min.x + static_cast<float>(at), track.min.y + 1},
                     {child.min.x + static_cast<float>(at + thumb_w), track.max.y - 1}};
    const kit::Response r = ui.interact(track, kit::Id::of("filmstrip").with("bar"), kit::Sense::drag_only());
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.painter().rect_filled(thumb, 2, r.dragged() || r.hovered() ? t.text_weak : t.track);
    // Scales the pointer's way to the content's: in the example above, 54 points of drag scroll 54
    // * 5400 / 540 = 540. The cells are already laid out by now, so the move shows in the next
    // pass, and the caller clamps the result.
    if (r.dragged() && travel > 0) offset += r.drag_delta().x * (content - view) / travel;
}

}  // namespace

FilmScope::FilmScope(ZorvaApp& app) : FilmScope(grid::MenuScope(app), app.panel_state().browse) {}

void filmstrip(const FilmScope& scope, kit::Ui& ui, Rect band) {
    const grid::GridScope strip(scope, scope.browse);
    kit::Context& ctx = ui.ctx();
    const Colours c = colours(ctx);
    ui.painter().rect_filled(band, 0, c.strip_fill);
    film_filter::show(scope, ui, Rect{band.min, {band.max.x, band.min.y + FILTER_ROW}});
    const Rect area{{band.min.x, band.min.y + 24}, band.max};

    auto& s = scope.session;
    // Stamp and list come from one call and belong together: the stamp is what the grid's caches
    // are checked against. `visible` borrows from the list, so `list` has to stay in scope as long
    // as it is used.
    const auto [stamp, list] = s.visible_shared();
    const std::span<const PhotoId> visible = *list;
    if (visible.empty()) {
        const std::string shown(i18n::tr(EMPTY[s.library.view.filter == catalog::query::Filter{} ? 0 : 1]));
        const Galley g = text(shown, 12.5f, false);
        const Rect at = Rect::from_center_size(area.center(), g.size());
        ui.painter().galley(at.min, g, c.text_faint);
        ctx.register_widget({kit::Id::of("film-empty"), kit::Role::Label, shown, std::nullopt, false, true, std::nullopt, at});
        // The stored scroll offset is left as it is, so the strip takes up its old place when
        // photos return, as far as the new content allows.
        scope.browse.film_laid_out = 0;
        return;
    }

    const Rect child{{band.min.x, band.min.y + FILTER_ROW}, {band.max.x, band.max.y - 4}};
    widgets::register_widget(ctx, "filmstrip", child);
    // Asked in each pass that has photos, even if the answer goes unused, because the call also
    // records the pass. After passes without photos the gap makes it answer true again.
    const bool follow = grid::follow_active(ctx, kit::Id::of("film-follow-active"), s.library.view.active, s.library.view.source);
    const double view = std::max(child.width(), 0.0f);
    const double content = static_cast<double>(visible.size()) * CELL_WIDTH;
    double offset = scope.browse.film_scroll.value_or(0);
    // Has to come before the swipe below: while a wheel owns the scrolling, wheel_step consumes
    // the scroll delta that goes with it. In the other order one turn of the wheel would move the
    // strip twice.
    const kit::Vec2 wheel = grid::wheel_step(ui, kit::Id::of("film-wheel"), child, true, child.width());
    offset -= wheel.x;
    // A trackpad's swipe of either axis moves the strip sideways by its points.
    if (const auto pointer = ctx.input().pointer(); pointer && child.contains(*pointer) && ui.layer_hovered()) {
        const kit::Vec2 d = ctx.input().consume_scroll();
        offset -= d.x + d.y;
    }
    // Comes after wheel and swipe, so following wins in the pass where the active photo changes.
    // If that photo isn't in the list, the offset stays.
    if (follow && s.library.view.active) {
        if (const auto at = std::find(visible.begin(), visible.end(), *s.library.view.active); at != visible.end())
            offset = follow_offset(offset, view, static_cast<std::size_t>(at - visible.begin()), visible.size());
    }
    offset = clamped_offset(offset, view, visible.size());
    std::size_t laid_out = 0;
    // Leaves room for the scroll bar. In a band 160 high, `area` is 136 and the cells get 120:
    // they run from 28 to 148, the bar from 150 to 156.
    const float height = area.height() - 16;
    if (child.height() > 0 && height > 0 && view > 0) {
        // cell() reads each photo's state from the cached set that this call refreshes; without it
        // the outlines would show an earlier selection.
        grid::sync_selection(strip);
        const auto stacks = grid::stack_index(strip, stamp);
        const float ppp = pixels_per_point();
        std::set<PhotoId> nearby;
        // The active photo counts as nearby even when scrolled out of sight, so the eviction below
        // is told to keep its thumbnail.
        if (s.library.view.active) nearby.insert(*s.library.view.active);
        ui.child_at(child, kit::Direction::LeftToRight, [&](kit::Ui& inner) {
            // The span includes cells in the margin beyond the viewport and cells cut by its edge,
            // which would otherwise paint outside the strip.
            inner.painter() = inner.painter().with_clip_rect(child);
            const CellSpan span = cells_near(offset, view, visible.size());
            for (std::size_t i = span.first; i < span.last; ++i) {
                // Content positions stay in f64; only the difference to the offset is narrowed.
                const double x0 = static_cast<double>(i) * CELL_WIDTH - offset;
                const Rect r{{child.min.x + static_cast<float>(x0), child.min.y},
                             {child.min.x + static_cast<float>(x0 + CELL_WIDTH), child.min.y + height}};
                cell(scope, inner, c, visible[i], {r, child.min.y, child.min.y + height}, ppp, *stacks);
                nearby.insert(visible[i]);
                ++laid_out;
            }
            // Comes after the cells, so the bar is painted over them.
            scroll_bar(inner, child, offset, content);
        });
        // Under the loupe the strip alone asks for thumbnails; the culling views keep their own.
        if (scope.state.view == state::ViewMode::Detail) scope.bridge.renderer().evict_thumbs(nearby, 600);
    }
    // Clamped once more because dragging the bar may have pushed the offset past either end.
    scope.browse.film_scroll = clamped_offset(offset, view, visible.size());
    scope.browse.film_laid_out = laid_out;
}

}  // namespace zorva::ui::panels::detail
