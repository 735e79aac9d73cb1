/*
 * Lets the user choose one album from a button that opens a popup with a search field over a list.
 * The catalog's tree is flattened once, parents before children, and the tree view, the search and
 * the path texts work on that flat list through an id-to-position index. What the popup must
 * remember between frames (query, cursor, open folders) sits in the context's temporary store: a
 * click on the button resets it, and it is read before the popup is drawn and written back after.
 * A pick travels out through the popup body and is stored in the caller's value once drawing is
 * done.
 */
#include "zorva/ui/panels/pickers/album_picker.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <unordered_set>

#include "zorva/ui/widgets/picker_cells.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/album.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::album_picker {
namespace {

using kit::Color32;
using kit::Rect;
using kit::Response;
using kit::Ui;

// Bounds both the descent in walk and the climb in ancestors_in, so neither can run without end on
// a damaged tree. Depths 0 to 64 are listed; a folder at depth 64 appears without its children.
constexpr std::size_t MAX_DEPTH = 64;
constexpr float INDENT = 16;

struct AlbumIdSet : std::unordered_set<AlbumId, AlbumIdHash> {};

// Depth-first: an album is appended before whatever lies under it, and this order is the order of
// the rows on screen. Siblings keep the order in which `children` holds them.
void walk(const std::unordered_map<std::optional<AlbumId>, std::vector<const catalog::model::Album*>>& children,
          std::optional<AlbumId> parent, std::size_t depth, const Reason& reason, AlbumIdSet& listed,
          std::vector<AlbumEntry>& out) {
    const auto it = children.find(parent);
    if (it == children.end()) return;
    for (const catalog::model::Album* album : it->second) {
        // The first appearance wins. Skipping a repeated id skips its subtree too, which ends the
        // recursion if folders contain each other.
        if (!listed.insert(album->id).second) continue;
        AlbumEntry entry{album->parent, album->name, std::nullopt, album->id, depth, album->folder,
                         album->smart.has_value()};
        // Folders never get a reason, since they are opened and closed, not picked. An empty
        // `reason` leaves every album enabled.
        if (!album->folder && reason) entry.disabled = reason(*album);
        out.push_back(std::move(entry));
        if (album->folder && depth + 1 <= MAX_DEPTH) walk(children, album->id, depth + 1, reason, listed, out);
    }
}

std::string lower(std::string_view text) { return base::to_lower(text); }

// The views point into `text`, so the caller has to keep that string alive while it uses them;
// search holds its lowered query in a local for this. Runs of blanks give no empty words: "  new
// york" becomes "new" and "york".
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// Built anew by show in each frame and holding references to show's locals, so it must not outlive
// that call. `picked` is its result; the rest of what it changes goes into `state`.
struct Popup {
    const AlbumPicker& picker;
    const Index& index;
    State& state;
    std::optional<AlbumId> picked;

    void album_row(Ui& ui, const AlbumEntry& entry, std::string_view text, float indent, bool highlighted,
                   bool scroll_to) {
        const theme::Tokens t = theme::tokens(ui.ctx());
        // Keyed by its album: a row that another takes the place of under a held button is
        // not picked by the release.
        const kit::Id id = widgets::named_id(ui, "albumPickerItem:", std::to_string(entry.id.value));
        ui.horizontal([&](Ui& row) {
            if (indent > 0) row.add_space(indent);
            const auto [icon_rect, icon_response] = row.allocate_exact_size({14, 14}, kit::Sense::hover());
            (void)icon_response;
            icons::paint_with(row.painter(), icon_rect, entry.smart ? icons::Icon::SmartAlbum : icons::Icon::Album,
                              entry.disabled ? t.text_disabled : t.icon);
            // `value` points to an optional: the first star reaches the optional, the second the
            // id inside it.
            const bool chosen = *picker.value && **picker.value == entry.id;
            const Response r = picker_cells::cell(
                row, fmt::format("albumPickerItem:{}:{}", entry.id.value, picker.id), text,
                {.enabled = !entry.disabled, .selected = chosen || highlighted, .full_width = true, .id = id});
            if (entry.disabled) row.on_disabled_hover_text(r, *entry.disabled);
            if (r.clicked() && r.enabled) picked = entry.id;
            (void)scroll_to;  // the toolkit's scroll area has no scroll-to yet
        });
    }

