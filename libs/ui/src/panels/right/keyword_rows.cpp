// The Keyword List section: its header, the filter row with the create and delete buttons,
// and one row per visible keyword with its chevron, tick box, count, show button and name.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/right/tools_scope.h"
#include "panels/right/keyword_drag.h"

namespace zorva::ui::panels::keyword_list {
namespace {

namespace kw = catalog::keywords;
using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using nlohmann::json;

// Both names are keys into the context's temporary store, which carries the filter text and the
// flattened rows from one frame to the next.
constexpr std::string_view FILTER_MEMO = "keyword-list-filter";
constexpr std::string_view ROWS_MEMO = "keyword-list-rows";
// The default parent as `show` found it this pass, so rows need not search the list each.
constexpr std::string_view DEFAULT_MEMO = "keyword-list-default-parent";

// The pass number tells whether the answer is still good. An absent default parent is an answer as
// well, so it is remembered like a found one.
struct DefaultParent {
    std::uint64_t pass = 0;
    std::optional<std::string> path;
};

// The first row drawn in a pass does the search and stores the result; later rows of that pass
// read it back. In the next pass the number differs and the search is done again, so a changed
// default shows up then.
std::optional<std::string> default_parent(const ViewScope& scope, kit::Context& ctx) {
    const kit::Id memo = kit::Id::of(DEFAULT_MEMO);
    if (const auto* known = ctx.get_temp<DefaultParent>(memo); known && known->pass == ctx.pass()) return known->path;
    DefaultParent found{ctx.pass(), kw::default_keyword_parent(scope.session.library.catalog)};
    ctx.insert_temp(memo, found);
    return found.path;
}
constexpr float ROW = 24;
// Colours: the strong text is the theme's `text`, plain text its `text_dim`, the selected
// row `panel_dark` and the hovered row `control_hover` faded.

Color32 scaled(Color32 c, float by) {
    // Rounded and capped at 255: 200 by 0.6 gives 120, and 200 by 2 stops at 255. All four
    // channels are scaled together, as premultiplied colours need when they are faded. The factor
    // must not be negative.
    const auto ch = [by](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, std::round(v * by))); };
    return Color32::from_rgba_premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

kit::Galley text_of(std::string_view text, float size) {
    return kit::Galley::layout(text, {.size = size, .family = kit::PROPORTIONAL_FAMILY});
}

// How many of the selected photos carry a row's keyword; it chooses both the mark in the box and
// what a click on it does.
enum class Tick { None, Some, All };

// `key` is the row's lower-cased path: tree paths are clean already.
Tick tick_of(const keywording::Ticks& ticks, const std::string& key) {
    // A keyword missing from the counts is treated like one with a count of zero. With 5 photos
    // selected, a count of 3 gives Some and a count of 5 gives All.
    const auto it = ticks.counts.find(key);
    if (it == ticks.counts.end() || it->second == 0) return Tick::None;
    return it->second >= ticks.photos ? Tick::All : Tick::Some;
}

// Whether the pointer is over the box, which then holds the row's own hover text back.
bool tick_box(const ViewScope& scope, kit::Ui& ui, const Row& r, Rect square, bool any, Tick state) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // With no photo selected the box still senses the pointer, so that its hover is reported to
    // the row, but it takes no clicks.
    const kit::Sense sense = any ? kit::Sense::click_only().above() : kit::Sense::hover().above();
    // The area that reacts is 3 wider on each side than the drawn box: a box of 13 answers over
    // 19. The registered widget keeps the drawn size.
    const kit::Response box = ui.interact(square.expand(3), kit::Id::of("keyword-list-tick").with(kw::key_of(r.path)), sense);
    widgets::announce(ctx, box, fmt::format("{} {}", tr("Keyword"), r.path));
    widgets::register_widget(ctx, "keywordCheck:", r.path, square);
    const Color32 border = any ? t.text_dim : scaled(t.text_weak, 0.5f);
    kit::Painter& p = ui.painter();
    const float cy = square.center().y;
    if (state == Tick::All) {
        p.rect_filled(square, 2, t.accent);
        const Pos2 mark[] = {{square.min.x + 2.5f, cy}, {square.center().x - 1, square.max.y - 3},
                             {square.max.x - 2.5f, square.min.y + 3}};
        p.line(mark, {1.6f, Color32{255, 255, 255, 255}});
    } else {
        p.rect_stroke(square, 2, {1, border});
        if (state == Tick::Some) p.line_segment({square.min.x + 3, cy}, {square.max.x - 3, cy}, {1.6f, t.text});
    }
    // Without a selection there is nothing to add to or remove from, so neither a hover text nor a
    // command follows.
    if (!any) return box.hovered();
    // A partly ticked box counts as not ticked: the first click gives the keyword to the rest of
    // the selection, and a click once all have it takes it away.
    ui.on_hover_text(box, tr(state == Tick::All ? "Remove from Selected Photos" : "Add to Selected Photos"));
    if (box.clicked() || box.activated())
        (void)scope.commands.run_for_user("photo.setMeta", json{{state == Tick::All ? "removeKeywords" : "addKeywords", {r.path}}});
    return box.hovered();
}

