// The Keywords tab's lower rows: the keyword painter (a keyword that clicks in the grid give
// or take) and the suggested keywords that go with what the selection carries.

#include <string>

#include <nlohmann/json.hpp>

#include "panels/right/parts.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/keyword_chip.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::right {
namespace {

using nlohmann::json;

// Both rows draw for one pass and leave any change to a command sent through run_for_user. The
// painter row copies its text out of the toolkit's temporary memory, lets the field edit the copy
// and stores it again at the end of the pass. The suggestions row keeps nothing itself: it asks
// the caches for paths that go with the shared keywords it is given, and draws a button for each
// one through suggestion_button. Path and label stay apart throughout, as the path identifies the
// button and goes into the command while the label is only shown.
constexpr std::size_t SUGGESTED = 12;

// A rounded button with `label` in the text colour, registered as `prefix` + `key` and keyed by
// that name: a suggestion coming before it between a press and the release leaves it the press.
kit::Response suggestion_button(kit::Ui& ui, std::string_view prefix, std::string_view key, const std::string& label) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Galley g = kit::Galley::layout(label, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    // The text is laid out first because the button takes its width from it: 10 on each side, so
    // text 60 wide gives a button 80 wide. The height stays 22 whatever the text.
    const kit::Rect rect = ui.allocate_space({g.size().x + 20, 22});
    const kit::Response r = ui.interact(rect, widgets::named_id(ui, prefix, key), kit::Sense::click_only());
    // The fill goes down before the border and the text, which would otherwise be covered while
    // the pointer is over the button.
    if (r.hovered()) ui.painter().rect_filled(rect, 10, t.control_hover);
    ui.painter().rect_stroke(rect, 10, {1, t.field_border});
    ui.painter().galley({rect.min.x + 10, rect.center().y - g.size().y / 2}, g, t.text_dim);
    if (r.has_focus()) ui.painter().rect_stroke(rect, 10, {1.5f, t.accent});
    widgets::announce(ui.ctx(), r, label);
    widgets::register_widget(ui.ctx(), prefix, key, rect);
    return r;
}

}  // namespace

void painter_row(const ViewScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const kit::Id memory = kit::Id::of("kw-painter");
    const auto& painting = scope.state.runtime.library.keyword_painter;
    // Remembered text wins even when it is empty. The painting keyword fills the field only while
    // nothing is remembered, which ends with the first pass, since every pass stores the text
    // below.
    std::string text = ctx.get_temp<std::string>(memory) ? *ctx.get_temp<std::string>(memory)
                       : painting                        ? *painting
                                                         : std::string();
    bool start_or_stop = false;
    ui.horizontal([&](kit::Ui& row) {
        text_field::TextFieldResponse field;
        row.scope([&](kit::Ui& inner) {
            // Disabled in a scope of its own, so the field is locked while painting but the button
            // beside it can still stop it.
            inner.set_enabled(!painting);
            text_field::TextField edit{.key = "field:keywordPainter", .text = &text};
            edit.hint(i18n::tr("Keyword to paint"));
            edit.desired_width = 130;
            field = edit.show(inner);
        });
        const kit::Response button = widgets::text_button(row, "keywordPaint", painting ? "Stop" : "Paint", painting.has_value());
        row.on_hover_text(button, i18n::tr("Click photos in the grid to toggle the keyword; Esc stops"));
        const bool submitted = !painting && field.outcome == text_field::FieldOutcome::Submitted &&
                               !base::trim_white(text).empty();
        start_or_stop = button.clicked() || button.activated() || submitted;
    });
    // Run once the row is finished, because `painting` refers to the live state and the row reads
    // it for its label and its enabling. A null keyword stops the painter, a string starts it.
    if (start_or_stop)
        (void)scope.commands.run_for_user("tool.keywordPainter", json{{"keyword", painting ? json(nullptr) : json(text)}});
    ctx.insert_temp(memory, std::move(text));
}

void suggestions_row(const panels::ToolsScope& scope, kit::Ui& ui, std::span<const std::string> shared) {
    const auto suggested = scope.caches.suggestions(scope.session.library.catalog, shared, "", SUGGESTED);
    if (!suggested || suggested->empty()) return;
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.label(i18n::tr("Suggestions"), t.text_weak);
    const bool grouped = scope.state.settings.keyword_chips == state::KeywordChips::Grouped;
    // Left empty when the chips are not grouped, so the index test below falls back to the full
    // shown path for every suggestion. Grouped buttons carry the shorter name and show the path on
    // hover.
    const std::vector<std::string> names = grouped ? keywording::suggestion_names(*suggested) : std::vector<std::string>{};
    ui.horizontal_wrapped([&](kit::Ui& row) {
        if (grouped) row.set_spacing({6, 4});
        for (std::size_t i = 0; i < suggested->size(); ++i) {
            const std::string& path = (*suggested)[i];
            const std::string shown_path = keywording::shown(path);
            const std::string label = "+ " + (i < names.size() ? names[i] : shown_path);
            const kit::Response r = suggestion_button(row, "kwSuggest:", path, label);
            if (grouped) row.on_hover_text(r, shown_path);
            if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("photo.setMeta", json{{"addKeywords", {path}}});
        }
    });
}

}  // namespace zorva::ui::panels::right
