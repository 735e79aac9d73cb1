// Section headers, the sections menu and reordering sections by dragging their headers.

#include "zorva/ui/panels/left/sections.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/left/albums.h"
#include "zorva/ui/panels/left/keyword_rows.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using kit::Color32;
using kit::Rect;
using nlohmann::json;
using sidebar::SidebarSection;

constexpr double FEEDBACK_SECONDS = 1.4;
// A press this close to the header's visible right edge belongs to the create button and not to
// the header. With the edge at 300 the zone runs from 250 to 300, and the 26-wide button sits
// inside it from 262 to 288, so a near miss still counts as the button.
constexpr float BUTTON_ZONE = 50;

bool has_create_button(SidebarSection s) { return s == SidebarSection::Albums || s == SidebarSection::Keywords; }

// The colour is premultiplied, so all four channels shrink together; scaling alpha alone would
// leave the colour too bright for its opacity. The factor must stay between 0 and 1, or a channel
// no longer fits its byte.
Color32 faded(Color32 c, float f) {
    return Color32::from_rgba_premultiplied(static_cast<std::uint8_t>(c.r * f), static_cast<std::uint8_t>(c.g * f),
                                            static_cast<std::uint8_t>(c.b * f), static_cast<std::uint8_t>(c.a * f));
}

// One fixed key for the whole app: section_header stores under it, at the start of a drag, whether
// the pinned header was the one grabbed.
kit::Id from_pinned_id() { return kit::Id::of("left-section-drag-from-pinned"); }

// Runs a sidebar command; a refusal shows briefly.
void run_shown(const SidebarScope& scope, std::string_view id, json params) {
    // The parameters are moved into the call, so they are gone afterwards; only the error's
    // message is used for the toast.
    if (auto done = scope.commands.run_typed(id, std::move(params)); !done) scope.commands.toast_for(done.error().message, FEEDBACK_SECONDS);
}

// Reads the frame's events and not the button's state, because a button that is up does not say
// whether it was let go in this frame or long ago.
bool released_this_frame(const kit::Input& input) {
    return std::any_of(input.pointer_events().begin(), input.pointer_events().end(),
                       [](const kit::PointerEvent& e) { return e.button == kit::Button::primary && !e.pressed; });
}

// The result points into the layout's own list and is good only until that list changes; null
// means the section has no entry.
const sidebar::SectionState* entry_of(const sidebar::SidebarLayout& layout, SidebarSection section) {
    const auto it = std::find_if(layout.entries.begin(), layout.entries.end(),
                                 [&](const sidebar::SectionState& e) { return e.section == section; });
    return it == layout.entries.end() ? nullptr : &*it;
}

// While an album inside a folder is dragged: the Albums header takes it to the top level.
void top_level_drop(const SidebarScope& scope, kit::Ui& ui, Rect header, float right) {
    kit::Context& ctx = ui.ctx();
    const auto dragged = scope.state.runtime.library.dragged_album;
    const auto* album = dragged ? scope.session.library.catalog.album(*dragged) : nullptr;
    // An album already at the top level has nowhere to go from here, and an id that no longer
    // names an album is ignored, so neither gets a drop zone.
    if (!album || !album->parent) return;
    const theme::Tokens t = theme::tokens(ctx);
    const Rect zone{{header.min.x + 8, header.min.y + 3}, {header.max.x - 8, header.max.y - 3}};
    widgets::register_widget(ctx, "albumDrop:top", zone);
    const bool on = pointer_over_row(ui, zone);
    ui.painter().rect_stroke(zone, 4, on ? kit::Stroke{1.5f, t.accent} : kit::Stroke{1, faded(t.text_weak, 0.5f)});
    const kit::Galley g = kit::Galley::layout(i18n::tr("Top Level"), {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY});
    // The label ends 56 left of the edge, which clears the 50 of the button zone and leaves a gap
    // of 6.
    const float end = std::min(right, ui.painter().clip_rect().max.x) - 56;
    ui.painter().galley({end - g.size().x, zone.center().y - g.size().y / 2}, g, t.text_weak);
    // The drop happens only in the frame of the release with the pointer over the zone; the empty
    // parent stands for the top level.
    if (on && released_this_frame(ctx.input())) drop_album(scope, ctx, *dragged, std::nullopt);
}

}  // namespace