// The rows of the tree for the filter and the open list, flattened again only when one of
// them changed: comparing paths folds their texts, too slow for thousands of rows a frame.
struct RowsMemo {
    // Trees are compared by pointer, not by content. Holding the shared pointer keeps the old tree
    // alive, so a new tree cannot turn up at the same address and pass for the old one.
    std::shared_ptr<const std::vector<kw::KeywordNode>> tree;
    std::string filter;
    std::vector<std::string> open;
    std::vector<Row> rows;
};

// Returns a reference into the context's store, so the rows stay as they are for the drawing loop
// and must not be kept past the next call. The tree must not be null, because it is dereferenced
// on a rebuild.
const std::vector<Row>& visible_rows(kit::Context& ctx, const std::shared_ptr<const std::vector<kw::KeywordNode>>& tree,
                                     const std::string& filter, const std::vector<std::string>& open) {
    RowsMemo& memo = ctx.get_temp_mut_or<RowsMemo>(kit::Id::of(ROWS_MEMO), {});
    // The pointer is compared first, as the cheapest test; the filter and the open list are
    // compared by value.
    if (memo.tree != tree || memo.filter != filter || memo.open != open || !memo.tree) {
        // A copy of the open list: a chevron clicked while drawing shows from the next frame.
        memo = {tree, filter, open, {}};
        add_rows(*tree, 0, filter, memo.open, memo.rows);
    }
    return memo.rows;
}

}  // namespace

// Turns the stored form "A|B" into "A › B" for the user. Going byte by byte is fine for UTF-8,
// where the byte of '|' does not occur inside a longer character.
std::string shown_path(std::string_view path) {
    std::string out;
    for (const char c : path) out += c == '|' ? std::string(" \u203A ") : std::string(1, c);
    return out;
}

