// The Compare, Survey and Reference frames: their tiles laid out in the centre area, the
// clicks and menus on them, the survey's grid with its remove buttons and count.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::compare {

namespace {

using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using nlohmann::json;
using render::Slot;
using state::ViewMode;

// The empty views' titles and hints, and the tiles' labels.
// translated
constexpr std::array<std::string_view, 6> EMPTY = {
    "Nothing to compare", "Select two photos, then choose View → Compare (Shift+C)",
    "Nothing to survey",  "Select photos, then choose View → Survey (N)",
    "No reference photo", "Right-click a photo ▸ Set as Reference Photo, then View → Reference View (Shift+R)"};
// translated
constexpr std::array<std::string_view, 4> LABELS = {"Select", "Candidate", "Reference", "Active"};

// Turns two corners into a position and a size: corners (10, 20) and (110, 70) become 10, 20, 100,
// 50.
NamedRect named(const char* name, Rect r) { return {name, r.min.x, r.min.y, r.width(), r.height()}; }

Color32 token_or(kit::Context& ctx, Color32 theme::Tokens::*entry, Color32 fallback) {
    // The token is chosen by a member pointer, so it is read only when a theme kind is set;
    // otherwise the caller's fixed colour is used.
    return theme::kind(ctx) ? theme::tokens(ctx).*entry : fallback;
}

// The filmstrip in its band at the bottom; the views' area above it, kept as the canvas.
Rect view_area(const detail::LoupeFrameScope& scope, kit::Ui& ui) {
    Rect area = ui.max_rect();
    if (scope.state.filmstrip) {
        // If the space is lower than the strip, the views' area shrinks to zero height and the
        // strip starts at the top, so the two never overlap.
        area.max.y = std::max(area.min.y, area.max.y - detail::FILMSTRIP_HEIGHT);
        detail::filmstrip(scope.film, ui, Rect{{area.min.x, area.max.y}, ui.max_rect().max});
    }
    scope.bridge.geometry().canvas_rect = named("canvas", area);
    return area;
}

struct TwoTiles {
    Rect inner, left, right;
};

// Leaves an 18 point margin and a 16 point gap between the tiles. For an area from 0 to 1000 the
// left tile runs from 18 to 492 and the right one from 508 to 982. Below that minimum both widths
// become zero instead of negative.
TwoTiles two_tiles(Rect area) {
    const Rect inner = area.shrink(18);
    const float w = std::max((inner.width() - 16) / 2, 0.0f);
    return {inner, {inner.min, {inner.min.x + w, inner.max.y}}, {{inner.max.x - w, inner.min.y}, inner.max}};
}

void divider(kit::Ui& ui, Rect inner) {
    // The middle of the inner rectangle falls in the gap between the tiles, at 500 in an area 1000
    // wide, so the line crosses neither picture.
    const float x = (inner.min.x + inner.max.x) / 2;
    ui.painter().line_segment({x, inner.min.y}, {x, inner.max.y},
                              {1.0f, token_or(ui.ctx(), &theme::Tokens::bar_edge, Color32{28, 28, 28, 255})});
}

// The image rectangle of a tile's response.
NamedRect image_of(const kit::Response& r) { return named("image", r.rect); }

// "Showing {} of {}" in the UI language's word order.
std::string showing_text(std::size_t shown, std::size_t total) {
    using i18n::Locale;
    // The whole sentence is chosen per language because the order of the numbers can differ:
    // Japanese puts the total first, so its arguments are swapped.
    switch (i18n::language()) {
        case Locale::SimplifiedChinese: return fmt::format("显示 {} / {}", shown, total);
        case Locale::TraditionalChinese: return fmt::format("顯示 {} / {}", shown, total);
        case Locale::Japanese: return fmt::format("{} 枚中 {} 枚を表示", total, shown);
        case Locale::Portuguese: return fmt::format("Mostrando {} de {}", shown, total);
        case Locale::Spanish: return fmt::format("Mostrando {} de {}", shown, total);
        case Locale::German: return fmt::format("{} von {} angezeigt", shown, total);
        case Locale::Russian: return fmt::format("Показано {} из {}", shown, total);
        case Locale::French: return fmt::format("{} sur {} affichées", shown, total);
        case Locale::Ukrainian: return fmt::format("Показано {} з {}", shown, total);
        case Locale::Polish: return fmt::format("Wyświetlono {} z {}", shown, total);
        case Locale::Czech: return fmt::format("Zobrazeno {} z {}", shown, total);
        case Locale::Italian: return fmt::format("{} di {} mostrate", shown, total);
        case Locale::Georgian: return fmt::format("ნაჩვენებია {} / {}", shown, total);
        default: return fmt::format("Showing {} of {}", shown, total);
    }
}

// The survey's remove button over a hovered tile's image.
void remove_button(const ViewScope& scope, kit::Ui& ui, PhotoId photo, Rect image) {
    // A 20 by 20 point square, set 6 points in from the picture's top right corner rather than the
    // tile's.
    const Rect button{{image.max.x - 26, image.min.y + 6}, {image.max.x - 6, image.min.y + 26}};
    const kit::Id id = kit::Id::of("survey-x").with(photo.value);
    // Above the tile, which would otherwise take the press.
    const kit::Response r = ui.interact(button, id, kit::Sense::click_only().above());
    const std::string label(tr("Remove from survey"));
    ui.ctx().register_widget({r.id, kit::Role::Button, label, std::nullopt, false, true, std::nullopt, button});
    widgets::register_widget(ui.ctx(), "button:surveyRemove:" + std::to_string(photo.value), button);
    ui.on_hover_text(r, label);
    kit::Painter& painter = ui.painter();
    painter.circle_filled(button.center(), 10, Color32{0, 0, 0, static_cast<std::uint8_t>(r.hovered() ? 230 : 160)});
    icons::paint_with(painter, button.shrink(4), icons::Icon::Close,
                      token_or(ui.ctx(), &theme::Tokens::text, Color32{226, 226, 226, 255}));
    // The toggle mode acts on this one photo and leaves the rest of the selection alone, unlike
    // the double click in show_survey, which sends the same command without a mode.
    if (r.clicked()) scope.commands.run_for_user("library.select", json{{"ids", json::array({photo.value})}, {"mode", "toggle"}});
}

}  // namespace