    void folder_row(Ui& ui, const AlbumEntry& entry) {
        kit::Context& ctx = ui.ctx();
        const theme::Tokens t = theme::tokens(ctx);
        const kit::Rect rect = ui.allocate_space({ui.available_width(), ImGui::GetFrameHeight()});
        const kit::Response r =
            ui.interact(rect, widgets::named_id(ui, "albumPickerFolder:", std::to_string(entry.id.value)), kit::Sense::click_only());
        // Taken before the click is handled, so the chevron and the reported state in this frame
        // are those from before the toggle; the rows under the folder follow in the next one.
        const bool open = std::ranges::find(state.open, entry.id) != state.open.end();
        if (r.hovered()) ui.painter().rect_filled(rect, 3, t.control_hover);
        // A folder at depth 2 starts 32 points in, with its chevron centred 7, its icon 23 and its
        // name beginning 36 points further right.
        const float x0 = rect.min.x + static_cast<float>(entry.depth) * INDENT;
        const float cy = rect.center().y;
        icons::paint_with(ui.painter(), Rect::from_center_size({x0 + 7, cy}, {16, 16}),
                          open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight, r.hovered() ? t.text : t.text_weak);
        icons::paint_with(ui.painter(), Rect::from_center_size({x0 + 23, cy}, {14, 14}), icons::Icon::Folder, t.icon);
        const kit::Galley g = kit::Galley::layout(entry.name, theme::text_style(ctx, theme::TextStyle::Button));
        ui.painter().galley({x0 + 36, cy - g.size().y / 2}, g, t.text_dim);
        widgets::register_widget(ctx, fmt::format("albumPickerFolder:{}:{}", entry.id.value, picker.id), rect);
        ctx.register_widget({r.id, kit::Role::CollapsingHeader, entry.name, std::nullopt, open, true, std::nullopt, rect});
        if (r.clicked()) {
            if (open) std::erase(state.open, entry.id);
            else state.open.push_back(entry.id);
            // Gives the keyboard back to the search field. draw has already looked at this flag in
            // the current frame, so it takes effect in the next.
            state.focus = true;
        }
    }

    // The cursor counts selectable hits, not hits and not entries. If the search finds entries 2,
    // 5 and 7 and 5 is disabled, `selectable` is {2, 7}, and cursor 1 highlights entry 7. The keys
    // are consumed here and not in tree, so arrows and Enter act on the list only during a search.
    void results(Ui& ui, bool moved) {
        kit::Input& input = ui.ctx().input();
        const std::vector<std::size_t> found = search(picker.entries, state.query);
        std::vector<std::size_t> selectable;
        for (std::size_t i : found)
            if (!picker.entries[i].disabled) selectable.push_back(i);
        const bool down = input.consume_key({}, GLFW_KEY_DOWN);
        const bool up = input.consume_key({}, GLFW_KEY_UP);
        const bool enter = input.consume_key({}, GLFW_KEY_ENTER);
        // Stops at the last selectable hit, and falls to 0 when there is none, where `size() - 1`
        // would wrap round to a huge number.
        if (down) state.cursor = std::min(state.cursor + 1, selectable.empty() ? 0 : selectable.size() - 1);
        if (up && state.cursor > 0) --state.cursor;
        // The keyboard cursor's row, or an index past the entries: an optional here set off
        // GCC 12's maybe-uninitialised warning once inlined.
        const std::size_t highlighted =
            state.cursor < selectable.size() ? selectable[state.cursor] : picker.entries.size();
        if (enter) {
            // With nothing selectable there is nothing to pick, so Enter puts the focus back in
            // the search field.
            if (highlighted < picker.entries.size()) picked = picker.entries[highlighted].id;
            else state.focus = true;
        }
        if (found.empty()) {
            ui.label(i18n::tr("No albums match"), theme::tokens(ui.ctx()).text_weak);
            return;
        }
        for (std::size_t i : found) {
            const AlbumEntry& entry = picker.entries[i];
            // Hits come without their folders around them, so the row shows the full path and no
            // indent; two albums of the same name stay distinguishable.
            album_row(ui, entry, path_in(picker.entries, index, entry.id), 0, highlighted == i,
                      moved || down || up);
        }
    }

    void tree(Ui& ui) {
        for (std::size_t i : visible_tree(picker.entries, state.open)) {
            const AlbumEntry& entry = picker.entries[i];
            if (entry.folder) folder_row(ui, entry);
            else album_row(ui, entry, entry.name, static_cast<float>(entry.depth) * INDENT + 14, false, false);
        }
        // Asks for the absence of albums, not of entries: a catalog holding just folders shows
        // them and this text below.
        if (std::ranges::none_of(picker.entries, [](const AlbumEntry& e) { return !e.folder; }))
            ui.label(i18n::tr("No albums yet"), theme::tokens(ui.ctx()).text_weak);
    }

