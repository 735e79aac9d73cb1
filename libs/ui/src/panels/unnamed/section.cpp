// The unnamed faces' header, one face tile (selection, the strip that accepts the suggested
// name, a double click that opens the photo) and the naming bar shown while faces are
// selected.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::unnamed {

namespace {

using i18n::tr;
using people::font;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using nlohmann::json;

// Height of the band at a tile's foot that holds the suggested name; the click area and the
// painted band both come from it.
constexpr float STRIP = 20;
constexpr Color32 SELECTED_FILL{0x0F, 0x1C, 0x37, 0x37};
constexpr Color32 SELECTED_LINE{0x6E, 0xA0, 0xFF, 0xFF};
constexpr Color32 BADGE{0x46, 0x82, 0xFF, 0xFF};
constexpr Color32 WHITE{255, 255, 255, 255};
constexpr Color32 STRIP_FILL{0, 0, 0, 0xA5};
constexpr Color32 STRIP_TEXT{0xE1, 0xE1, 0xE1, 0xFF};

// The order of the tests matters: the pending case must come before the plain empty one, or its
// text would never show. An empty list that is not ready gets the advice to turn recognition on.
std::string help_line(const Unnamed& list, std::uint64_t pending) {
    const bool none = list.faces.empty();
    if (list.ready && none && pending > 0) return fmt::format("Looking through your photos… {} left", pending);
    if (list.ready && none) return "No unnamed faces. Faces found in your photos appear here until you name them.";
    if (none) return "Turn on face recognition in Settings to find the faces in your photos.";
    if (list.ordered) return "Faces that look alike are next to each other. Click to select, Shift-click for a range, then type a name.";
    return "Click faces to select them, Shift-click for a range, then type a name.";
}

kit::Response button_at(kit::Ui& ui, std::string_view key, std::string_view label, Rect rect) {
    button::Button b;
    b.widget(key);
    b.label = label;
    return b.show_at(ui, rect);
}

void tick(kit::Painter& p, std::array<Pos2, 3> points, float width) { p.line(points, {width, WHITE}); }

// Opens the face's photo in the loupe; back returns to the People view while it stays active.
void open_photo(const UnnamedScope& scope, std::uint64_t photo) {
    (void)scope.commands.run_typed("library.select", json{{"ids", json::array({photo})}, {"active", photo}});
    (void)scope.commands.run_typed("view.detail", json::object());
    // The pair carries the photo but no person id, as the face has no name yet.
    scope.state.runtime.library.return_to_person = std::pair<std::optional<std::string>, std::uint64_t>{std::nullopt, photo};
}

}  // namespace

void section_header(const UnnamedScope& scope, kit::Ui& ui, const Unnamed& list, float left, float top, float right) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    kit::Painter& p = ui.painter();
    const std::size_t n = list.faces.size();
    people::text_at(p, {left, top}, "Unnamed faces", font(15, true), t.text);
    // Reads "40 of 120" when fewer faces are listed than the total, otherwise just the number
    // listed.
    const std::string count = n < list.total ? fmt::format("{} of {}", n, list.total) : std::to_string(n);
    people::text_at(p, {right, top}, count, font(13), t.text_weak, people::Edge::Right);
    people::text_at(p, {left, top + 24}, help_line(list, scope.faces.reading.pending_photos), font(12), t.text_weak);

    auto& s = scope.faces.people.selecting;
    if (n > 0) {
        // Comparing sizes is enough because faces() has removed unlisted keys from the selection;
        // it assumes that each face is listed once.
        const bool all = s.selection.size() == n;
        if (button_at(ui, "unnamed:selectAll", all ? "Select none" : "Select all", {{right - 130, top + 12}, {right, top + 34}})
                .clicked()) {
            // Cleared either way, then refilled for "Select all". Focus is requested only then, as
            // the naming bar is not shown for an empty selection.
            s.selection.clear();
            if (!all) {
                for (const auto& f : list.faces) s.selection.emplace(f.photo, f.index);
                s.focus_request = true;
            }
        }
    }
    // The same condition under which help_line advises turning recognition on, so the button sits
    // right below that text.
    if (!list.ready && n == 0 &&
        button_at(ui, "unnamed:openSettings", "Open Settings", {{left, top + 38}, {left + 120, top + 60}}).clicked())
        (void)scope.commands.run_typed("app.settings", json{{"tab", "faces"}});
}

