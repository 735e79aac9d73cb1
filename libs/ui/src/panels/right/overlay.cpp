// The "Tool Overlay" row: when the tools' pins show on the photo, one choice for the whole UI,
// changed only through "view.toolOverlay".

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using state::ToolOverlay;

struct OverlayChoice {
    ToolOverlay::Value value;
    std::string_view label, name;
};
// translated
constexpr std::array<std::string_view, 4> TOOL_OVERLAY_LABELS{"Auto", "Always", "Selected", "Never"};
constexpr std::array<OverlayChoice, 4> OVERLAY_CHOICES{{
    {ToolOverlay::Auto, TOOL_OVERLAY_LABELS[0], "auto"},
    {ToolOverlay::Always, TOOL_OVERLAY_LABELS[1], "always"},
    {ToolOverlay::Selected, TOOL_OVERLAY_LABELS[2], "selected"},
    {ToolOverlay::Never, TOOL_OVERLAY_LABELS[3], "never"},
}};

}  // namespace

void tool_overlay_options(const ViewScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const ToolOverlay::Value current = static_cast<ToolOverlay::Value>(scope.state.tool_overlay);
    std::string_view face = OVERLAY_CHOICES[0].label;
    for (const auto& c : OVERLAY_CHOICES)
        if (c.value == current) face = c.label;
    ui.horizontal([&](kit::Ui& row) {
        row.label(i18n::tr("Tool Overlay"), t.text_weak);
        const kit::Response drop =
            widgets::dropdown_within(row, "toolOverlay", i18n::tr(face), {.size = 12.5f, .family = theme::PROPORTIONAL},
                                     t.text, std::numeric_limits<float>::infinity());
        row.on_hover_text(drop, i18n::tr("When pins show on the photo (Shift+H cycles)"));
        const kit::Id popup = drop.id.with("toolOverlayMenu");
        if (drop.clicked()) kit::Ui::toggle_popup(ctx, popup);
        bool chosen = false;
        row.popup_below(popup, drop, [&](kit::Ui& menu) {
            for (const auto& c : OVERLAY_CHOICES) {
                const kit::Response entry = menu.selectable(c.value == current, i18n::tr(c.label));
                widgets::register_widget(ctx, "toolOverlay:", c.name, entry.rect);
                if (entry.clicked()) {
                    // The current choice is sent too: the command is what the menu does.
                    (void)scope.commands.run_for_user("view.toolOverlay", {{"mode", c.name}});
                    chosen = true;
                }
            }
        });
        // Closed from outside the popup, where its id is the one it was opened under.
        if (chosen) kit::Ui::toggle_popup(ctx, popup);
    });
}

}  // namespace zorva::ui::panels::right