// Draws one header and handles its click, drag start, menu and create button. The result holds the
// state after any click and whether this call toggled it, so the caller can lay out the section's
// body to match in the same frame.
HeaderOutcome section_header(const SidebarScope& scope, kit::Ui& ui, SidebarSection section, Rect rect, std::uint64_t count,
                             bool sticky) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string_view id = sidebar::id_of(section);
    const std::string title(i18n::tr(sidebar::title_of(section)));
    const std::string prefix = sticky ? "sidebarSectionPinned" : "sidebarSection";
    // The pinned header and the one in the list stand for the same section, so each needs its own
    // id; a shared one would mix up their clicks and drags.
    const kit::Id widget_id = kit::Id::of(sticky ? "sidebar-section-pinned" : "sidebar-section").with(id);
    const kit::Sense sense = sticky ? kit::Sense::click_and_drag().above() : kit::Sense::click_and_drag();
    kit::Response r = ui.interact(rect, widget_id, sense);
    widgets::register_widget(ctx, prefix + ":", id, rect);

    // The visible edge may lie left of the header's own edge; the button, the count and the press
    // zone are all measured from the nearer of the two so that they stay together.
    const float right = std::min(rect.max.x, visible_right(ui).value_or(rect.max.x));
    // A click's press is forgotten by its release frame; a click lands where it was pressed.
    auto origin = ctx.input().press_origin(kit::Button::primary);
    if (!origin && r.clicked()) origin = ctx.input().pointer();
    // Judged by where the press began and not by where the pointer is now, so a press on the
    // button neither toggles the section nor starts a drag, even if the pointer slides away before
    // the release.
    const bool press_in_button = has_create_button(section) && origin && origin->x >= right - BUTTON_ZONE &&
                                 origin->x <= right && origin->y >= rect.min.y && origin->y <= rect.max.y;
    auto& layout = scope.state.sidebar;
    const sidebar::SectionState* entry = entry_of(layout, section);
    // A section with no entry counts as collapsed.
    bool expanded = entry && !entry->collapsed;
    HeaderOutcome out{expanded, false};
    if ((r.clicked() || r.activated()) && !press_in_button) {
        for (auto& e : layout.entries)
            if (e.section == section) e.collapsed = !e.collapsed;
        // The local flag still holds the state from before the toggle, so its negation is the new
        // one. It is then updated so that the chevron and the count drawn below already show the
        // new state.
        out = {!expanded, true};
        expanded = out.expanded;
    }
    auto& dragged = scope.state.runtime.dragged_section;
    // The button must still be down: a drag made with another button, or already over, must not
    // mark a section as dragged.
    if (r.drag_started() && ctx.input().button_down(kit::Button::primary) && !press_in_button) {
        dragged = section;
        ctx.insert_temp<bool>(from_pinned_id(), sticky);
    }
    ui.context_menu(r, [&](kit::Ui& menu) { sections_menu(scope, menu, section); });
    ctx.register_widget({r.id, kit::Role::CollapsingHeader, title, std::nullopt, expanded, true, std::nullopt, rect});

    // No header lights up while a section is being dragged, as the drop mark is then the only hint
    // that matters.
    const bool hover = !dragged && r.hovered();
    const float cy = rect.center().y;
    if (hover)
        ui.painter().rect_filled(Rect{{rect.min.x + 8, rect.min.y + 2}, {std::max(right - 8, rect.min.x + 8), rect.max.y - 2}},
                                 4, faded(t.control_hover, 0.6f));
    const Rect chevron{{rect.min.x + 2, cy - 8}, {rect.min.x + 18, cy + 8}};
    icons::paint_with(ui.painter(), chevron, expanded ? icons::Icon::ChevronDown : icons::Icon::ChevronRight,
                      hover ? t.text : t.text_weak);
    widgets::register_widget(ctx, prefix + "Chevron:", id, chevron);
    const kit::Galley g = kit::Galley::layout(title, {.size = 13.5f, .family = theme::SEMIBOLD_FAMILY});
    ui.painter().galley({rect.min.x + 18, cy - g.size().y / 2}, g, t.text_dim);
    const bool album_drag = scope.state.runtime.library.dragged_album.has_value();
    // An expanded section shows its content instead of a count, and an empty one shows no zero.
    // During an album drag the Albums count gives way, because the top-level label is written in
    // the same place.
    if (!expanded && count > 0 && scope.state.show_counts && !(section == SidebarSection::Albums && album_drag)) {
        const kit::Galley n = kit::Galley::layout(fmt::format("{}", count), {.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY});
        // With the right edge at 300, the count ends at 252 for Albums and Keywords, which have a
        // button to clear, and at 282 for the others.
        const float end = right - 18 - (has_create_button(section) ? 30.0f : 0.0f);
        const kit::Pos2 at{end - n.size().x, cy - n.size().y / 2};
        ui.painter().galley(at, n, t.text_weak);
        widgets::register_widget(ctx, prefix + "Count:", id, Rect::from_min_size(at, n.size()));
    }
    // Only the header in the list offers the drop, so an album is not dropped twice when the
    // pinned copy is drawn as well.
    if (section == SidebarSection::Albums && album_drag && !sticky) top_level_drop(scope, ui, rect, right);
    if (has_create_button(section)) {
        const bool albums = section == SidebarSection::Albums;
        const Rect button = Rect::from_min_size({right - BUTTON_ZONE + 12, cy - 13}, {26, 26});
        ui.child_at(button, kit::Direction::LeftToRight, [&](kit::Ui& b) {
            const std::string key(albums ? "albumNew" : "keywordNew");
            const kit::Response clicked = widgets::icon_button(b, sticky ? key + "Pinned" : key, icons::Icon::Plus, false,
                                                               true, albums ? "Create Album" : "Create Keyword Tag", 26, 26);
            if (!sticky) widgets::register_widget(ctx, key, clicked.rect);
            // The header under the button takes the pointer's press: its click in the zone is the button's.
            const bool pressed = clicked.clicked() || clicked.activated() || (r.clicked() && press_in_button);
            // A keyword is started at once, while a new album first asks through a menu; this
            // return leaves only the button's lambda.
            if (!albums) {
                if (pressed) new_keyword(scope);
                return;
            }
            const kit::Id menu_id = kit::Id::of(sticky ? "album-new-menu-pinned" : "album-new-menu");
            // Toggling lets a second press close the menu. The popup call below runs in every
            // frame, pressed or not, since the menu is drawn from there.
            if (pressed) kit::Ui::toggle_popup(ctx, menu_id);
            b.popup_below(menu_id, clicked, [&](kit::Ui& menu) { new_album_menu(scope, menu); });
        });
    }
    return out;
}

