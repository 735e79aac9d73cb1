// The People view: the header strip, the filter chips, the naming bar, then one scrolling page
// of person cards and the unnamed faces under them, only the rows in sight laid out; a
// person's page instead while one is open.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::people {

namespace {

using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using nlohmann::json;

constexpr float GAP = 14;
constexpr float MARGIN = 20;
constexpr Color32 WHITE{255, 255, 255, 255};
constexpr Color32 BADGE_FILL{0, 0, 0, 175};

void header(const ViewScope& scope, kit::Ui& ui, const std::vector<catalog::query::Person>& people) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Rect strip = ui.allocate_space({ui.available_width(), 44});
    const float mid = strip.center().y;
    const kit::Galley title = kit::Galley::layout(tr("Named People"), font(15, true));
    ui.painter().galley({strip.min.x + MARGIN, mid - title.size().y / 2}, title, t.text);
    const auto& last = scope.state.runtime.library.last_person;
    // The way back is offered only while the last person is still in the list by exactly that
    // name, so a renamed person, or one the list leaves out, gets no button.
    if (last && std::ranges::any_of(people, [&](const auto& p) { return p.name == *last; })) {
        // The name is cut to 224 first and the button sized from the cut text, so a long name
        // cannot push the button across the strip. The extra 44 is room around the text.
        const std::string shown = fit(*last, font(13), 224);
        const float width = kit::Galley::layout(shown, font(13)).size().x + 44;
        const Rect at{{strip.min.x + MARGIN + title.size().x + 14, mid - 12}, {strip.min.x + MARGIN + title.size().x + 14 + width, mid + 12}};
        // Filled inside the closure and read right after it, which relies on child_at running the
        // closure before it returns.
        std::optional<kit::Response> clicked;
        ui.child_at(at, kit::Direction::LeftToRight, [&](kit::Ui& spot) {
            clicked = widgets::arrow_button(spot, shown, icons::Icon::ChevronRight, false, "Back to this person");
        });
        widgets::register_widget(ui.ctx(), "people:last", clicked->rect);
        ui.on_hover_text(*clicked, tr("Back to this person"));
        if (clicked->clicked()) (void)scope.commands.run_typed("view.person", json{{"name", *last}});
    }
    text_at(ui.painter(), {strip.max.x - MARGIN, mid}, std::to_string(people.size()), font(13), t.text_weak, Edge::Right);
}

// `rect` starts with a square of side `w` for the face; the name and the photo count go below it.
// `ppp` turns the side into screen pixels for the picture.
void card(const ViewScope& scope, kit::Ui& ui, const catalog::query::Person& person, Rect rect, float w, float ppp) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // The id comes from the name and not from the position, so a card keeps its interaction state
    // when the list is reordered or the columns change.
    const kit::Response r = ui.interact(rect, kit::Id::of("person-card").with(person.name), kit::Sense::click_only());
    widgets::announce(ctx, r, person.name);
    widgets::register_widget(ctx, "person:", person.name, rect);
    kit::Painter& p = ui.painter();
    const Rect square = Rect::from_min_size(rect.min, {w, w});
    // Painted first, so the card shows a plain dark square until its picture is there.
    p.rect_filled(square, 3, t.panel_dark);
    const auto& f = person.face;
    // The session turns the face's own rectangle into the box to cut out, and that box is what
    // gets rendered.
    const auto view = scope.session.face_view(person.photo, {f.x0, f.y0, f.x1, f.y1});
    face_picture(scope.session, scope.bridge.renderer(), p, person.photo.value, {view[0], view[1], view[2], view[3]}, square, w * ppp);

    const kit::Galley count = kit::Galley::layout(badge(person.count), font(11.5f));
    // The badge has 5 of padding at the sides and 3 above and below, which leaves it 4 from the
    // square's right edge and 5 from its bottom.
    const Pos2 origin{square.max.x - count.size().x - 14, square.max.y - count.size().y - 11};
    p.rect_filled({origin, {origin.x + count.size().x + 10, origin.y + count.size().y + 6}}, 4, BADGE_FILL);
    p.galley({origin.x + 5, origin.y + 3}, count, WHITE);

    // The ring for the person being filtered on wins over the hover outline, so a card has at most
    // one outline. Case is ignored, so a filter spelled with other capitals still marks its card.
    const auto& filtered = scope.session.library.view.filter.person;
    if (filtered && same_ignoring_ascii_case(*filtered, person.name))
        p.rect_stroke(square, 3, {2, WHITE});
    else if (r.hovered())
        p.rect_stroke(square, 3, {1, t.text_weak});
    // The name is measured with the same font it is drawn in; changing one without the other would
    // make it overrun the card or be cut too early.
    text_at(p, {rect.min.x + 2, rect.min.y + w + 14}, fit(person.name, font(13, true), w), font(13, true), t.text);
    text_at(p, {rect.min.x + 2, rect.min.y + w + 32}, chips::photos_text(person.count), font(12), t.text_weak);
    ui.on_hover_text(r, fmt::format(fmt::runtime(tr("{name} — show their photos")), fmt::arg("name", person.name)));
    ui.context_menu(r, [&](kit::Ui& menu) {
        const kit::Response rename = widgets::menu_row(menu, std::string(tr("Rename Person…")), 180);
        widgets::register_widget(ctx, "personMenu:rename", rename.rect);
        if (rename.clicked()) {
            open_rename(scope.state, person.name);
            kit::close_current_menu();
        }
    });
    if (r.clicked()) (void)scope.commands.run_typed("view.person", json{{"name", person.name}});
}