// Registers the click areas first, then paints, then acts on at most one of three things:
// accepting the suggestion, opening the photo or changing the selection.
void tile(const UnnamedScope& scope, kit::Ui& ui, const Unnamed& list, std::size_t index, Rect rect, const UnnamedFace& face,
          float pixels_per_point) {
    kit::Context& ctx = ui.ctx();
    auto& s = scope.faces.people.selecting;
    const FaceKey key{face.photo, face.index};
    const bool selected = s.selection.contains(key);
    const std::string place = fmt::format("{}:{}", face.photo, face.index);

    // The strip first: it takes the press before the tile under it.
    const Rect strip_rect{{rect.min.x, rect.max.y - STRIP}, rect.max};
    // Has a value exactly when the face has a suggestion, so the later uses of *strip are valid
    // under the same test.
    std::optional<kit::Response> strip;
    if (face.suggestion) {
        strip = ui.interact(strip_rect, ui.id().with("unnamed-accept").with(face.photo).with(face.index), kit::Sense::click_only());
        widgets::register_widget(ctx, "unnamed-accept:", place, strip_rect);
    }
    // The id is built from the photo and index, not the position in the list, so a press stays
    // with its face when the list is reordered.
    const kit::Response r = ui.interact(rect, ui.id().with("unnamed-face").with(face.photo).with(face.index), kit::Sense::click_only());
    widgets::announce_selected(ctx, r, tr("Unnamed face"), selected);
    widgets::register_widget(ctx, "unnamed-face:", place, rect);

    const theme::Tokens t = theme::tokens(ctx);
    kit::Painter& p = ui.painter();
    p.rect_filled(rect, 3, t.panel_dark);
    // The last argument is the tile's width in device pixels: 96 points at 2 pixels per point ask
    // for 192.
    people::face_picture(scope.session, scope.bridge.renderer(), p, face.photo, face.rect, rect, pixels_per_point * rect.width());
    // The strip lies over the tile and can take the hover from it, so either one counts.
    const bool hovered = r.hovered() || (strip && strip->hovered());
    if (selected) {
        p.rect_filled(rect, 3, SELECTED_FILL);
        p.rect_stroke(rect, 3, {2, SELECTED_LINE});
        // A centre 13 points in with a radius of 9 leaves 4 points between the badge and the
        // tile's edges.
        const Pos2 c{rect.min.x + 13, rect.min.y + 13};
        p.circle_filled(c, 9, BADGE);
        tick(p, {Pos2{c.x - 4, c.y}, Pos2{c.x - 1, c.y + 3.5f}, Pos2{c.x + 4.5f, c.y - 3.5f}}, 1.8f);
    } else if (hovered) {
        p.rect_stroke(rect, 3, {1, WHITE});
    }
    if (face.suggestion) {
        p.rect_filled(strip_rect, 0, STRIP_FILL);
        // The text is fitted before the question mark is added, so the 18 points held back cover
        // the left inset of 5, the mark and some room on the right.
        const std::string shown = people::fit(*face.suggestion, font(11.5f), rect.width() - 18) + "?";
        people::text_at(p, {rect.min.x + 5, strip_rect.center().y}, shown, font(11.5f), STRIP_TEXT);
        ui.on_hover_text(*strip, fmt::format("Name this face {}", *face.suggestion));
        if (strip->clicked()) {
            // Names this face alone, even when others are selected. The return keeps the same
            // click from also changing the selection.
            name(scope, std::array{key}, *face.suggestion);
            return;
        }
    }
    // Tested before the single click, so the click that completes a double click opens the photo
    // without toggling the face as well.
    if (r.double_clicked()) {
        open_photo(scope, face.photo);
        return;
    }
    if (r.clicked()) click(s, list, index, r.modifiers().shift);
}

