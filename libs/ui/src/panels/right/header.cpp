// The pieces every tab of the right panel is made of: the tab header, the foldable section
// title, the content frame, and key symbols in this platform's words.

#include <algorithm>

#include "panels/right/parts.h"

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/i18n/platform_words.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

// Shared by header and fold_header, so plain and foldable titles take the same height.
constexpr float ROW_HEIGHT = 46;
// The same 24 that content_frame has in its margin, so titles line up with the content below them.
constexpr float TITLE_INSET = 24;

// The title of a header or fold row, as both draw it.
void row_title(kit::Ui& ui, kit::Rect row, std::string_view translated, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(translated, {.size = 15, .family = theme::SEMIBOLD_FAMILY});
    ui.painter().galley({row.min.x + TITLE_INSET, row.center().y + 2 - g.size().y / 2}, g, colour);
}

// The search goes on after the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, as an empty text is found everywhere and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The title is painted, not drawn as a label widget, so it is registered by hand with its
// translated words.
void header(kit::Ui& ui, std::string_view title) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::string_view shown = i18n::tr(title);
    const auto [rect, response] = ui.allocate_at_least_width(ROW_HEIGHT, kit::Sense::hover());
    row_title(ui, rect, shown, t.text_strong);
    ui.ctx().register_widget({response.id, kit::Role::Label, std::string(shown), std::nullopt, false, true,
                              std::nullopt, rect});
}

// Allocates a clickable row and leaves the rest to fold_title, which a caller with a row of its
// own can use directly.
bool fold_header(const ViewScope& scope, kit::Ui& ui, std::string_view key, std::string_view title) {
    const auto [rect, response] = ui.allocate_at_least_width(ROW_HEIGHT, kit::Sense::click_only());
    return fold_title(scope, ui, key, response, rect, title);
}

bool fold_title(const ViewScope& scope, kit::Ui& ui, std::string_view key, const kit::Response& response, kit::Rect rect,
                std::string_view title) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto& folded = scope.state.folded_sections;
    // The state lists the folded sections, so a key that was never toggled counts as open.
    const bool open = std::find(folded.begin(), folded.end(), key) == folded.end();
    const std::string_view shown = i18n::tr(title);
    widgets::announce_selected(ctx, response, shown, open);
    widgets::register_widget(ctx, "section:", key, rect);
    kit::Painter& p = ui.painter();
    // The hover fill is painted before the title and the chevron, which it would otherwise cover.
    if (response.hovered()) p.rect_filled(rect, 0, theme::scaled(t.panel, 1.06f));
    if (response.has_focus()) p.rect_stroke(rect.shrink(2), 4, {1.5f, t.accent});
    row_title(ui, rect, shown, t.text_strong);
    const kit::Rect chevron = kit::Rect::from_center_size({rect.max.x - 30, rect.center().y + 2}, {14, 14});
    icons::paint_with(p, chevron, open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight, t.icon);
    // open was read before this toggle, so in the pass of the click the caller still gets the old
    // state and the painted chevron agrees with it; the change shows at the next draw.
    if (response.clicked() || response.activated()) scope.state.toggle_folded(key);
    return open;
}

void content_frame(kit::Ui& ui, const std::function<void(kit::Ui&)>& add) {
    (void)ui.frame({.inner_margin = 0, .margin = kit::Margin{24, 22, 6, 6}, .rounding = 0, .fill = {}, .stroke = {0, {}}},
                   add);
}

void listed_sub_title(kit::Ui& ui, const std::string& text) {
    // The cursor before and after the title gives the row's top and bottom. The max below keeps
    // the height from turning negative.
    const kit::Pos2 at = ui.cursor();
    edit::sub_title(ui, text);
    const kit::Rect row{at, {ui.max_rect().max.x, std::max(ui.cursor().y, at.y)}};
    ui.ctx().register_widget({ui.id().with(text), kit::Role::Label, text, std::nullopt, false, true, std::nullopt, row});
}

std::string key_text(std::string_view translated) {
    std::string text(translated);
    // On a Mac the text stays as it is. Elsewhere "Flip Overlay (⇧O)" becomes "Flip Overlay
    // (Shift+O)".
    if constexpr (!i18n::platform::MAC) {
        for (const auto& k : i18n::platform::KEY_SYMBOLS) replace_all(text, k.mac_symbol, k.key);
        // "⇧-click" reads "Shift-click", not "Shift+-click".
        for (const auto& m : i18n::platform::MODIFIERS) {
            // Must run before the plain replacement, which would take the symbol away and leave
            // "+-" behind.
            replace_all(text, std::string(m.mac_symbol) + "-", std::string(m.key) + "-");
            replace_all(text, m.mac_symbol, std::string(m.key) + "+");
        }
    }
    return text;
}

}  // namespace zorva::ui::panels::right
