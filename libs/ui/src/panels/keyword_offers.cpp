// The keyword field's completion list: where it opens and which rows it shows, and the rows
// of existing keywords and of the keyword to create.

#include "zorva/ui/panels/keyword_offers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/keyword_chip.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::keywording {
namespace {

using i18n::tr;
using kit::Rect;

// offer_rows_in and offers_rect both build on these sizes: the first decides how many rows fit,
// the second how tall the frame is. A row drawn at another height would break both.
constexpr float OFFER_ROW = 24, OFFER_GAP = 2, OFFER_MARGIN = 4, OFFER_STROKE = 1, OFFER_RADIUS = 4;
// The frame's margins and outline around the rows; the separator's room above the create row.
constexpr float OFFER_FRAME = 2 * (OFFER_MARGIN + OFFER_STROKE), OFFER_SEPARATOR = 7;

// By language; one without its text yet shows the English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> NEW_INSIDE_TEXT = {"new, inside {}"};
constexpr std::array<std::string_view, i18n::Locale::COUNT> CREATE_KEYWORD_TEXT = {"Create the keyword “{}”"};

// Takes the language as a parameter instead of reading the current one. `value` is an argument and
// not part of the pattern, so braces inside a keyword are printed as they are.
std::string offer_text_in(const std::array<std::string_view, i18n::Locale::COUNT>& texts, i18n::Locale language,
                          std::string_view value) {
    const std::string_view t = texts[static_cast<std::size_t>(language)];
    return fmt::format(fmt::runtime(t.empty() ? texts[0] : t), value);
}

// Size 13 has to match the galley offer_row draws the name with, or the fitted name could overrun
// its row.
float offer_name_width(std::string_view text) {
    return kit::Galley::layout(text, {.size = 13, .family = kit::PROPORTIONAL_FAMILY}).size().x;
}

// Size 11.5 has to match the galley offer_row draws the parent with, since that text is placed
// from the right edge by its width.
float offer_parent_width(std::string_view text) {
    return kit::Galley::layout(text, {.size = 11.5f, .family = kit::PROPORTIONAL_FAMILY}).size().x;
}

// Whole rows that fit beside the field: a room of 200 with 10 extra gives (200 - 2 - 10) / 24 =
// 7.8, so 7. Too little room, a negative one or one that is not finite gives 0.
std::size_t offer_rows_in(float room, float extra) {
    const float q = std::floor((room - OFFER_GAP - extra) / OFFER_ROW);
    return std::isfinite(q) && q >= 1 ? static_cast<std::size_t>(q) : 0;
}

// "A|B|C" gives "C", and a path without a bar gives itself. The result is a view into `path`.
std::string_view offer_leaf(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? path : path.substr(bar + 1);
}

// "A|B|C" gives "A|B", and a top-level path gives an empty view, which callers take as no parent.
std::string_view offer_parent(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : path.substr(0, bar);
}

// One row: its background, the fitted name and, where it has room, the parent.
kit::Response offer_row(kit::Ui& ui, kit::Id id, float width, std::string_view label, std::string_view parent,
                        bool highlighted, const std::string& accessible) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Rect rect = ui.allocate_space({width, OFFER_ROW});
    const kit::Response r = ui.interact(rect, id, kit::Sense::click_only());
    // The accessible text is passed in separately, because the drawn name may be shortened and
    // leaves out the parent.
    widgets::announce_selected(ui.ctx(), r, accessible, highlighted);
    kit::Painter& p = ui.painter();
    // The highlight wins over hovering, so a highlighted row looks the same with the pointer on
    // it.
    if (highlighted) {
        p.rect_filled(rect, OFFER_RADIUS, t.selected);
    } else if (r.hovered()) {
        p.rect_filled(rect, OFFER_RADIUS, t.control_hover);
    }
    // The 16 taken off is the inset of 8 at each side of the row.
    const std::string name = chip_label(label, false, offer_name_width, width - 16);
    const kit::Galley g = kit::Galley::layout(name, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    p.galley({rect.min.x + 8, rect.center().y - g.size().y / 2}, g, t.text);
    // The parent is fitted into what the drawn name leaves free, so the name's galley has to be
    // laid out first. Without enough room the parent is left out.
    if (!parent.empty())
        if (const auto text = offer_parent_text(parent, rect.min.x, rect.max.x, g.size().x, offer_parent_width)) {
            const kit::Galley pg = kit::Galley::layout(*text, {.size = 11.5f, .family = kit::PROPORTIONAL_FAMILY});
            p.galley({rect.max.x - 8 - pg.size().x, rect.center().y - pg.size().y / 2}, pg, t.text_dim);
        }
    return r;
}

}  // namespace