    void draw(Ui& outer) {
        kit::Context& ctx = outer.ctx();
        const theme::Tokens t = theme::tokens(ctx);
        const float width = std::max(picker.width, 260.0f);
        const kit::Pos2 top = outer.cursor();
        // The popup's height isn't known before its rows are laid out, so the content gets a
        // practically endless rectangle, and `outer` is told the height really used at the end.
        Ui ui(ctx, outer.painter(), Rect{top, {top.x + width, top.y + 1e4f}}, outer.next_auto_id());
        const kit::Id field = ui.make_persistent_id("albumPickerSearch");
        // Works once per request. Left set, the flag would pull the focus back to the field in
        // every frame.
        if (state.focus) {
            ctx.request_focus(field);
            state.focus = false;
        }
        const Response search_field = ui.text_edit("albumPickerSearch", state.query, width);
        if (state.query.empty() && !search_field.has_focus()) {
            const kit::Galley hint = kit::Galley::layout(i18n::tr("Search albums"));
            ui.painter().galley({search_field.rect.min.x + 8, search_field.rect.center().y - hint.size().y / 2}, hint,
                                t.text_weak);
        }
        widgets::register_widget(ctx, "albumPickerSearch:" + picker.id, search_field.rect);
        // A new query gives a new list, where the old position would mean some other album. This
        // has to happen before results reads the cursor.
        if (search_field.changed()) state.cursor = 0;
        // A query of blanks counts as no search and keeps the tree, though the hint above is
        // already gone because the field isn't empty.
        const bool searching = !base::trim_white(state.query).empty();
        ui.scroll_area("albumPickerList", 320, [&](Ui& list) {
            if (searching) results(list, search_field.changed());
            else tree(list);
        });
        outer.allocate_space({width, ui.min_rect().height()});
        if (ctx.input().key_pressed(GLFW_KEY_ESCAPE)) {
            widgets::take_escape(ctx);
            ImGui::CloseCurrentPopup();
        }
        if (picked) ImGui::CloseCurrentPopup();
    }
};

}  // namespace

// The positions hold for exactly these entries in this order; build it again after any change. Of
// two entries with the same id, the first is kept.
Index index_of(std::span<const AlbumEntry> entries) {
    Index index;
    for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].id, i);
    return index;
}

std::vector<AlbumEntry> entries_from(const catalog::Catalog& catalog, const Reason& reason) {
    std::vector<AlbumEntry> out;
    AlbumIdSet listed;
    walk(catalog.album_children_by_parent(), std::nullopt, 0, reason, listed, out);
    return out;
}

// Nearest first, without the album itself: for Travel / 2020 / Rome, asking for Rome gives {2020,
// Travel}. An unknown id or one at the top level gives an empty list. A parent missing from the
// entries is still listed, and the climb ends there.
std::vector<AlbumId> ancestors_in(std::span<const AlbumEntry> entries, const Index& index, AlbumId id) {
    std::vector<AlbumId> out;
    const auto start = index.find(id);
    if (start == index.end() || !entries[start->second].parent) return out;
    std::optional<AlbumId> next = entries[start->second].parent;
    while (next) {
        // Meeting an id again means the parents form a loop; the size check is the second stop.
        if (std::ranges::find(out, *next) != out.end() || out.size() > MAX_DEPTH) break;
        out.push_back(*next);
        const auto it = index.find(*next);
        next = it == index.end() ? std::nullopt : entries[it->second].parent;
    }
    return out;
}

// Walks the ancestors backwards to put the outermost first, as in "Travel / 2020 / Rome". An
// ancestor without an entry is left out of the text, and an unknown id gives an empty string.
std::string path_in(std::span<const AlbumEntry> entries, const Index& index, AlbumId id) {
    const auto it = index.find(id);
    if (it == index.end()) return {};
    const std::vector<AlbumId> above = ancestors_in(entries, index, id);
    std::string out;
    for (auto a = above.rbegin(); a != above.rend(); ++a) {
        const auto found = index.find(*a);
        if (found == index.end()) continue;
        out += entries[found->second].name;
        out += " / ";
    }
    return out += entries[it->second].name;
}