// Reserves the height of the whole page at once and computes each position from its index. That
// gives the scroll area its full length while only the rows in sight are laid out.
void page(const unnamed::UnnamedScope& scope, kit::Ui& body, const std::vector<catalog::query::Person>& people,
          const unnamed::Unnamed& faces) {
    const theme::Tokens t = theme::tokens(body.ctx());
    const Sizes s = sizes(scope.state.thumb_size);
    const float w = s.card, u = s.tile, ppp = pixels_per_point();
    const float A = body.available_width();
    // Margins of 20 on both sides minus the gap the last column does not need make 26. Cards of
    // 172 have a pitch of 186, so a width of 800 holds four: 4 * 186 + 26 = 770.
    const std::size_t n = columns(A, 26, w + GAP), m = columns(A, 26, u + GAP);
    // Divides rounding up, so a part-filled row counts: nine people in four columns give (9 + 3) /
    // 4 = 3 rows. Both divisors are at least 1, as columns() guarantees.
    const std::size_t card_rows = (people.size() + n - 1) / n, tile_rows = (faces.faces.size() + m - 1) / m;
    // The 40 below each square holds the two lines of text and the space to the next row.
    const float card_pitch = w + 40, tile_pitch = u + GAP;
    // With nobody named, 46 makes room for the one-line hint drawn in place of the cards.
    const float people_height = people.empty() ? 46 : static_cast<float>(card_rows) * card_pitch + 26;
    // The 70 after the people part is taken by the dividing line and the section header, and 20 is
    // left under the last row. The tile offsets below use the same 70 and must change with it.
    const Rect all = body.allocate_space({A, people_height + 70 + static_cast<float>(tile_rows) * tile_pitch + 20});
    const Rect view = body.painter().clip_rect();
    // The clip rectangle in the page's own coordinates. The page's origin moves as it scrolls, so
    // the difference tells which part is in sight.
    const float top = view.min.y - all.min.y, bottom = view.max.y - all.min.y;
    kit::Painter& p = body.painter();
    std::size_t drawn = 0;

    if (people.empty())
        text_at(p, {all.min.x + MARGIN, all.min.y + 24}, tr("No named people yet. Name the faces below to start."), font(13), t.text_weak);
    const Rows cards = visible_rows(top, bottom, MARGIN, card_pitch, card_rows);
    // The range covers whole rows, so the end is also held to the number of people, as the last
    // row may be part-filled.
    for (std::size_t k = cards.first * n; k < std::min(people.size(), cards.last * n); ++k) {
        const Pos2 at{all.min.x + MARGIN + static_cast<float>(k % n) * (w + GAP), all.min.y + MARGIN + static_cast<float>(k / n) * card_pitch};
        card(scope, body, people[k], Rect::from_min_size(at, {w, w + 26}), w, ppp);
    }
    // Counts whole rows, so it can exceed the cards drawn: nine people in three rows of four count
    // as 12.
    drawn += (cards.last - cards.first) * n;

    const float line = all.min.y + people_height;
    p.line_segment({all.min.x + MARGIN, line}, {all.max.x - MARGIN, line}, {1, t.control_border});
    unnamed::section_header(scope, body, faces, all.min.x + MARGIN, line + 14, all.max.x - MARGIN);
    const Rows tiles = visible_rows(top, bottom, people_height + 70, tile_pitch, tile_rows);
    for (std::size_t k = tiles.first * m; k < std::min(faces.faces.size(), tiles.last * m); ++k) {
        const Pos2 at{all.min.x + MARGIN + static_cast<float>(k % m) * tile_pitch, line + 70 + static_cast<float>(k / m) * tile_pitch};
        unnamed::tile(scope, body, faces, k, Rect::from_min_size(at, {u, u}), faces.faces[k], ppp);
    }
    drawn += (tiles.last - tiles.first) * m;
    // Called once with cards and tiles added together, since both draw on the same renderer.
    want_face_pictures(scope.bridge.renderer(), drawn);
}

}  // namespace

void show(const unnamed::UnnamedScope& scope, kit::Ui& ui) {
    // A copy, because person::show works from a view of this name and may clear the state's own
    // while it runs.
    if (const auto open = scope.state.runtime.library.shown_person) {
        person::show(scope, scope.faces, ui, *open);
        return;
    }
    const auto people = scope.caches.people(scope.session);
    header(scope, ui, *people);
    (void)faces::setup_banner(scope, scope.faces, ui);
    const auto& library = scope.session.library;
    // Kept in a variable because the chips are drawn here and later also decide which empty
    // message fits.
    const auto chips = engine::view::filter_chips(library.view.filter, library.catalog);
    chips::show(scope, ui, chips);
    unnamed::naming_bar(scope, ui);
    const unnamed::SharedUnnamed faces = unnamed::faces(scope, ui.ctx().input().time());
    // Taken after the bars above have been laid out, so it is what they leave of the panel.
    const Rect rest{ui.cursor(), ui.max_rect().max};
    // The page is replaced by a message only when there are neither people nor faces. With chips
    // showing, the filter may be the cause, so the message points there.
    if (people->empty() && faces->faces.empty()) {
        if (!chips.empty())
            empty_message::show(ui, rest, "No named people in these photos", "Remove a filter above, or choose Clear all");
        else
            empty_message::show(ui, rest, "No people yet",
                                "Face names written to XMP by Lightroom and other apps show up here, and faces found in "
                                "your photos can be named.");
        return;
    }
    // A negative remainder, when the bars use up the panel, becomes a height of 0. The closure
    // borrows `people` and `faces`, which live until this function returns.
    ui.scroll_area("people-page", std::max(rest.height(), 0.0f), kit::ScrollOptions{.shrink = false},
                   [&](kit::Ui& body) { page(scope, body, *people, *faces); });
}

}  // namespace zorva::ui::panels::people