// Drawing only records what was asked for in chosen and cleared; the command and the reset wait
// until the whole bar is drawn, because the widgets still read the selection and text.
void naming_bar(const UnnamedScope& scope, kit::Ui& ui) {
    auto& held = scope.faces.people;
    auto& s = held.selecting;
    // Another library opened since the list was read: what was selected is not of this one,
    // and must not be named here under the same ids.
    if (held.unnamed && held.unnamed->stamp.generation != scope.session.library.catalog.stamp().generation) s = {};
    if (s.selection.empty()) {
        // Drops a half-typed name, so it does not turn up again for the next selection.
        s.text.clear();
        return;
    }
    // name() takes a span, which a set cannot provide, hence the copy into a vector.
    const std::vector<FaceKey> chosen_faces(s.selection.begin(), s.selection.end());  // by photo, then index
    // Stands in when no list is held; both arms are then const objects that outlive the reference,
    // and nothing is copied.
    static const Unnamed NONE;
    const Unnamed& list = held.unnamed && held.unnamed->list ? *held.unnamed->list : NONE;
    const std::optional<std::string> common = common_suggestion(list, s.selection);
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::size_t n = chosen_faces.size();

    std::optional<std::string> chosen;
    bool cleared = false;
    std::optional<std::string> use;
    ui.horizontal([&](kit::Ui& row) {
        row.add_space(16);
        row.label(n == 1 ? std::string("1 face selected") : fmt::format("{} faces selected", n), t.text);
        text_field::TextField field{.key = "field:unnamedName", .text = &s.text};
        field.hint(common ? std::string_view(*common) : std::string_view("Name…"));
        field.desired_width = 240;
        // The request is used up here. Left set, it would pull the focus back to the field on
        // every frame.
        field.take_focus = std::exchange(s.focus_request, false);
        const auto typed = field.show(row);
        const std::string_view trimmed = base::trim_white(s.text);
        // Typed text wins over the shared suggestion, and blanks count as nothing typed. With "  "
        // in the field and Ann suggested for every selected face, Enter names them Ann; with mixed
        // suggestions there is no name and the button is disabled.
        use = !trimmed.empty() ? std::optional<std::string>(trimmed) : common;
        if (typed.outcome == text_field::FieldOutcome::Submitted && use) chosen = use;
        if (typed.outcome == text_field::FieldOutcome::Cancelled) cleared = true;
        button::Button name_button;
        name_button.widget("unnamed:name");
        const std::string label = n == 1 ? std::string("Name face") : fmt::format("Name {} faces", n);
        name_button.label = label;
        name_button.enabled = use.has_value();
        if (name_button.show(row).clicked() && use) chosen = use;
        button::Button clear;
        clear.widget("unnamed:clear");
        clear.label = "Clear";
        if (clear.show(row).clicked()) cleared = true;
    });
    const auto names = scope.caches.person_names(scope.session.library.catalog);
    // Read after the field was shown, so the offers match what was typed in this frame.
    const std::vector<std::string> offered = completions(*names, s.text);
    if (!offered.empty())
        ui.horizontal([&](kit::Ui& row) {
            row.add_space(16);
            for (const auto& name : offered)
                if (people::plain_button(row, "unnamed:pick:" + name, name, 13, t.text_dim, 0).clicked()) chosen = name;
        });
    // A chosen name goes before clearing. Both end in the reset below, and with neither the
    // selection and text stay for the next frame.
    if (chosen) {
        name(scope, chosen_faces, *chosen);
    } else if (!cleared) {
        return;
    }
    s.selection.clear();
    s.text.clear();
    // Without an anchor, the next Shift-click starts a new selection instead of a range from the
    // old place.
    s.anchor.reset();
}

}  // namespace zorva::ui::panels::unnamed
