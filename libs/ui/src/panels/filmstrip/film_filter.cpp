// The filmstrip's quick filter, placed from the strip's right edge leftwards.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/query/filter.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/json/codec.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/filmstrip/film_filter.h"
#include "zorva/ui/panels/bars/filterbar.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::film_filter {
namespace {

using catalog::query::RatingOp;
using i18n::tr;
using kit::Rect;
using nlohmann::json;

// Draws the quick filter row and turns clicks on it into user commands. show() copies the
// library's filter once and draws from that copy: the photo count at the left, a clear button at
// the right while the filter yields chips, then flag toggles, stars and caption, placed by an edge
// that moves leftwards. A click on a toggle or star leaves its parameters in `send`, and the
// command runs after the whole strip is drawn. star_params() and star_text() supply what a star
// sends and says.
constexpr kit::Color32 STRIP{32, 32, 32, 255};

// Per language, in locale order; the languages without a form of their own use English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> STAR_TEXT = {
    "Only photos rated {op} {n} stars (click again to show all)",
    "仅显示评分 {op} {n} 星的照片（再次点击显示全部）",
    "僅顯示評分 {op} {n} 星的照片（再次點按顯示全部）",
    "評価 {op} {n} の写真のみ（もう一度クリックですべて表示）",
    "Somente fotos com classificação {op} {n} estrelas (clique de novo para mostrar todas)",
    "Solo fotos con valoración {op} {n} estrellas (haz clic de nuevo para mostrar todas)",
    "Nur Fotos mit Bewertung {op} {n} Sterne (erneut klicken, um alle zu zeigen)",
    "Only photos rated {op} {n} stars (click again to show all)",
    "Seulement les photos notées {op} {n} étoiles (cliquez à nouveau pour tout afficher)",
    "Only photos rated {op} {n} stars (click again to show all)",
    "Only photos rated {op} {n} stars (click again to show all)",
    "Only photos rated {op} {n} stars (click again to show all)",
    "Solo foto con valutazione {op} {n} stelle (fai di nuovo clic per mostrarle tutte)",
    "Only photos rated {op} {n} stars (click again to show all)",
};

// The toggles' hover texts.
// translated
constexpr std::string_view TIPS[] = {"Only rejected photos", "Only picked photos"};

// Built on the first call and shared from then on, so the count, the clear button and the caption
// are measured and drawn with one layout.
const kit::TextLayout& font() {
    static const kit::TextLayout f{.size = 12, .family = kit::PROPORTIONAL_FAMILY};
    return f;
}

}  // namespace

json star_params(std::uint8_t n, const catalog::query::Filter& filter) {
    // Clicking the star that equals the rating takes the rating off and puts the operator back to
    // atLeast. With a rating of 3, star 3 sends rating 0, while star 4 sends rating 4 and keeps
    // the current operator.
    if (n == filter.rating) return {{"rating", 0}, {"ratingOp", "atLeast"}};
    return {{"rating", n}, {"ratingOp", zorva::json::Codec<RatingOp>::name_of(filter.rating_op)}};
}

std::string star_text(RatingOp op, std::uint8_t n) {
    // The pattern is picked at run time, so fmt can't check its placeholders while compiling: a
    // translation with a misspelt {op} or {n} throws when the text is formatted. The table is
    // indexed by the language's number, so its rows must keep the locale order.
    return fmt::format(fmt::runtime(STAR_TEXT[static_cast<std::size_t>(i18n::language())]),
                       fmt::arg("op", filterbar::rating_symbol(op)), fmt::arg("n", n));
}