// Tries each column count and keeps the one with the largest picture side, taking 1.5 times the
// row height as the width a row allows. For 5 photos in 1200 by 800, one column gives 240, two
// give 400, three also give 400 and four give 300. Only a strictly larger side replaces the best,
// so the result is two. With no photos it returns 1, which callers can divide by.
std::size_t survey_columns(double width, double height, std::size_t n) {
    std::size_t best = 1;
    double best_side = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 1; c <= n; ++c) {
        // Rounds up, so a partly filled last row counts in full: 5 photos in 2 columns need 3
        // rows.
        const auto rows = static_cast<double>((n + c - 1) / c);
        const double side = std::min(width / static_cast<double>(c), 1.5 * height / rows);
        if (side > best_side) {
            best_side = side;
            best = c;
        }
    }
    return best;
}

void show_compare(const detail::LoupeFrameScope& scope, kit::Ui& ui) {
    const Rect area = view_area(scope, ui);
    const auto pair = compare_pair(scope);
    // Returns before the tiles, so with no pair the reported image rectangle is not updated here.
    if (!pair) {
        empty_message::show(ui, area, EMPTY[0], EMPTY[1]);
        return;
    }
    const TwoTiles t = two_tiles(area);
    const struct {
        PhotoId photo;
        Rect rect;
        std::uint8_t k;
        // The number k is the tile's slot: the renderer's textures, the sharp window and the pill
        // are all kept by it, so select and candidate must not share one.
        std::string_view label;
    } tiles[] = {{pair->select, t.left, 0, LABELS[0]}, {pair->candidate, t.right, 1, LABELS[1]}};
    for (const auto& tile : tiles) {
        // Read again for each tile because photo_tile may change the shared zoom. A zoom gesture
        // on the left tile thus reaches the right one in the same frame.
        const state::Zoom zoom = scope.state.zoom;
        const kit::Response r = photo_tile(scope, ui, tile.photo, Slot::compare(tile.k), tile.rect, tile.label, zoom);
        if (r.clicked()) select_pair(scope, pair->select, pair->candidate, tile.photo);
        // Compares with the zoom from before this tile was drawn: from fit it goes to 100 percent,
        // and from any other zoom back to fit.
        if (r.double_clicked()) scope.state.zoom = zoom == state::Zoom::fit() ? state::Zoom::with_percent(100) : state::Zoom::fit();
        ui.context_menu(r, [&](kit::Ui& menu) {
            // The tiles were filled from the pair before the loop, so swapping from the first
            // tile's menu does not change what the second one draws in this frame.
            if (menu.selectable(false, tr("Swap")).clicked()) (void)swap(scope);
            if (menu.selectable(false, tr("Make Candidate the Select")).clicked()) (void)make_select(scope);
            widgets::menu_separator(menu);
            grid::context_menu(scope.film, menu, tile.photo);
        });
        if (tile.k == 1) scope.bridge.geometry().image_rect = image_of(r);
    }
    divider(ui, t.inner);
}