OffersPlace place_offers(Rect screen, Rect anchor, std::size_t offers, bool create, std::optional<std::size_t> highlighted) {
    const std::size_t total = offers + (create ? 1 : 0);
    // The separator is drawn just between existing offers and the create row, so its room is
    // counted when both are there.
    const float extra = create && offers != 0 ? OFFER_FRAME + OFFER_SEPARATOR : OFFER_FRAME;
    const std::size_t below = offer_rows_in(screen.max.y - anchor.max.y, extra);
    const std::size_t above_rows = offer_rows_in(anchor.min.y - screen.min.y, extra);
    OffersPlace place;
    // Below is preferred: the list goes above when the rows do not all fit below and there is
    // strictly more room above. With equal room it stays below.
    place.above = below < total && above_rows > below;
    const std::size_t side = place.above ? above_rows : below;
    // At least one row is placed even when neither side has room. That also keeps the subtraction
    // of the create row below from wrapping under zero.
    place.rows = side == 0 ? 1 : std::min(side, std::max<std::size_t>(total, 1));
    // The create row always keeps its place.
    const std::size_t list_rows = place.rows - (create ? 1 : 0);
    place.visible = std::min(offers, list_rows);
    // `highlighted` counts from 1. With 8 offers, a create row and 5 rows, 4 are left for the
    // list; highlighting the 6th gives a reach of 2, so the 3rd to 6th offers show with the
    // highlighted one last. `last_page` stops the window from running past the end.
    if (highlighted && *highlighted >= 1) {
        const std::size_t last_page = offers - place.visible;
        const std::size_t reach = *highlighted > list_rows ? *highlighted - list_rows : 0;
        place.first = std::min(last_page, reach);
    }
    return place;
}

// The 10 taken off equals OFFER_FRAME, which offers_rect adds back, so the framed list is as wide
// as the field unless the minimum of 60 applies.
float offers_width(float anchor_width) { return std::max(anchor_width - 10, 60.0f); }

// Sizes the frame for the rows placed: 4 offers and the create row take 5 * 24 + 7 + 10 = 137. The
// separator depends on the offers visible, so a list cut down to the create row has none.
Rect offers_rect(Rect anchor, const OffersPlace& place, bool create) {
    const float rows = static_cast<float>(place.visible + (create ? 1 : 0)) * OFFER_ROW;
    const float separator = create && place.visible != 0 ? OFFER_SEPARATOR : 0;
    const kit::Vec2 size{offers_width(anchor.width()) + OFFER_FRAME, rows + separator + OFFER_FRAME};
    // Opened above, the list is placed by its bottom edge, so it stays OFFER_GAP from the field
    // whatever its height.
    if (place.above) return Rect::from_min_size({anchor.min.x, anchor.min.y - OFFER_GAP - size.y}, size);
    return Rect::from_min_size({anchor.min.x, anchor.max.y + OFFER_GAP}, size);
}

std::optional<std::string> offer_parent_text(std::string_view parent, float left, float right, float label_width,
                                             float (*measure)(std::string_view)) {
    // Leaves 8 at each edge and 10 between name and parent: a row from 0 to 200 with a name of 100
    // leaves 192 - 118 = 74.
    const float room = (right - 8) - (left + 8 + label_width + 10);
    // Written as a negated comparison so that a room that is not a number is refused as well.
    if (!(room >= 30)) return std::nullopt;
    return chip_label(parent, false, measure, room);
}