std::vector<std::size_t> visible_tree(std::span<const AlbumEntry> entries, std::span<const AlbumId> open) {
    const Index index = index_of(entries);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<AlbumId> above = ancestors_in(entries, index, entries[i].id);
        // Every folder above must be open, not just the nearest. A top-level entry has none above
        // it and therefore always passes. Closing an outer folder hides what is inside but leaves
        // the inner ids in `open`, so reopening it brings back the same picture.
        if (std::ranges::all_of(above, [&](AlbumId a) { return std::ranges::find(open, a) != open.end(); }))
            shown.push_back(i);
    }
    return shown;
}

// Each word must occur somewhere in the lowered path, in any order, so "rome trav" finds Travel /
// Rome. Folders are never hits themselves, yet their names count through the path. A blank query
// finds nothing.
std::vector<std::size_t> search(std::span<const AlbumEntry> entries, std::string_view query) {
    const std::string wanted = lower(base::trim_white(query));
    const std::vector<std::string_view> words = words_of(wanted);
    if (words.empty()) return {};
    const Index index = index_of(entries);
    // Albums whose own name begins with the whole query go ahead of the others: for "rome", "Rome
    // by night" comes before "Trip to Rome". Within both groups the order of the entries is kept.
    std::vector<std::size_t> first, rest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].folder) continue;
        const std::string path = lower(path_in(entries, index, entries[i].id));
        if (!std::ranges::all_of(words, [&](std::string_view w) { return path.find(w) != std::string::npos; })) continue;
        (lower(entries[i].name).starts_with(wanted) ? first : rest).push_back(i);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// The remembered state hangs on this id, so two pickers shown with the same id would share query,
// cursor and open folders.
kit::Id state_id(std::string_view id) { return kit::Id::of("albumPicker").with(id); }

Response AlbumPicker::show(Ui& ui) const {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const Index index = index_of(entries);
    const auto chosen = *value ? index.find(**value) : index.end();
    // An id that is no longer among the entries, or that belongs to a folder, shows the
    // placeholder; the value itself stays untouched.
    const bool named = chosen != index.end() && !entries[chosen->second].folder;
    const std::string label = named ? path_in(entries, index, **value) : std::string(i18n::tr("Choose an album…"));

    auto [rect, r] = ui.allocate_exact_size({width, ImGui::GetFrameHeight()}, kit::Sense::click_only());
    const Color32 fill = r.is_pointer_button_down_on() ? t.control_pressed : r.hovered() ? t.control_hover : t.control;
    ui.painter().rect_filled(rect, 4, fill);
    const kit::TextLayout font = theme::text_style(ctx, theme::TextStyle::Button);
    const kit::Galley g = widgets::one_line(label, font, std::max(1.0f, width - 8 - 24));
    ui.painter().galley({rect.min.x + 8, rect.center().y - g.size().y / 2}, g, t.text);
    icons::paint_with(ui.painter(), Rect::from_center_size({rect.max.x - 10, rect.center().y}, {16, 16}),
                      icons::Icon::ChevronDown, t.icon);
    ctx.register_widget({r.id, kit::Role::Button, label, std::nullopt, false, r.enabled, std::nullopt, rect});
    widgets::register_widget(ctx, "albumPicker:" + id, rect);

    const kit::Id memory = state_id(id);
    const kit::Id popup = r.id.with("popup");
    if (r.clicked()) {
        // A click starts over with an empty query, the cursor at 0 and the folders around the
        // chosen album open, so its row is visible at once. It must be stored before the read
        // below, which feeds the popup in this same frame.
        State fresh;
        if (*value) fresh.open = ancestors_in(entries, index, **value);
        fresh.focus = true;
        ctx.insert_temp(memory, std::move(fresh));
        Ui::toggle_popup(ctx, popup);
    }
    State state = ctx.get_temp<State>(memory) ? *ctx.get_temp<State>(memory) : State{};
    Popup body{*this, index, state, std::nullopt};
    if (Ui::is_popup_open(ctx, popup)) {
        ui.popup_below(popup, r, [&](Ui& p) { body.draw(p); });
        // Saved after drawing, with the changes the popup made through its reference. `state` is
        // moved from here, so afterwards nothing but `picked` may be read from the body.
        ctx.insert_temp(memory, std::move(state));
    }
    if (body.picked) {
        *value = body.picked;
        r.mark_changed();
    }
    return r;
}

}  // namespace zorva::ui::album_picker
