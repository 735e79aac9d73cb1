// The History tab: a photo's develop steps with the newest on top, the step it is at marked
// and the steps a jump left behind faint. A click jumps to a step; its menu copies a step to
// the before view, makes a version of it, or clears the history.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using nlohmann::json;

constexpr float STEP_ROW = 24;

void step_menu(const ViewScope& scope, kit::Ui& menu, std::size_t index, const catalog::model::HistoryStep& step) {
    const auto entry = [&](std::string_view key, std::string_view label) {
        const kit::Response r = menu.button(i18n::tr(label));
        widgets::register_widget(menu.ctx(), fmt::format("historyMenu:{}:", key), std::to_string(index), r.rect);
        const bool chosen = r.clicked() || r.activated();
        if (chosen) kit::close_current_menu();
        return chosen;
    };
    if (entry("before", "Copy History Step Settings to Before"))
        (void)scope.commands.run_for_user("beforeAfter.setBefore", {{"source", "history"}, {"index", index}});
    // A version made after a failed jump would hold the current settings under the step's name.
    if (entry("version", "Create Version from Step") && scope.commands.run_for_user("history.restore", {{"index", index}}))
        (void)scope.commands.run_for_user("version.create", {{"name", step.label}});
    widgets::menu_separator(menu);
    if (entry("clear", "Clear History")) (void)scope.commands.run_for_user("history.clear", json::object());
}

}  // namespace

void activity(const ViewScope& scope, kit::Ui& ui, const catalog::model::Photo& photo, const theme::Tokens& t) {
    kit::Context& ctx = ui.ctx();
    if (photo.history.empty()) {
        ui.label(i18n::tr("No edits yet."), t.text_weak);
        return;
    }
    const std::size_t at = photo.history_index().value_or(photo.history.size() - 1);
    const auto& presets = scope.session.library.presets.presets;
    for (std::size_t i = photo.history.size(); i-- > 0;) {
        const auto& step = photo.history[i];
        // Keyed by the step rather than by its place: a newer step coming above leaves this row
        // its press and its open menu.
        const kit::Rect R = ui.allocate_space({ui.available_width(), STEP_ROW});
        const kit::Response r = ui.interact(R, kit::Id::of("history-step").with(std::uint64_t{i}), kit::Sense::click_only());
        widgets::announce(ctx, r, i18n::tr(step.label));
        widgets::register_widget(ctx, "history:", std::to_string(i), R);
        kit::Painter& p = ui.painter();
        kit::Color32 icon = t.icon, text = t.text_dim;
        if (i == at) {
            p.rect_filled(R, 3, t.selected);
        } else {
            if (r.hovered()) p.rect_filled(R, 3, t.control_hover);
            if (i > at) icon = text = t.text_disabled;
        }
        icons::paint_with(p, kit::Rect::from_min_size({R.min.x, R.min.y + 4}, {16, 16}), icons::Icon::Clock, icon);
        const std::string shown = i18n::history_label(step.label, presets);
        const kit::Galley g = kit::Galley::layout(shown, {.size = 12.5f, .family = theme::PROPORTIONAL});
        const kit::Pos2 at{R.min.x + 24, R.center().y - g.size().y / 2};
        p.galley(at, g, text);
        ctx.register_widget({r.id.with("text"), kit::Role::Label, shown, std::nullopt, false, true, std::nullopt,
                             kit::Rect::from_min_size(at, g.size())});
        if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("history.restore", {{"index", i}});
        ui.context_menu(r, [&](kit::Ui& menu) { step_menu(scope, menu, i, step); });
    }
}

}  // namespace zorva::ui::panels::right
