// The one progress bar of the panels and dialogs.
#include <algorithm>

#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {

// `fraction` may lie outside 0 to 1: 1.5 fills the bar and -0.2 leaves it empty. The returned
// rectangle is the whole bar, not the filled part.
kit::Rect progress_bar(kit::Ui& ui, const theme::Tokens& tokens, kit::Vec2 size, double fraction,
                       const std::string& text, std::string_view name, const kit::TextLayout& font) {
    const kit::Rect bar = ui.allocate_space(size);
    kit::Painter& p = ui.painter();
    p.rect_filled(bar, 3, tokens.track);
    const auto share = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
    // A bar 200 wide at 0.25 is filled for 50 points.
    if (share > 0) p.rect_filled({bar.min, {bar.min.x + bar.width() * share, bar.max.y}}, 3, tokens.accent);
    // The text is centred, so the 4 points leave 2 free at either end.
    const kit::Galley g = one_line(text, font, bar.width() - 4);
    p.galley({bar.center().x - g.size().x / 2, bar.center().y - g.size().y / 2}, g, tokens.text);
    ui.ctx().register_widget(
        {ui.id().with(name), kit::Role::Label, text, std::nullopt, false, true, std::nullopt, bar});
    register_widget(ui.ctx(), std::string(name), bar);
    return bar;
}

}  // namespace zorva::ui::widgets