// Serves both a header's context menu, with its section given, and callers without one, who get
// just the list of sections and the reset. Drawing only records the choice; the command runs once
// everything is drawn.
void sections_menu(const SidebarScope& scope, kit::Ui& menu, std::optional<SidebarSection> section) {
    const auto& layout = scope.state.sidebar;
    // The layout above is a reference to the live state, so running a command inside the loop over
    // its entries could change the list being walked.
    std::optional<std::pair<std::string_view, json>> chosen;
    const auto entry = [&](std::string_view label, std::string name, bool enabled, bool selected) {
        bool clicked = false;
        menu.scope([&](kit::Ui& s) {
            s.set_enabled(enabled);
            const kit::Response r = s.selectable(selected, i18n::tr(label));
            widgets::register_widget(s.ctx(), std::move(name), r.rect);
            clicked = r.clicked() && enabled;
        });
        return clicked;
    };
    if (section) {
        const std::string_view id = sidebar::id_of(*section);
        const auto shown = layout.shown();
        // Positions are counted among the visible sections, so hidden neighbours don't matter.
        // With Albums, Local and By Date shown, Albums can't move up and By Date can't move down.
        // A hidden section is not found and can do neither; that test comes first, so the search's
        // end is never stepped past.
        const auto at = std::find(shown.begin(), shown.end(), *section);
        const bool listed = at != shown.end();
        if (entry("Hide This Section", "sidebarMenu:hide", true, false))
            chosen = {"view.sidebarSection", json{{"section", id}, {"show", false}}};
        if (entry("Move Up", "sidebarMenu:moveUp", listed && at != shown.begin(), false))
            chosen = {"view.sidebarMoveSection", json{{"section", id}, {"direction", "up"}}};
        if (entry("Move Down", "sidebarMenu:moveDown", listed && at + 1 != shown.end(), false))
            chosen = {"view.sidebarMoveSection", json{{"section", id}, {"direction", "down"}}};
        widgets::menu_separator(menu);
    }
    for (const auto& e : layout.entries) {
        const std::string_view id = sidebar::id_of(e.section);
        // The row is ticked when the section is visible, and a click asks for the opposite: a
        // hidden section sends show as true, a visible one as false.
        if (entry(sidebar::title_of(e.section), fmt::format("sidebarMenu:section:{}", id), true, !e.hidden))
            chosen = {"view.sidebarSection", json{{"section", id}, {"show", e.hidden}}};
    }
    widgets::menu_separator(menu);
    // Offered only when the layout differs from a freshly constructed one, which is the default.
    if (entry("Reset Sidebar Sections", "sidebarMenu:reset", layout != sidebar::SidebarLayout(), false))
        chosen = {"view.sidebarReset", json::object()};
    if (!chosen) return;
    run_shown(scope, chosen->first, std::move(chosen->second));
    kit::close_current_menu();
}

