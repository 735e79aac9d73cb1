// Quick develop: nine controls with four step buttons each, for several selected photos at
// once. Each click is one "develop.quickAdjust", which adds the step to every selected photo
// from its own value in one undo step.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

// translated
constexpr std::array<std::string_view, 9> QUICK_LABELS{"Exposure", "Contrast", "Highlights", "Shadows", "Whites",
                                                       "Blacks",   "Clarity",  "Vibrance",   "Temp"};

// The two numbers are the small and the large step, in the control's own unit. Exposure moves by a
// third or by 1 and Temp by 100 or 500, while the others share 5 and 20. The keys go to the
// command as they stand.
constexpr std::array<QuickStep, 9> QUICK_STEPS{{
    {QUICK_LABELS[0], "light.exposure", 1.0 / 3.0, 1},
    {QUICK_LABELS[1], "light.contrast", 5, 20},
    {QUICK_LABELS[2], "light.highlights", 5, 20},
    {QUICK_LABELS[3], "light.shadows", 5, 20},
    {QUICK_LABELS[4], "light.whites", 5, 20},
    {QUICK_LABELS[5], "light.blacks", 5, 20},
    {QUICK_LABELS[6], "effects.clarity", 5, 20},
    {QUICK_LABELS[7], "color.vibrance", 5, 20},
    {QUICK_LABELS[8], "wb.temp", 100, 500},
}};

// The icon is what gets drawn; the glyph only tells the four buttons of a row apart in their
// registered names.
struct StepButton {
    std::string_view glyph;
    icons::Icon icon;
    bool large, negative;
};
// In screen order, from the large step down to the large step up.
constexpr std::array<StepButton, 4> STEP_BUTTONS{{
    {"◀◀", icons::Icon::ChevronsLeft, true, true},
    {"◀", icons::Icon::ChevronLeft, false, true},
    {"▶", icons::Icon::ChevronRight, false, false},
    {"▶▶", icons::Icon::ChevronsRight, true, false},
}};

}  // namespace

// The span views a constant table, so it stays valid for the whole run.
std::span<const QuickStep> quick_steps() { return QUICK_STEPS; }

// The count serves the heading alone. The command carries no photo ids, so what it changes does
// not depend on the number passed here.
void quick_develop(const ViewScope& scope, kit::Ui& ui, std::size_t selected) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{24, 22, 10, 10}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        // Claims the full width at no height, so the frame spans the panel even where the grid is
        // narrower.
        f.allocate_space({f.available_width(), 0});
        const kit::Galley heading = kit::Galley::layout(i18n::quick_develop_heading(selected), {.size = 12.5f});
        f.painter().galley(f.allocate_space({heading.size().x, heading.size().y}).min, heading, t.text_dim);
        f.add_space(4);
        f.scope([&](kit::Ui& g) {
            g.set_spacing({4, 3});
            // Five columns: the label and its four step buttons. Each pass of the loop has to add
            // exactly five cells, or the rows after it shift.
            g.grid("quick-develop", 5, false, {}, [&](kit::Grid& grid) {
                for (const QuickStep& step : QUICK_STEPS) {
                    const std::string_view label = i18n::tr(step.label);
                    grid.cell([&](kit::Ui& cell) {
                        const kit::Galley g = kit::Galley::layout(label, {.size = 11.5f});
                        const kit::Rect r = cell.allocate_space({g.size().x, 22});
                        cell.painter().galley({r.min.x, r.center().y - g.size().y / 2}, g, t.text_weak);
                    });
                    for (const StepButton& b : STEP_BUTTONS) {
                        // The sign is applied to the chosen step: for Contrast the four buttons
                        // give -20, -5, 5 and 20, for Temp -500, -100, 100 and 500.
                        const double amount = (b.large ? step.large : step.small) * (b.negative ? -1 : 1);
                        grid.cell([&](kit::Ui& cell) {
                            // Holds the translated label and the signed amount, and serves both as
                            // the button's own text and as its tooltip.
                            const std::string hover = i18n::quick_step_hover(label, amount);
                            const kit::Response r = widgets::arrow_button(cell, "", b.icon, true, hover);
                            cell.on_hover_text(r, hover);
                            // Built from the control's key and not its label, so the name does not
                            // change with the UI language.
                            widgets::register_widget(cell.ctx(), fmt::format("button:quick-{}-{}", step.key, b.glyph),
                                                     r.rect);
                            if (r.clicked())
                                (void)scope.commands.run_for_user("develop.quickAdjust", {{"control", step.key}, {"delta", amount}});
                        });
                    }
                }
            });
        });
    });
}

}  // namespace zorva::ui::panels::edit