// Draws one row and handles its input. The ids are the selected photos, which enable the tick box
// and two of the menu's entries; can_toggle is false while a filter decides which branches are
// open.
void row(const ViewScope& scope, kit::Ui& ui, const Row& r, std::span<const catalog::model::PhotoId> ids,
         const keywording::Ticks& ticks, bool can_toggle) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // The folded path serves as widget id, as key into the tick counts and as the entry in the
    // open list, so these agree whatever the letter case of the path.
    const std::string key = kw::key_of(r.path);
    // An id of its own: rows out of sight are skipped, so counted ids would shift on a scroll.
    const Rect rect = ui.allocate_space({ui.available_width(), ROW});
    const kit::Response response = ui.interact(rect, kit::Id::of("keyword-list-row").with(key), kit::Sense::click_and_drag());
    widgets::announce(ctx, response, r.path);
    widgets::register_widget(ctx, "keywordRow:", r.path, rect);
    // A drop handled here may change the selected keyword through follow, so the selection is read
    // after it. The rows themselves stay as they were until the next frame.
    row_drag(scope, ui, response, r);
    auto& selected = scope.state.runtime.keyword_list_selected;
    const bool is_selected = selected && kw::same(*selected, r.path);
    const Rect back{{rect.min.x + 16, rect.min.y}, {rect.max.x - 16, rect.max.y}};
    kit::Painter& p = ui.painter();
    if (is_selected)
        p.rect_filled(back, 4, t.panel_dark);
    else if (response.hovered())
        p.rect_filled(back, 4, scaled(t.control_hover, 0.6f));
    // Each level moves the row's parts 14 to the right: at depth 2 they start 48 from the row's
    // edge. The chevron, the tick box and the name are placed from this point, at 6, 22 and 34.
    const float x0 = rect.min.x + 20 + 14 * static_cast<float>(r.depth);
    const float cy = rect.center().y;

    bool over_part = false;  // a part above the row is hovered: the row's hover text waits
    if (r.has_children) {
        const Rect chevron = Rect::from_center_size({x0 + 6, cy}, {16, 16});
        const kit::Response c = ui.interact(chevron, kit::Id::of("keyword-list-tri").with(key), kit::Sense::click_only().above());
        widgets::announce(ctx, c, tr(r.open ? "Collapse" : "Expand"));
        widgets::register_widget(ctx, "keywordRowToggle:", r.path, chevron);
        over_part = c.hovered();
        icons::paint_with(p, chevron, r.open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight,
                          c.hovered() && can_toggle ? t.text : t.text_weak);
        // While a filter is set, the open flags come from its matches, so a click would alter the
        // stored list without any visible effect. It is ignored then, and the chevron does not
        // light up either.
        if ((c.clicked() || c.activated()) && can_toggle) {
            auto& open = scope.state.keyword_list_open;
            if (r.open)
                std::erase_if(open, [&](const std::string& e) { return kw::same(e, key); });
            else
                open.push_back(key);
        }
    }
    // The tick box must stay on the left of the "or": it is drawn by this call, and with over_part
    // first it would be skipped whenever the chevron is hovered.
    over_part = tick_box(scope, ui, r, Rect::from_center_size({x0 + 22, cy}, {13, 13}), !ids.empty(), tick_of(ticks, key)) ||
                over_part;

    const kit::Galley count = text_of(fmt::format("{}", r.count), 12);
    // The right side is laid out from the edge inwards, since the count's width varies. For a
    // count 14 wide it starts 36 from the edge, the show button covers 56 to 40, and the name has
    // to end 60 from the edge.
    const Pos2 count_at{rect.max.x - 22 - count.size().x, cy - count.size().y / 2};
    p.galley(count_at, count, t.text_weak);
    widgets::register_widget(ctx, "keywordCount:", r.path, Rect::from_min_size(count_at, count.size()));

    const Rect show = Rect::from_center_size({count_at.x - 12, cy}, {16, 16});
    const kit::Response s = ui.interact(show, kit::Id::of("keyword-list-show").with(key), kit::Sense::click_only().above());
    widgets::announce(ctx, s, tr("Show photos"));
    widgets::register_widget(ctx, "keywordShow:", r.path, show);
    // The arrow is painted just while the row or the button is hovered, but the button is sensed
    // and registered on every drawn row.
    if (response.hovered() || s.hovered())
        icons::paint_with(p, show, icons::Icon::ChevronRight, s.hovered() ? t.text : t.text_weak);
    ui.on_hover_text(s, tr("Show Photos with Keyword"));
    over_part = over_part || s.hovered();
    if (s.clicked() || s.activated()) {
        left::browse_all_photos(scope, true);
        (void)scope.commands.run_for_user("library.filter", json{{"keyword", r.path}});
    }

    const float name_x = x0 + 34;
    // Deep levels in a narrow panel could leave less than nothing for the name, hence the floor of
    // zero.
    const float room = std::max(0.0f, (show.min.x - 4) - name_x);
    const kit::Galley full = text_of(r.name, 13);
    // The shortening measures its candidates with the same size 13 the name is drawn in; another
    // size would make the cut text too long or too short for the room.
    const kit::Galley name =
        full.size().x > room
            ? text_of(widgets::elide_head(r.name, [](std::string_view text) { return text_of(text, 13).size().x; }, room), 13)
            : full;
    p.galley({name_x, cy - name.size().y / 2}, name, is_selected ? t.text : t.text_dim);
    if (const auto parent = default_parent(scope, ctx); parent && kw::same(*parent, r.path)) {
        const Pos2 dot{name_x + name.size().x + 7, cy};
        p.circle_filled(dot, 3, t.accent);
        widgets::register_widget(ctx, "keywordDefault:", r.path, Rect::from_center_size(dot, {6, 6}));
    }
    // The row's full path is held back while the pointer is on the chevron, the tick box or the
    // show button, so that two hover texts do not compete.
    if (!over_part) ui.on_hover_text(response, shown_path(r.path));
    if (response.clicked() || response.activated()) selected = r.path;
    if (response.double_clicked()) scope.state.dialog = state::Dialog(edit_dialog(scope, r.path));
    ui.context_menu(response, [&](kit::Ui& items) { menu(scope, items, r.path, ids); });
}

