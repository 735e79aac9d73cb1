// The label cell grows only for a label wider than 78 points; the tokens come from the
// context each frame (the dark theme's when it holds none).

#include "zorva/ui/panels/dialogs/form.h"

#include <fmt/format.h>

#include <algorithm>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::dialogs {

// Lays out the building blocks of the dialogs' forms: a labelled line, a field with a button at
// its right end, and a row of choices. Each block draws through callbacks it runs during the call,
// or hands back what was clicked, and keeps no state between frames. The caller owns the values
// and applies the changes.
void form_row(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& control) {
    const theme::Tokens tokens = theme::tokens(ui.ctx());
    ui.horizontal([&](kit::Ui& line) {
        const std::string_view shown = i18n::tr(label);
        const kit::Galley g = kit::Galley::layout(shown, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
        // The translated text is measured first because its width sets the cell: with a minimum of
        // 78, a label 60 wide takes 78 and one 95 wide takes 95, pushing the control right.
        const kit::Rect cell = line.allocate_space({std::max(FORM_LABEL_WIDTH, g.size().x), FORM_ROW_HEIGHT});
        line.painter().galley({cell.min.x, cell.center().y - g.size().y / 2}, g, tokens.text_dim);
        kit::note_drawn(shown);
        control(line);
    });
}

// An empty `button` is allowed: its width and the gap become 0 and `rest` gets the full row. With
// width 72, 300 available and a spacing of 8, the field gets 220 and the button starts at 228.
void button_at_right(kit::Ui& ui, float width, const std::function<void(kit::Ui&)>& button,
                     const std::function<void(kit::Ui&)>& rest) {
    const kit::Pos2 at = ui.cursor();
    const float total = std::max(0.0f, ui.available_width());
    const float gap = button ? ui.spacing().x : 0;
    const float button_width = button ? std::min(width, total) : 0;
    const kit::Rect area{at, {at.x + total, at.y + FORM_ROW_HEIGHT}};
    const kit::Rect field_box{at, {area.max.x - button_width - gap, area.max.y}};
    ui.child_at(area, kit::Direction::LeftToRight, [&](kit::Ui& box) {
        box.child_at(field_box, kit::Direction::LeftToRight, rest);
        if (button)
            box.child_at(kit::Rect{{area.max.x - button_width, at.y}, area.max}, kit::Direction::LeftToRight, button);
    });
}

std::optional<std::size_t> choice_buttons(kit::Ui& ui, std::string_view key, std::span<const std::string_view> labels,
                                          std::optional<std::size_t> selected) {
    // Wrapped, unlike the settings' lines: the Format row is wider than a narrow dialog.
    std::optional<std::size_t> clicked;
    ui.horizontal_wrapped([&](kit::Ui& line) {
        line.set_spacing({4, line.spacing().y});
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The index keeps the ids apart when labels are equal. With no selection, no button
            // shows as selected.
            const auto r = widgets::text_button(line, fmt::format("{}-{}", key, i), labels[i], selected == i);
            if (r.clicked() || r.activated()) clicked = i;
        }
    });
    // A click on the choice already selected is returned too, so a result doesn't prove a change.
    return clicked;
}

}  // namespace zorva::ui::panels::dialogs