void section_drag_feedback(const SidebarScope& scope, kit::Context& ctx) {
    auto& dragged = scope.state.runtime.dragged_section;
    if (!dragged) return;
    const kit::Input& input = ctx.input();
    // Ends the drag as soon as the button is up or the panel is hidden. In the frame of the
    // release section_drop must therefore run before this, or it finds no dragged section and
    // moves nothing.
    if (!input.button_down(kit::Button::primary) || !scope.state.left_panel) {
        dragged.reset();
        return;
    }
    const auto pointer = input.pointer();
    // Without a pointer position the drag goes on and only the chip is left out.
    if (!pointer) return;
    ctx.set_cursor(kit::CursorIcon::Grabbing);
    const kit::Galley g = kit::Galley::layout(i18n::tr(sidebar::title_of(*dragged)),
                                              {.size = 12, .family = theme::SEMIBOLD_FAMILY});
    // The chip hangs to the lower right so that the cursor doesn't cover it; the 18 added to the
    // width is 9 of padding on each side of the text.
    const Rect chip = Rect::from_min_size({pointer->x + 14, pointer->y + 10}, {g.size().x + 18, g.size().y + 6});
    kit::Painter p = kit::foreground_painter();
    p.rect_filled(chip, 10, theme::tokens(ctx).accent);
    p.galley({chip.min.x + 9, chip.min.y + 3}, g, Color32{255, 255, 255, 255});
}

void section_drop(const SidebarScope& scope, kit::Ui& ui, Rect clip, std::span<const SectionRecord> records) {
    auto& dragged = scope.state.runtime.dragged_section;
    if (!dragged) return;
    kit::Context& ctx = ui.ctx();
    const kit::Input& input = ctx.input();
    // Escape is claimed here so that the same key press doesn't also close something else.
    if (input.key_pressed(GLFW_KEY_ESCAPE) && !widgets::escape_taken(ctx)) {
        widgets::take_escape(ctx);
        dragged.reset();
        return;
    }
    const bool released = released_this_frame(input);
    const auto pointer = input.pointer();
    // Letting go outside the list cancels the move with no command; while the button is held the
    // drag lives on, only without a mark.
    if (!pointer || !clip.contains(*pointer)) {
        if (released) dragged.reset();
        return;
    }
    // Picks the first section whose middle lies below the pointer, so the records must run from
    // top to bottom. With sections at 0 to 100 and 100 to 200, a pointer at 60 is past the first
    // middle of 50 and drops before the second; at 160 it is past both and drops at the end.
    const auto target = std::find_if(records.begin(), records.end(), [&](const SectionRecord& r) {
        return (r.header_top + r.bottom) / 2 > pointer->y;
    });
    if (released) {
        // Copied out first, because the reset empties the optional it refers to.
        const SidebarSection moved = *dragged;
        dragged.reset();
        run_shown(scope, "view.sidebarMoveSection",
                  json{{"section", sidebar::id_of(moved)},
                       {"before", target == records.end() ? json(nullptr) : json(sidebar::id_of(target->section))}});
        return;
    }
    // The last record is read below, which needs at least one.
    if (records.empty()) return;
    const float y = target != records.end() ? target->header_top - 5 : records.back().bottom + 5;
    const float right = std::min(visible_right(ui).value_or(clip.max.x), clip.max.x) - 8;
    // In a very narrow panel the right edge could fall left of the left one; the maximum keeps the
    // mark from turning inside out.
    const Rect mark{{clip.min.x + 8, y - 1}, {std::max(right, clip.min.x + 8), y + 1}};
    ui.painter().rect_filled(mark, 1, theme::tokens(ctx).accent);
    widgets::register_widget(ctx, "sidebarSectionDrop", mark);
}

}  // namespace zorva::ui::panels::left