// Splits the offers into existing ones and the one to create, places and sizes the list, then
// draws it. The choice stays empty unless a row is clicked or activated in this pass.
OffersShown offers_below(kit::Ui& ui, Rect anchor, std::span<const Offer> offers, std::optional<std::string_view> highlighted) {
    kit::Context& ctx = ui.ctx();
    // Pointers into the caller's offers; `offers` has to stay unchanged until the call returns.
    std::vector<const std::string*> existing;
    const Offer* create = nullptr;
    for (const Offer& o : offers) {
        if (o.create) {
            create = &o;
        } else {
            existing.push_back(&o.keyword);
        }
    }
    std::optional<std::size_t> position;
    // Turned into the 1-based position place_offers expects. Paths are compared exactly, case
    // included, and the create row is not searched, so it cannot become the highlighted position.
    if (highlighted)
        for (std::size_t i = 0; i < existing.size() && !position; ++i)
            if (*existing[i] == *highlighted) position = i + 1;
    const OffersPlace place = place_offers(kit::screen_rect(), anchor, existing.size(), create != nullptr, position);
    const Rect rect = offers_rect(anchor, place, create != nullptr);
    const float width = offers_width(anchor.width());
    OffersShown result{{}, rect};
    kit::topmost_layer(ctx, kit::Id::of("keyword-offers"), rect, [&](kit::Ui& layer) {
        const theme::Tokens t = theme::tokens(ctx);
        kit::Painter& p = layer.painter();
        p.rect_filled(rect, OFFER_RADIUS, t.panel_dark);
        p.rect_stroke(rect.shrink(OFFER_STROKE / 2), OFFER_RADIUS, {OFFER_STROKE, t.control_border});
        const float inset = OFFER_MARGIN + OFFER_STROKE;
        layer.child_at(rect.shrink(inset), kit::Direction::TopDown, [&](kit::Ui& list) {
            // Rows have to touch: offers_rect adds no room for gaps between them, so any vertical
            // spacing would push the last rows out of the frame.
            list.set_spacing({list.spacing().x, 0});
            for (std::size_t i = place.first; i < place.first + place.visible; ++i) {
                const std::string& path = *existing[i];
                const bool lit = highlighted && path == *highlighted;
                // The id comes from the lower-cased path and not from the row's position, so a row
                // keeps its identity when the window scrolls or the offers change.
                const kit::Response r = offer_row(list, kit::Id::of("keyword-offer").with(base::to_lower(path)), width,
                                                  offer_leaf(path), offer_parent(path), lit, shown(path));
                widgets::register_widget(ctx, "kwComplete:", path, r.rect);
                if (lit) widgets::register_widget(ctx, "kwCompleteAt:", path, r.rect);
                if (r.clicked() || r.activated()) result.choice = {OfferChoice::Kind::Offer, path};
            }
            // Leaves just this drawing callback; the rows above are already done and the result is
            // still returned.
            if (!create) return;
            if (place.visible != 0) {
                // 3 + 1 + 3 makes up OFFER_SEPARATOR; the frame's height counts on that sum.
                list.add_space(3);
                const Rect line = list.allocate_space({width, 1});
                list.painter().rect_filled(line, 0, t.field_border);
                list.add_space(3);
            }
            const std::string_view path = create->keyword;
            const std::string accessible = create_keyword_text_in(i18n::language(), shown(path));
            const kit::Response r =
                offer_row(list, kit::Id::of("keyword-offer-create"), width, offer_leaf(path), {}, false, accessible);
            const std::string_view parent = offer_parent(path);
            const std::string hint = parent.empty() ? std::string(tr("new keyword"))
                                                    : new_inside_text_in(i18n::language(), shown(parent));
            const kit::Galley g = kit::Galley::layout(hint, {.size = 11.5f, .family = kit::PROPORTIONAL_FAMILY});
            list.painter().galley({r.rect.max.x - 8 - g.size().x, r.rect.center().y - g.size().y / 2}, g, t.text_dim);
            widgets::register_widget(ctx, "kwCompleteCreate", r.rect);
            // The tooltip speaks of the Return key, so it is left off while an existing keyword is
            // highlighted.
            if (!highlighted) list.on_hover_text(r, tr("Return creates this keyword and gives it to the selected photos"));
            // Carries no path, unlike an existing offer: the path to create is in the Offer the
            // caller passed in.
            if (r.clicked() || r.activated()) result.choice = {OfferChoice::Kind::Create, {}};
        });
    });
    return result;
}

std::string new_inside_text_in(i18n::Locale language, std::string_view parent) {
    return offer_text_in(NEW_INSIDE_TEXT, language, parent);
}

std::string create_keyword_text_in(i18n::Locale language, std::string_view path) {
    return offer_text_in(CREATE_KEYWORD_TEXT, language, path);
}

}  // namespace zorva::ui::keywording
