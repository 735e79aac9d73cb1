// The library sidebar's frame: the title strip, the list scrolled both ways (edge scrolling
// while something is dragged, rows asking to be shown, the content as wide as its widest row),
// the My Photos rows, the sections with their headers and bodies, the sticky header and the
// section drop; and the small operations the rows share.

#include "zorva/ui/panels/left/left.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/left/albums.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/local.h"
#include "zorva/ui/panels/left/missing_count.h"
#include "zorva/ui/panels/left/keyword_rows.h"
#include "zorva/ui/panels/left/level_rows.h"
#include "zorva/ui/panels/left/rows.h"
#include "zorva/ui/panels/left/sections.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels {

// Takes the caches, the task runner and the input time from the app, so the sidebar's functions
// need only the scope.
SidebarScope::SidebarScope(ZorvaApp& app)
    : SidebarScope(ViewScope(app), app.panel_state().caches, app.app_tasks(), app.input_time()) {}

}  // namespace zorva::ui::panels

namespace zorva::ui::panels::left {

namespace {

using kit::Rect;
using kit::Vec2;
using nlohmann::json;
using sidebar::SidebarSection;
using Kind = engine::view::LibrarySource::Kind;

constexpr float TITLE_HEIGHT = 44;
constexpr float EDGE = 36;          // the band at either end of the list that scrolls a drag
constexpr float EDGE_SPEED = 700;   // points per second at the edge itself

// The list's scroll offset and the size of last frame's content.
struct ListScroll {
    // A larger y means the list is scrolled further down. The content size is what the offset is
    // clamped against before this frame's rows are laid out.
    Vec2 offset, content;
};
// A request to bring a section's header to the top, and the frame it was made in.
struct ShowSection {
    SidebarSection section;
    std::uint64_t pass = 0;
};

kit::Id key(std::string_view name) { return kit::Id::of(name); }

// Copies the value out, so the result stays good when the stored one is replaced or removed later
// in the frame.
template <class T>
std::optional<T> read_temp(kit::Context& ctx, kit::Id id) {
    if (const T* v = ctx.get_temp<T>(id)) return *v;
    return std::nullopt;
}
template <class T>
std::optional<T> read_temp(kit::Context& ctx, std::string_view name) {
    return read_temp<T>(ctx, key(name));
}

// The keys every row reads, made once: rows out of view are many.
struct RowKeys {
    // These names must match the ones show and draw_list write under, since the id is made from
    // the text alone.
    kit::Id viewport = key("left-viewport"), scroll_to = key("left-scroll-to-row"),
            width_next = key("left-content-width-next");
};
const RowKeys& row_keys() {
    static const RowKeys keys;
    return keys;
}

// The id names the row's widget and is also sent as the kind to the library.source command, so it
// cannot be changed for display reasons.
struct SmartRow {
    std::string_view id, label;
    icons::Icon icon;
    Kind kind;
};
constexpr SmartRow ALL{"all", "All Photos", icons::Icon::Image, Kind::All};
constexpr SmartRow RECENT{"recentlyAdded", "Recently Added", icons::Icon::Clock, Kind::RecentlyAdded};
constexpr SmartRow PICKS{"picks", "Picks", icons::Icon::Flag, Kind::Picks};
constexpr SmartRow MISSING{"missing", "Missing Photos", icons::Icon::Folder, Kind::Missing};
constexpr SmartRow DELETED{"recentlyDeleted", "Recently Deleted", icons::Icon::Trash, Kind::RecentlyDeleted};

kit::Response smart_row(const SidebarScope& scope, kit::Ui& list, const SmartRow& row, std::optional<std::uint64_t> count) {
    const bool selected = scope.session.library.view.source.kind == row.kind;
    const kit::Response r =
        row_sensed(scope.state.show_counts, list, {.id = row.id, .icon = row.icon, .label = row.label, .count = count,
                                                 .selected = selected});
    if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("library.source", json{{"kind", row.id}});
    return r;
}

void title_strip(const SidebarScope& scope, kit::Ui& ui, Rect strip) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Response r = ui.interact(strip, key("sidebarTitle"), kit::Sense::click_only());
    widgets::register_widget(ctx, "sidebarTitle", strip);
    const std::string title(i18n::tr("My Photos"));
    ctx.register_widget({r.id, kit::Role::Label, title, std::nullopt, false, true, std::nullopt, strip});
    ui.context_menu(r, [&](kit::Ui& menu) { sections_menu(scope, menu, std::nullopt); });
    const auto& storage = scope.session.library.storage;
    std::optional<std::string> name;
    // Only a persistent library has its name shown; otherwise the title stands alone in the middle
    // of the strip.
    if (storage && storage->persistent) name = settings::library_name(storage->folder.string());
    const float cy = strip.center().y;
    const kit::Galley g = kit::Galley::layout(title, {.size = 15, .family = theme::SEMIBOLD_FAMILY});
    // In a strip from 0 to 44 the centre is 22: the title is centred at 15 and the name at 32.
    // Without a name the title is centred at 22.
    ui.painter().galley({strip.min.x + 18, (name ? cy - 7 : cy) - g.size().y / 2}, g, t.text);
    if (!name) return;
    const kit::Galley n = kit::Galley::layout(*name, {.size = 11, .family = kit::PROPORTIONAL_FAMILY});
    const kit::Pos2 at{strip.min.x + 18, cy + 10 - n.size().y / 2};
    // Cuts a long name off 18 points before the strip's right edge. The max keeps the clip from
    // turning inside out in a strip narrower than 36.
    ui.painter().with_clip_rect(Rect{strip.min, {std::max(strip.max.x - 18, strip.min.x + 18), strip.max.y}})
        .galley(at, n, t.text_weak);
    widgets::register_widget(ctx, "label:libraryName", Rect::from_min_size(at, n.size()));
    ui.on_hover_text(r, storage->folder.string());
}

void recently_deleted_menu(const SidebarScope& scope, kit::Ui& menu, std::uint64_t deleted) {
    menu.scope([&](kit::Ui& s) {
        s.set_enabled(deleted > 0);
        const kit::Response r = s.selectable(false, i18n::tr("Empty Recently Deleted…"));
        widgets::register_widget(s.ctx(), "sidebarMenu:emptyRecentlyDeleted", r.rect);
        if (!r.clicked() || deleted == 0) return;
        // The count behind the menu comes from the cached counts, so the photos and bytes are
        // summed up again at the click, and the dialog opens only if there is still something to
        // delete.
        if (const auto trash = engine::cmd::trash::summary(scope.session); trash.photos > 0)
            scope.state.dialog = state::Dialog(state::dialogs::EmptyTrash{trash.photos, trash.bytes, false});
        kit::close_current_menu();
    });
}

// Scrolling while photos or a section are dragged and the pointer is near an end of the list.
void edge_scroll(const SidebarScope& scope, kit::Context& ctx, Rect clip, ListScroll& scroll) {
    const bool section_drag = scope.state.runtime.dragged_section.has_value();
    const auto& library = scope.state.runtime.library;
    if (!section_drag && library.dragged.empty() && !library.dragged_album) return;
    const auto pointer = ctx.input().pointer();
    if (!pointer || pointer->x < clip.min.x || pointer->x >= clip.max.x) return;
    if (section_drag) {
        bool& from_pinned = ctx.get_temp_mut_or<bool>(key("left-section-drag-from-pinned"), false);
        if (from_pinned) {
            // Flattens two layers of optional: nothing stored at all, and an empty value stored
            // because no header is pinned.
            const auto pinned = read_temp<std::optional<Rect>>(ctx, "left-pinned-rect").value_or(std::nullopt);
            // The pinned header lies inside the upper band, so a drag begun on it would scroll at
            // once. Scrolling waits until the pointer has left the header; the flag is then
            // cleared, and coming back does scroll.
            if (pinned && pinned->contains(*pointer)) return;
            from_pinned = false;
        }
    }
    // The speed grows evenly towards the edge: 9 points below the top gives (36 - 9) / 36 = 0.75,
    // or 525 points per second. Beyond the edge it stays at the full 700.
    const float top = std::clamp((clip.min.y + EDGE - pointer->y) / EDGE, 0.0f, 1.0f);
    const float bottom = std::clamp((pointer->y - (clip.max.y - EDGE)) / EDGE, 0.0f, 1.0f);
    const float speed = EDGE_SPEED * (top - bottom);
    if (speed == 0) return;
    // The frame time is capped at a tenth of a second, so a slow frame moves the list by at most
    // 70 points. The offset may leave its range here; show clamps it right after.
    scroll.offset.y -= speed * static_cast<float>(std::min(ctx.input().delta_time(), 0.1));
    // A pointer held still brings no new input, so the scrolling has to ask for its own next
    // frame.
    ctx.request_repaint();
}

std::uint64_t section_count(const SidebarScope& scope, SidebarSection section, const LocalPlaces& places) {
    const auto& catalog = scope.session.library.catalog;
    switch (section) {
        case SidebarSection::Albums: {
            // Albums are grouped by parent, and those without one sit under the empty key. The
            // header therefore counts top-level albums, not nested ones.
            const auto children = scope.caches.album_children(catalog);
            const auto top = children->find(std::nullopt);
            return top == children->end() ? 0 : top->second.size();
        }
        case SidebarSection::Local: return places.places.size();
        case SidebarSection::ByDate: return scope.caches.date_groups(catalog)->size();
        case SidebarSection::Folders: return scope.caches.folder_tree(catalog)->size();
        case SidebarSection::Keywords: return scope.caches.keyword_tree(catalog)->size();
    }
    return 0;
}

// Clears both flags, as a revealed row in a hidden or folded section would still not be drawn.
void show_section(const SidebarScope& scope, SidebarSection section) {
    for (auto& e : scope.state.sidebar.entries)
        if (e.section == section) e.hidden = e.collapsed = false;
}

// One-shot reveals asked for by other parts of the program.
void take_reveals(const SidebarScope& scope, kit::Context& ctx) {
    auto& runtime = scope.state.runtime.library;
    // The exchange empties the request as it is read, so the user can fold the section again on
    // the next frame.
    if (const auto album = std::exchange(runtime.reveal_album, std::nullopt)) {
        show_section(scope, SidebarSection::Albums);
        std::vector<catalog::model::AlbumId> open;
        const auto& albums = scope.session.library.catalog.albums();
        // Climbs from the album through its parents and collects all of them as open. The repeat
        // check ends a chain of parents that loops back, and 64 levels is the limit in any case.
        for (std::optional<catalog::model::AlbumId> at = *album; at && open.size() < 64;) {
            if (std::find(open.begin(), open.end(), *at) != open.end()) break;
            open.push_back(*at);
            const auto it = albums.find(*at);
            at = it == albums.end() ? std::nullopt : it->second.parent;
        }
        ctx.insert_temp(key("left-open-albums"), std::move(open));
        ctx.insert_temp<std::uint64_t>(key("left-open-albums-pass"), ctx.pass());
    }
    if (const auto path = std::exchange(runtime.reveal_keyword, std::nullopt)) {
        show_section(scope, SidebarSection::Keywords);
        std::string lower;
        // Opens each level by its whole path so far: "Places|Rome" opens "places" and then
        // "places|rome". After the loop lower holds the full path, which names the row to scroll
        // to.
        for (std::size_t start = 0;;) {
            const std::size_t bar = path->find('|', start);
            lower = base::to_lower(path->substr(0, bar));
            ctx.insert_temp<bool>(key("kw-open").with(lower), true);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // Stored in lower case because scroll_asked lower-cases the row's id before it compares.
        ctx.insert_temp(key("left-scroll-to-row"), "keyword:" + lower);
    }
}

// The header of the first unfolded section that runs under the list's top edge, pinned there.
void pinned_header(const SidebarScope& scope, kit::Ui& list, Rect clip, float view_top, std::span<const SectionRecord> records) {
    // Runs after all sections are drawn: it needs their bottoms, known only then, and has to paint
    // over the rows.
    kit::Context& ctx = list.ctx();
    const auto it = std::find_if(records.begin(), records.end(), [&](const SectionRecord& r) {
        return r.expanded && r.header_top < view_top && r.bottom > view_top;
    });
    if (it == records.end()) {
        // Stores an empty value so that last frame's rectangle does not linger for pinned_rect and
        // edge_scroll.
        ctx.insert_temp(key("left-pinned-rect"), std::optional<Rect>());
        return;
    }
    // Near the section's end the header is pushed up by it: with the bottom 10 points below the
    // view's top, only the last 10 points of the header still show.
    const float top = std::min(view_top, it->bottom - HEADER_HEIGHT);
    const Rect rect{{clip.min.x, top}, {clip.max.x, top + HEADER_HEIGHT}};
    ctx.insert_temp(key("left-pinned-rect"), std::optional<Rect>(rect));
    const theme::Tokens t = theme::tokens(ctx);
    list.painter().rect_filled(rect, 0, t.panel);
    list.painter().line_segment({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, {1, t.divider});
    if (section_header(scope, list, it->section, rect, it->count, true).toggled) {
        // The real header is above the view, and folding removes the rows below it. The request
        // has the next frame scroll to that header, so the user keeps sight of the section just
        // folded.
        ctx.insert_temp(key("left-show-section"), ShowSection{it->section, ctx.pass()});
        ctx.request_repaint();
    }
}

// The library folder tree, the current library folder's parents opened once each time it
// becomes the source.
void folders_body(const SidebarScope& scope, kit::Ui& list) {
    kit::Context& ctx = list.ctx();
    const auto tree = scope.caches.folder_tree(scope.session.library.catalog);
    const auto& view = scope.session.library.view;
    std::optional<std::string> candidate;
    // The candidate is set only while a library folder is the source, and an empty key counts as
    // none.
    if (view.source.kind == Kind::LibraryFolder && view.library_folder)
        if (std::string k = catalog::query::folder_key(*view.library_folder); !k.empty()) candidate = std::move(k);
    auto& revealed = ctx.get_temp_mut_or<std::optional<std::string>>(key("libfolder-revealed"), std::nullopt);
    // Leaving the folder resets the remembered key, so coming back opens the parents again, while
    // folding them by hand during the stay is respected.
    if (candidate != revealed) {
        revealed = candidate;
        if (candidate) reveal_chosen::open_above(ctx, *tree, *view.library_folder);
    }
    // Must come before the rows in the same frame, since remembered widths are used only when the
    // pass matches. Handing over the tree keeps it alive: widths are keyed by row addresses, which
    // a freed tree could pass on to other rows.
    remember_widths(ctx, library_widths_id(), scope.state.show_counts, tree);
    folder_rows(scope, list, *tree, 0);
}

void body(const SidebarScope& scope, kit::Ui& list, SidebarSection section, const LocalPlaces& places) {
    const auto& catalog = scope.session.library.catalog;
    switch (section) {
        case SidebarSection::Albums: albums_rows(scope, list); break;
        case SidebarSection::ByDate: date_rows(scope, list, *scope.caches.date_groups(catalog)); break;
        case SidebarSection::Keywords: {
            const auto tree = scope.caches.keyword_tree(catalog);
            remember_widths(list.ctx(), keyword_widths_id(), scope.state.show_counts, tree);
            keyword_rows(scope, list, *tree, 0);
            break;
        }
        case SidebarSection::Local: local_rows(scope, list, places); break;
        case SidebarSection::Folders: folders_body(scope, list); break;
    }
}

// Draws the fixed rows, then each section's header and body from top to bottom, and records where
// each section lies. Changes made to the scroll offset in here show on the next frame, because the
// list's origin is already set.
void draw_list(const SidebarScope& scope, kit::Ui& list, Rect clip, ListScroll& scroll) {
    kit::Context& ctx = list.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto counts = scope.caches.counts(scope.session.library.catalog);
    const float view_top = clip.min.y;
    ctx.insert_temp<float>(key("left-view-top"), view_top);

    smart_row(scope, list, ALL, counts.all);
    smart_row(scope, list, RECENT, std::nullopt);
    smart_row(scope, list, PICKS, counts.picks);
    const std::uint64_t missing = missing_count(scope, ctx);
    // The row stays while it is the current source even at a count of zero, so the selection does
    // not vanish from under the user.
    if (missing > 0 || scope.session.library.view.source.kind == Kind::Missing) smart_row(scope, list, MISSING, missing);
    const kit::Response deleted = smart_row(scope, list, DELETED, counts.deleted);
    list.context_menu(deleted, [&](kit::Ui& menu) { recently_deleted_menu(scope, menu, counts.deleted); });
    // Has to run before the sections are listed, as it may unhide one, and before their rows,
    // which look for the scroll request.
    take_reveals(scope, ctx);
    // Worked out once, so the section's count and its rows agree within the frame.
    const LocalPlaces places = local_places(scope, ctx);

    std::vector<SectionRecord> records;
    for (const SidebarSection section : scope.state.sidebar.shown()) {
        list.add_space(10);
        const Rect header = list.allocate_space({list.available_width(), HEADER_HEIGHT});
        // The list can be wider than the view, so the divider ends at the visible edge. The outer
        // max keeps it from running backwards in a very narrow panel.
        const float right = std::max(std::min(visible_right(list).value_or(header.max.x), header.max.x) - 18,
                                     header.min.x + 18);
        list.painter().line_segment({header.min.x + 18, header.min.y - 5}, {right, header.min.y - 5}, {1, t.divider});
        if (const auto asked = read_temp<ShowSection>(ctx, "left-show-section"); asked && asked->section == section) {
            ctx.remove_temp(key("left-show-section"));
            // With the header at 340 and the view's top at 100, the offset grows by 240, which
            // puts the header at the top next frame. A request three or more frames old is dropped
            // unused.
            if (ctx.pass() - asked->pass < 3) scroll.offset.y += header.min.y - view_top;
        }
        const std::uint64_t count = section_count(scope, section, places);
        const HeaderOutcome head = section_header(scope, list, section, header, count, false);
        if (head.expanded) {
            const float before = list.cursor().y;
            body(scope, list, section, places);
            // A cursor that has not moved means the body drew no row, so the hint takes its place.
            if (list.cursor().y == before) empty_hint(list, section);
        }
        records.push_back({count, header.min.y, list.cursor().y, section, head.expanded});
    }
    // A scroll request lives for one pass over the rows, whether or not a row answered it. Left in
    // place, it would pull the list back on every frame.
    ctx.remove_temp(key("left-scroll-to-row"));
    list.add_space(20);
    pinned_header(scope, list, clip, view_top, records);
    section_drop(scope, list, clip, records);
}

}  // namespace

// Lays out one frame: input moves the offset, the offset is clamped, the shared values rows read
// are stored, the list is drawn, and its measured size is kept for the next frame.
void show(const SidebarScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const Rect area = ui.max_rect();
    ui.painter().rect_filled(area, 0, t.panel);
    ui.painter().rect_stroke(area, 0, {1, t.divider});
    const Rect strip{area.min, {area.max.x, std::min(area.min.y + TITLE_HEIGHT, area.max.y)}};
    title_strip(scope, ui, strip);
    const Rect view{{area.min.x, strip.max.y}, area.max};
    if (!view.is_positive()) return;

    // Held by reference through the whole frame; scroll_into_view changes the same stored value
    // through the context while rows are drawn.
    ListScroll& scroll = ctx.get_temp_mut_or<ListScroll>(key("left-scroll"), {});
    // Not under a window above it (a dialog), which takes the wheel itself.
    if (const auto pointer = ctx.input().pointer(); pointer && view.contains(*pointer) && ui.layer_hovered()) {
        const Vec2 wheel = ctx.input().scroll_delta();
        if (wheel.x != 0 || wheel.y != 0) {
            (void)ctx.input().consume_scroll();
            scroll.offset = {scroll.offset.x - wheel.x, scroll.offset.y - wheel.y};
        }
    }
    edge_scroll(scope, ctx, view, scroll);
    // Rows are laid out before their widths are known, so the list takes the width found last
    // frame and is never narrower than the view.
    const float width = std::max(view.width(), read_temp<float>(ctx, "left-content-width").value_or(0));
    // With 1000 points of content in a view 300 high, the offset runs from 0 to 700; content that
    // fits allows only 0. It is called once with last frame's size and again with the new one.
    const auto clamp_offset = [&] {
        scroll.offset.x = std::clamp(scroll.offset.x, 0.0f, std::max(scroll.content.x - view.width(), 0.0f));
        scroll.offset.y = std::clamp(scroll.offset.y, 0.0f, std::max(scroll.content.y - view.height(), 0.0f));
    };
    clamp_offset();
    // These three values must be stored before the list is drawn, as rows use them to tell whether
    // they are in view and how wide the list must be.
    ctx.insert_temp(key("left-viewport"), view);
    // Starts from zero each frame so the list can shrink again once its widest row is gone.
    ctx.insert_temp<float>(key("left-content-width-next"), 0);
    ctx.insert_temp<float>(key("left-visible-right"), view.max.x);

    // Scrolling is done by moving the origin up and left, with the clip hiding the rest. The
    // height of a million is only room to lay out in; the real one is read from the cursor
    // afterwards.
    const kit::Pos2 origin{view.min.x - scroll.offset.x, view.min.y - scroll.offset.y};
    kit::Ui list(ctx, ui.painter().with_clip_rect(view), Rect{origin, {origin.x + width, origin.y + 1'000'000}},
                 ui.id().with("left-list"));
    list.set_spacing({list.spacing().x, 0});
    draw_list(scope, list, view, scroll);
    scroll.content = {width, list.cursor().y - origin.y};
    clamp_offset();

    const float next = read_temp<float>(ctx, "left-content-width-next").value_or(0);
    // A row of 310 in a view of 260 makes the next frame's list 310 wide, with 50 points to scroll
    // sideways. Differences up to half a point are ignored, so rounding cannot cause endless
    // repaints.
    if (std::abs(next - read_temp<float>(ctx, "left-content-width").value_or(0)) > 0.5f) {
        ctx.insert_temp<float>(key("left-content-width"), next);
        ctx.request_repaint();
    }
}

bool scroll_asked(kit::Ui& ui, std::string_view row_id) {
    const std::string* asked = ui.ctx().get_temp<std::string>(row_keys().scroll_to);
    return asked && *asked == base::to_lower(row_id);
}

// The prefix is compared as given, so callers must pass it in lower case, unlike the row id in
// scroll_asked.
bool scroll_asked_within(kit::Ui& ui, std::string_view prefix) {
    const std::string* asked = ui.ctx().get_temp<std::string>(row_keys().scroll_to);
    return asked && asked->starts_with(prefix);
}

void scroll_into_view(kit::Ui& ui, Rect rect) {
    kit::Context& ctx = ui.ctx();
    const auto view = read_temp<Rect>(ctx, "left-viewport");
    ListScroll* scroll = ctx.get_temp<ListScroll>(key("left-scroll"));
    if (!view || !scroll) return;
    if (rect.min.y < view->min.y) scroll->offset.y -= view->min.y - rect.min.y;
    else if (rect.max.y > view->max.y) scroll->offset.y += std::min(rect.max.y - view->max.y, rect.min.y - view->min.y);
    ctx.request_repaint();
}

// On true the row has already taken its height, registered its widget and noted its width, so the
// caller must not draw it. On false nothing has been done and the caller draws it in full.
bool out_of_sight(const SidebarScope& scope, kit::Ui& ui, std::string_view row_id, std::string_view label,
                  std::optional<std::uint64_t> count, bool marked, float indent) {
    const kit::Pos2 at = ui.cursor();
    const Rect rect{at, {at.x + ui.available_width(), at.y + ROW_HEIGHT}};
    const auto view = read_temp<Rect>(ui.ctx(), row_keys().viewport);
    const bool visible = !view || (rect.max.y > view->min.y && rect.min.y < view->max.y);
    // A row asked to be shown is drawn even out of view, since it has to be there to scroll itself
    // into sight.
    if (visible || scroll_asked(ui, row_id)) return false;
    const Rect kept = ui.allocate_space(rect.size());
    widgets::register_widget(ui.ctx(), "source:", row_id, kept);
    // The cheap estimate comes first, so text is measured only for rows that might set a new
    // width.
    if (may_widen(scope, ui, count, marked, indent)) note_width(ui, row_width(scope.state.show_counts, label, count, marked, indent));
    return true;
}

bool may_widen(const SidebarScope& scope, kit::Ui& ui, std::optional<std::uint64_t> count, bool marked, float indent) {
    // Adds up fixed widths and never looks at the label. At indent 16 an unmarked row gives 216,
    // and a shown count of 1234 adds 9 * 4 + 16 = 52, making 268: worth measuring in a view of
    // 260, not in one of 300.
    const float widest = indent + 42 + 140 + 18 + (marked ? 12.0f : 0.0f) +
                         (count && scope.state.show_counts ? 9.0f * static_cast<float>(fmt::formatted_size("{}", *count)) + 16 : 0.0f);
    const auto view = read_temp<Rect>(ui.ctx(), row_keys().viewport);
    // Also takes in the widest row noted so far this frame, so after one wide row the narrower
    // ones skip the measuring.
    const float known = std::max(view ? view->width() : 0.0f, read_temp<float>(ui.ctx(), row_keys().width_next).value_or(0));
    return widest > known;
}

void empty_hint(kit::Ui& ui, SidebarSection section) {
    const Rect row = ui.allocate_space({ui.available_width(), ROW_HEIGHT});
    widgets::register_widget(ui.ctx(), "sidebarEmpty:", sidebar::id_of(section), row);
    const std::string_view hint = i18n::tr(sidebar::empty_hint_of(section));
    const kit::Galley g = kit::Galley::layout(hint, {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY});
    // Counts the left inset of 42 used for drawing and 18 on the right, so a long hint widens the
    // list as a row would.
    note_width(ui, g.size().x + 42 + 18);
    if (!hint.empty()) ui.painter().galley({row.min.x + 42, row.center().y - g.size().y / 2}, g, theme::tokens(ui.ctx()).text_weak);
}

std::optional<Rect> pinned_rect(kit::Ui& ui) {
    return read_temp<std::optional<Rect>>(ui.ctx(), "left-pinned-rect").value_or(std::nullopt);
}

// Only ever raises the value; show sets it back to zero before each frame's rows.
void note_width(kit::Ui& ui, float width) {
    float& next = ui.ctx().get_temp_mut_or<float>(row_keys().width_next, 0);
    next = std::max(next, width);
}

// Lies left of the list's own right edge when the content is wider than the view. Empty until show
// has run once.
std::optional<float> visible_right(kit::Ui& ui) { return read_temp<float>(ui.ctx(), "left-visible-right"); }

std::optional<Rect> viewport(kit::Ui& ui) { return read_temp<Rect>(ui.ctx(), row_keys().viewport); }

// Sends no command when all photos are already the source, so callers may pass their condition
// without checking that themselves.
void browse_all_photos(const ViewScope& scope, bool when) {
    if (when && scope.session.library.view.source.kind != Kind::All)
        (void)scope.commands.run_for_user("library.source", json{{"kind", "all"}});
}

}  // namespace zorva::ui::panels::left
