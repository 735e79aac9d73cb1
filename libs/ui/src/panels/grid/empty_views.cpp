/*
 * Draws what a view shows when it has no photos: a plain two-line message, or a centred block of
 * title, explanation, buttons and an optional hint. Placement is kept apart from painting, so
 * texts are measured first, their heights and widths turned into positions, and only then is
 * anything drawn. A click comes back as the name of a command, which the caller runs. The empty
 * library is one use of that block, with its own buttons, its own test for when to appear and a
 * step that brings the window to the grid.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels {
namespace {

using kit::Galley;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;

constexpr float BUTTON_HEIGHT = 30;
constexpr float BUTTON_GAP = 8;

// `wrap` has to be the width `place` works with, as the heights measured here decide the whole
// layout.
Galley centred_text(std::string_view text, float size, std::string_view family, float wrap) {
    return Galley::layout(text, {.size = size, .family = family, .wrap_width = wrap});
}

// Each row of a wrapped block centred on `cx`.
void paint_centred(kit::Painter& painter, const Galley& g, float cx, float top, kit::Color32 colour) {
    painter.galley({cx - g.size().x / 2, top}, g, colour);
}

// Whether the catalog holds a photo of the library's own: neither deleted nor Local.
bool has_own_photo(const engine::Session& session) {
    // Stops at the first match; an empty catalog gives false. A library with nothing but deleted
    // or Local photos therefore counts as empty.
    const auto& photos = session.library.catalog.photos();
    return std::any_of(photos.begin(), photos.end(),
                       [](const auto& entry) { return !entry.second->deleted && !entry.second->local; });
}

// translated
constexpr empty_state::EmptyAction LIBRARY_ACTIONS[] = {
    {"file.addPhotos", "Import Photos…", "button:emptyImportPhotos"},
    {"file.importLightroom", "Import Lightroom Catalog…", "button:emptyImportLightroom"},
};

}  // namespace

void empty_message::show(kit::Ui& ui, Rect rect, std::string_view title, std::string_view hint) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Pos2 c = rect.center();
    const Galley head = Galley::layout(i18n::tr(title), {.size = 18, .family = theme::SEMIBOLD_FAMILY});
    const Galley body = Galley::layout(i18n::tr(hint), {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    // The painter clips to the view; a long line overflows both ways alike.
    ui.painter().galley({c.x - head.size().x / 2, c.y - 12 - head.size().y / 2}, head, t.text_dim);
    ui.painter().galley({c.x - body.size().x / 2, c.y + 14 - body.size().y / 2}, body, t.text_weak);
}

// Pure arithmetic on measured sizes, with nothing drawn. Take a 400 by 300 rect at the origin, a
// title of 22, an explanation of 32 and buttons of 150 and 200. The row needs 358 but only 352 is
// free, so they stack: the total is 22 + 6 + 32 + 20 + 68 = 148, the top 76 and the buttons start
// at 156.
empty_state::Placement empty_state::place(Rect rect, float title_height, float explanation_height,
                                          std::optional<float> hint_height, std::span<const float> button_widths) {
    Placement p;
    // 24 points of margin on either side, but never under 80 wide, so in a rect narrower than 128
    // the margins shrink and the block may stick out.
    const float wrap = std::max(rect.width() - 48, 80.0f);
    const std::size_t n = button_widths.size();
    float row = 0, widest = 0;
    for (float w : button_widths) {
        row += w;
        widest = std::max(widest, w);
    }
    // Gaps lie between buttons, one fewer than there are. The guard also keeps `n - 1` from
    // wrapping round at zero.
    if (n > 0) row += BUTTON_GAP * static_cast<float>(n - 1);
    p.column = n > 0 && row > wrap;
    const float block = n == 0 ? 0
                        : p.column ? BUTTON_HEIGHT * static_cast<float>(n) + BUTTON_GAP * static_cast<float>(n - 1)
                                   : BUTTON_HEIGHT;
    const float gap = n > 0 ? 20 : 0;
    const float hint_block = hint_height ? *hint_height + 12 : 0;
    const float total = title_height + 6 + explanation_height + gap + block + hint_block;
    const float cx = rect.center().x;
    p.top = rect.center().y - total / 2;
    p.buttons_top = p.top + title_height + 6 + explanation_height + gap;
    if (p.column) {
        // Stacked buttons share the width of the widest, cut to the free width. The step of 38 is
        // BUTTON_HEIGHT plus BUTTON_GAP and has to follow them if either changes, or the column no
        // longer fits `block`.
        const float w = std::min(widest, wrap);
        for (std::size_t i = 0; i < n; ++i)
            p.buttons.push_back(Rect::from_min_size({cx - w / 2, p.buttons_top + 38 * static_cast<float>(i)},
                                                    {w, BUTTON_HEIGHT}));
    } else {
        float x = cx - row / 2;
        for (float w : button_widths) {
            p.buttons.push_back(Rect::from_min_size({x, p.buttons_top}, {w, BUTTON_HEIGHT}));
            x += w + BUTTON_GAP;
        }
    }
    // Set whether or not there is a hint, and of use only with one. The 12 is the same gap that
    // `hint_block` added to the total.
    p.hint_top = p.buttons_top + block + 12;
    return p;
}

// Returns the command of the button clicked in this frame, or nothing. The view points at the
// action's own text, so the actions must outlive the result. Title, explanation and labels are
// translated here, while `hint` is shown as given and must come translated.
std::optional<std::string_view> empty_state::show(kit::Ui& ui, Rect rect, std::string_view title,
                                                  std::string_view explanation,
                                                  const std::optional<std::string>& hint,
                                                  std::span<const EmptyAction> actions) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const float wrap = std::max(rect.width() - 48, 80.0f);
    const Galley head = centred_text(i18n::tr(title), 18, theme::SEMIBOLD_FAMILY, wrap);
    const Galley body = centred_text(i18n::tr(explanation), 13, kit::PROPORTIONAL_FAMILY, wrap);
    std::optional<Galley> foot;
    if (hint) foot = centred_text(*hint, 12, kit::PROPORTIONAL_FAMILY, wrap);
    std::vector<Galley> labels;
    std::vector<float> widths;
    for (const EmptyAction& a : actions) {
        labels.push_back(Galley::layout(i18n::tr(a.label), {.size = 13, .family = theme::SEMIBOLD_FAMILY}));
        // 16 points of padding on each side of the label. One width is pushed per action, which is
        // what lets `p.buttons[i]` and `labels[i]` be indexed by action below.
        widths.push_back(labels.back().size().x + 32);
    }
    const Placement p = place(rect, head.size().y, body.size().y,
                              foot ? std::optional(foot->size().y) : std::nullopt, widths);
    const float cx = rect.center().x;
    kit::Painter& painter = ui.painter();
    paint_centred(painter, head, cx, p.top, t.text_dim);
    paint_centred(painter, body, cx, p.top + head.size().y + 6, t.text_weak);
    std::optional<std::string_view> clicked;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Rect r = p.buttons[i];
        const kit::Response response = ui.interact(r, ui.make_persistent_id(actions[i].id), kit::Sense::click_only());
        // The first action is the main one, in the accent colour with white text and no border.
        // Only the others change colour under the pointer, so the order of the actions matters.
        const bool primary = i == 0;
        kit::Color32 fill = primary ? t.accent : response.hovered() ? t.control_hover : t.control;
        painter.rect_filled(r, 4, fill);
        if (!primary) painter.rect_stroke(r.shrink(0.5f), 4, {1, t.control_border});
        painter.galley(r.center() - labels[i].size() * 0.5f, labels[i],
                       primary ? kit::Color32{255, 255, 255, 255} : t.text);
        widgets::register_widget(ctx, std::string(actions[i].id), r);
        widgets::announce(ctx, response, i18n::tr(actions[i].label));
        // Mouse and keyboard both count. Should two buttons report in one frame, the later one
        // wins.
        if (response.clicked() || response.activated()) clicked = actions[i].command;
    }
    if (foot) paint_centred(painter, *foot, cx, p.hint_top, t.text_weak);
    return clicked;
}

std::span<const empty_state::EmptyAction> empty_library::actions() { return LIBRARY_ACTIONS; }

// Adds the shortcut now bound to importing, so a remapped key shows correctly; with none bound the
// sentence stands alone. `mac` selects how the shortcut is written.
std::string empty_library::hint(const std::map<std::string, std::string>& keymap, bool mac) {
    std::string text(i18n::tr("or drop photos and folders into this window"));
    const auto shortcut = shortcuts::shortcut_of(keymap, "file.addPhotos");
    if (shortcut) text += " · " + widgets::shortcut_text(*shortcut, mac);
    return text;
}

bool empty_library::shown(const engine::Session& session) {
    using Kind = engine::view::LibrarySource::Kind;
    // Judged by the whole library, not by what the current source lists: an album without photos
    // does not bring this up while the library has some elsewhere. The two excluded sources never
    // show it.
    const Kind kind = session.library.view.source.kind;
    return kind != Kind::RecentlyDeleted && kind != Kind::Folder && !has_own_photo(session);
}

void empty_library::show(const grid::GridScope& scope, kit::Ui& ui, Rect rect) {
    // The hint is already translated by `hint`; the other texts are translated inside
    // `empty_state::show`.
    const auto clicked = empty_state::show(ui, rect, "Your library is empty",
                                           "Photos you import show up here. Nothing is copied or moved unless you "
                                           "choose to.",
                                           hint(scope.state.settings.keymap, false), actions());
    if (!clicked) return;
    scope.commands.run_for_user(*clicked, nlohmann::json::object());
}

// Changes nothing when the library has a photo of its own. Otherwise a square grid is kept, any
// other view becomes the photo grid, and the left panel is opened.
void empty_library::open_on_empty_library(const engine::Session& session, state::UiState& state) {
    if (has_own_photo(session)) return;
    if (state.view != state::ViewMode::SquareGrid) state.view = state::ViewMode::PhotoGrid;
    state.left_panel = true;
}

}  // namespace zorva::ui::panels