void show(const ViewScope& view, kit::Ui& ui, Rect rect) {
    // A copy, so that widgets drawn after a click on the clear button still compare against the
    // filter the count was drawn with.
    const catalog::query::Filter filter = view.session.library.view.filter;
    const bool active = !engine::view::filter_chips(filter, view.session.library.catalog).empty();
    const std::size_t visible = view.session.visible_photos();
    const std::optional<std::size_t> total = view.session.source_total();
    // Holds the parameters of a clicked toggle or star until the strip is finished. It has room
    // for one set; a later click in the same pass would replace it.
    std::optional<json> send;
    ui.child_at(rect, kit::Direction::LeftToRight, [&](kit::Ui& strip) {
        kit::Context& ctx = strip.ctx();
        // The strip is dark in every theme: a light theme's dark texts would not show on it.
        const theme::Tokens t = theme::tokens_on_dark(ctx);
        kit::Painter& p = strip.painter();
        p.rect_filled(rect, 0, STRIP);
        const float top = rect.min.y + 2, bottom = rect.max.y - 2, cy = rect.center().y;
        const auto span = [&](float x0, float x1) { return Rect{{x0, top}, {x1, bottom}}; };

        const std::string count_line = chips::count_text(visible, total, active);
        const kit::Galley count = kit::Galley::layout(count_line, font());
        const kit::Pos2 count_at{rect.min.x + 12, cy - count.size().y / 2};
        p.galley(count_at, count, active ? t.text : t.text_weak);
        // The count is painted text without an interaction, so it is registered by hand with its
        // wording and rectangle.
        ctx.register_widget({kit::Id::of("film-filter-count"), kit::Role::Label, count_line, std::nullopt, false, true,
                             std::nullopt, Rect::from_min_size(count_at, count.size())});

        if (active) {
            const Rect r = span(rect.max.x - 74, rect.max.x - 10);
            const kit::Response resp = strip.interact(r, kit::Id::of("film-filter-clear"), kit::Sense::click_only());
            widgets::register_widget(ctx, "film-filter:clear", r);
            const std::string_view clear = tr("Clear");
            widgets::announce(ctx, resp, clear);
            if (resp.hovered()) p.rect_filled(r, 4, t.control_hover);
            const kit::Galley g = kit::Galley::layout(clear, font());
            p.galley(r.center() - g.size() * 0.5f, g, t.accent);
            strip.on_hover_text(resp, tr("Show all photos again"));
            if (resp.clicked()) view.commands.run_for_user("library.clearFilter", json::object());
        }

        struct Toggle {
            std::string_view value;
            icons::Icon icon;
            std::string_view tip;
            kit::Color32 on;
        };
        // Placement runs from the right, so the first entry, reject, ends up rightmost and pick
        // lies to its left.
        const Toggle toggles[] = {{"reject", icons::Icon::FlagRejected, TIPS[0], t.danger},
                                  {"pick", icons::Icon::Flag, TIPS[1], t.text_strong}};
        // The clear button's place stays reserved while it is hidden, so nothing shifts when it
        // appears. With the strip's right edge at 1000, clear spans 926 to 990, reject 890 to 916,
        // pick 864 to 890, and star 5 starts at 836.
        float right = rect.max.x - 84;
        for (const Toggle& toggle : toggles) {
            const Rect r = span(right - 26, right);
            right -= 26;
            const std::string name = fmt::format("film-filter:{}", toggle.value);
            const kit::Response resp = strip.interact(r, kit::Id::of(name), kit::Sense::click_only());
            widgets::register_widget(ctx, name, r);
            const json params = filterbar::flag_params(toggle.value, filter);
            // The highlight is read from what a click would send: a null flag means the click
            // takes the flag filter off, so this toggle is on now. Look and command thus come from
            // one object; at() throws if the "flag" key is missing.
            const bool selected = params.at("flag").is_null();
            const std::string_view tip = tr(toggle.tip);
            widgets::announce_selected(ctx, resp, tip, selected);
            filterbar::toggle_back(p, t, r, 4, selected, resp.hovered());
            const Rect icon{{r.min.x + 5, r.min.y + 4}, {r.max.x - 5, r.max.y - 4}};
            icons::paint_with(p, icon, toggle.icon, selected ? toggle.on : resp.hovered() ? t.text_dim : t.icon);
            strip.on_hover_text(resp, tip);
            if (resp.clicked()) send = params;
        }

        right -= 10;
        // Counts down because star 5 is the rightmost. The unsigned counter stops at 0 and so
        // doesn't wrap.
        for (std::uint8_t n = 5; n >= 1; --n) {
            const Rect r = span(right - 18, right);
            right -= 18;
            const std::string name = fmt::format("film-filter:star{}", n);
            const kit::Response resp =
                strip.interact(r, kit::Id::of("film-filter-star").with(std::uint64_t{n}), kit::Sense::click_only());
            widgets::register_widget(ctx, name, r);
            const std::string text = star_text(filter.rating_op, n);
            // With a rating of 3, stars 1 to 3 are filled but star 3 alone is announced as
            // selected, as it is the one whose click clears the rating.
            widgets::announce_selected(ctx, resp, text, filter.rating == n);
            const bool on = n <= filter.rating;
            icons::paint_with(p, Rect::from_center_size(r.center(), {14, 14}),
                              on ? icons::Icon::StarFilled : icons::Icon::Star,
                              on ? t.star : resp.hovered() ? t.text_dim : t.icon);
            strip.on_hover_text(resp, text);
            if (resp.clicked()) send = star_params(n, filter);
        }

        const kit::Galley caption = kit::Galley::layout(tr("Filter:"), font());
        // After the last star `right` is that star's left edge; the caption is measured first so
        // that it ends 4 points before it.
        p.galley({right - 4 - caption.size().x, cy - caption.size().y / 2}, caption, t.text_weak);
    });
    if (send) view.commands.run_for_user("library.filter", *send);
}

}  // namespace zorva::ui::panels::film_filter