void show_reference(const detail::LoupeFrameScope& scope, kit::Ui& ui) {
    const Rect area = view_area(scope, ui);
    const auto reference = scope.state.runtime.library.reference;
    const auto active = scope.session.active();
    // The stored reference is only an id, so it is looked up in the catalogue as well; a photo
    // that is no longer there leads to the empty view.
    if (!reference || !scope.session.library.catalog.photo(*reference) || !active) {
        empty_message::show(ui, area, EMPTY[4], EMPTY[5]);
        return;
    }
    const TwoTiles t = two_tiles(area);
    const state::Zoom zoom = scope.state.zoom;
    const kit::Response left = photo_tile(scope, ui, *reference, Slot::compare(0), t.left, LABELS[2], zoom);
    const kit::Response right = photo_tile(scope, ui, *active, Slot::compare(1), t.right, LABELS[3], zoom);
    // The active photo's tile, not the reference, supplies the reported image rectangle, as the
    // candidate's does in show_compare.
    scope.bridge.geometry().image_rect = image_of(right);
    ui.context_menu(left, [&](kit::Ui& menu) {
        if (menu.selectable(false, tr("Clear Reference")).clicked()) {
            scope.state.runtime.library.reference.reset();
            // Without a reference this view could show nothing but its empty message, so clearing
            // it also leaves the view.
            scope.state.view = ViewMode::Detail;
        }
    });
    divider(ui, t.inner);
}

void show_survey(const detail::LoupeFrameScope& scope, kit::Ui& ui) {
    const Rect area = view_area(scope, ui);
    const auto photos = survey_photos(scope);
    // Has to come before the grid is worked out: with no photos the row count would be 0, and the
    // cell height is divided by it.
    if (photos.empty()) {
        empty_message::show(ui, area, EMPTY[2], EMPTY[3]);
        return;
    }
    const Rect inner = area.shrink(14);
    const std::size_t n = photos.size();
    const std::size_t columns = survey_columns(inner.width(), inner.height(), n);
    const std::size_t rows = (n + columns - 1) / columns;
    const float cw = inner.width() / static_cast<float>(columns), ch = inner.height() / static_cast<float>(rows);
    const auto active = scope.session.active();
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoId photo = photos[i];
        // Fills the rows from left to right: with 2 columns, photo index 4 goes to column 0 of row
        // 2. An unfilled last row stays left aligned.
        const Pos2 at{inner.min.x + cw * static_cast<float>(i % columns), inner.min.y + ch * static_cast<float>(i / columns)};
        const Rect tile = Rect::from_min_size(at, {cw, ch}).shrink(6);
        const kit::Response r =
            photo_tile(scope, ui, photo, Slot::compare(static_cast<std::uint8_t>(i)), tile, "", state::Zoom::fit());
        if (active == photo) scope.bridge.geometry().image_rect = image_of(r);
        // Tested before the single click so that a response reporting both does not also make the
        // photo active after the view has changed.
        if (r.double_clicked()) {
            scope.commands.run_for_user("library.select", json{{"ids", json::array({photo.value})}});
            scope.state.view = ViewMode::Detail;
        } else if (r.clicked()) {
            make_active(scope, photo);
        }
        ui.context_menu(r, [&](kit::Ui& menu) { grid::context_menu(scope.film, menu, photo); });
        const auto pointer = ui.ctx().input().pointer();
        // The pointer is tested against the tile instead of asking the response, because the
        // button lies above the tile and takes the hover itself; otherwise it could vanish as the
        // pointer reached it. A lone photo gets no button, so the survey cannot be emptied this
        // way.
        if (n != 1 && pointer && tile.contains(*pointer) && ui.layer_hovered()) remove_button(scope, ui, photo, r.rect);
    }
    const std::size_t selected = scope.session.library.view.selection.size();
    if (selected > SURVEY_MAX) {
        // Compares the tiles shown with the whole selection, so the user can tell that the survey
        // leaves some photos out. The text's own width is taken off to keep its right end 16
        // points from the edge.
        const kit::Galley g = kit::Galley::layout(showing_text(n, selected), {.size = 12});
        ui.painter().galley({area.max.x - 16 - g.size().x, area.min.y + 10}, g,
                            token_or(ui.ctx(), &theme::Tokens::text_weak, Color32{142, 142, 142, 255}));
    }
}

}  // namespace zorva::ui::panels::compare