// Draws the whole section for one frame: the header, the filter line, then the rows that are in
// view. The filter text is edited before the rows are built, so typing takes effect in the same
// frame.
void show(const panels::ToolsScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    widgets::divider(ui);
    const auto [header, header_response] = ui.allocate_at_least_width(46, kit::Sense::click_only());
    widgets::register_widget(ctx, "keywordList:topLevel", header);
    // Translated here, so that the key is listed; the title's own lookup then keeps it.
    const std::string_view title =
        scope.state.runtime.dragged_keyword ? tr("Drop here for the top level") : tr("Keyword List");
    const bool open = right::fold_title(scope, ui, "keywordList", header_response, header, title);
    // Handled before the fold is tested, so a keyword can be dropped on the header to reach the
    // top level even when the list is folded.
    header_drop(scope, ui, header);
    if (!open) return;

    const auto tree = scope.caches.keyword_tree(scope.session.library.catalog);
    const kit::Id memo = kit::Id::of(FILTER_MEMO);
    // The field edits this copy, which goes back into the store after the line has been drawn;
    // without that step the typed text would be lost at the end of the frame.
    std::string filter = ctx.get_temp_mut_or<std::string>(memo, std::string());
    ui.horizontal([&](kit::Ui& line) {
        line.add_space(24);
        text_field::TextField field{.key = "field:keywordFilter", .text = &filter};
        field.hint(tr("Filter Keywords"));
        field.desired_width = line.available_width() - 82;
        field.show(line);
        const kit::Response create = line.button("+");
        widgets::register_widget(ctx, "keywordList:create", create.rect);
        line.on_hover_text(create, tr("Create Keyword Tag"));
        if (create.clicked() || create.activated()) scope.state.dialog = state::Dialog(create_dialog(scope));
        const auto& selected = scope.state.runtime.keyword_list_selected;
        // The selected path can outlast its keyword, for instance after a delete or a purge. It is
        // therefore looked up in the tree, and the button is enabled only while the keyword is
        // still there.
        const bool can_delete = selected && std::ranges::any_of(*tree, [&](const kw::KeywordNode& n) { return in_tree(n, *selected); });
        kit::Response remove;
        line.scope([&](kit::Ui& s) {
            s.set_enabled(can_delete);
            remove = s.button("\u2212");
        });
        widgets::register_widget(ctx, "keywordList:delete", remove.rect);
        line.on_hover_text(remove, tr("Delete Keyword"));
        if (can_delete && (remove.clicked() || remove.activated()))
            scope.state.dialog = state::Dialog(delete_dialog(scope, *selected));
    });
    // The text is stored as typed, and just the copy used for matching is trimmed and folded: "
    // Sun " stays in the field while the rows are matched against "sun". Storing the trimmed text
    // would swallow a space typed between two words.
    ctx.insert_temp(memo, filter);
    ui.add_space(6);

    const std::string wanted = kw::key_of(base::trim(filter));
    const std::vector<Row>& rows = visible_rows(ctx, tree, wanted, scope.state.keyword_list_open);
    if (rows.empty()) {
        ui.horizontal([&](kit::Ui& line) {
            line.add_space(24);
            // The same empty list has two causes, told apart by the trimmed filter: typing nothing
            // but spaces still counts as no filter.
            line.label(tr(wanted.empty() ? "No keywords yet" : "No keywords match"), t.text_weak);
        });
    }
    const auto ids = scope.session.selected();
    const auto ticks = scope.caches.keyword_ticks(scope.session.library.catalog, ids);
    // Rows out of sight only take their place: a long open tree costs what is in view.
    const kit::Rect view = ui.painter().clip_rect();
    // The distance from the top of one row to the next: the layout puts its spacing after each
    // row.
    const float pitch = ROW + ui.spacing().y;
    std::size_t skipped = 0;
    // Takes up the height of the rows passed over since the last drawn one, in a single piece. It
    // must run before a row is drawn, or that row would land too high.
    const auto hold_skipped = [&] {
        if (skipped == 0) return;
        // One spacing is left out because the layout adds it after the piece. With a spacing of 4,
        // three rows take 3 × 28 − 4 = 80, and the added 4 makes the 84 they would have filled.
        ui.allocate_space({ui.available_width(), pitch * static_cast<float>(skipped) - ui.spacing().y});
        skipped = 0;
    };
    for (const auto& r : rows) {
        // Skipped rows have not moved the cursor yet, so their height is added to find where this
        // row would start.
        const float top = ui.cursor().y + (skipped == 0 ? 0.0f : pitch * static_cast<float>(skipped));
        // A row that is partly in view is drawn: it is passed over only when its bottom lies above
        // the view or its top below it.
        if (top + ROW < view.min.y || top > view.max.y) {
            ++skipped;
            continue;
        }
        hold_skipped();
        // Chevrons respond only without a filter, which is what the last argument says.
        row(scope, ui, r, ids, *ticks, wanted.empty());
    }
    // The rows below the view still need their place; without this the content would end at the
    // last drawn row and could not be scrolled further.
    hold_skipped();
    ui.add_space(12);
}

}  // namespace zorva::ui::panels::keyword_list
