// The settings window's frame: the content column sized from the application window, the
// wrapping tab strip, and the rows the tabs are built from.

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/denoise/settings_tab.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

constexpr float SETTINGS_ROW_HEIGHT = 24;
// Between the column's right end and the region's (the scroll bar's left edge when it shows).
constexpr float SETTINGS_BAR_GAP = 4;

void settings_text(kit::Ui& ui, std::string_view text, const kit::TextLayout& layout, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, layout);
    const kit::Rect rect = ui.allocate_space(g.size());
    ui.painter().galley(rect.min, g, colour);
    kit::note_drawn(text);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
}

}  // namespace

bool is_tab(std::string_view id) {
    return std::ranges::any_of(TABS, [&](const Tab& t) { return t.id == id; });
}

std::string tab_ids() {
    std::vector<std::string_view> ids;
    for (const Tab& t : TABS) ids.push_back(t.id);
    return fmt::format("{}", fmt::join(ids, "|"));
}

float content_width(float window_width) { return std::clamp(window_width - 64, 240.0f, 560.0f); }

float body_width(float window_width, std::string_view tab) {
    const float column = content_width(window_width);
    return tab == "slideshow" ? std::max(column, SLIDESHOW_TAB_WIDTH) : column;
}

void row(kit::Ui& ui, const theme::Tokens& tokens, std::string_view label, const std::function<void(kit::Ui&)>& controls) {
    ui.horizontal([&](kit::Ui& line) {
        const kit::Rect cell = line.allocate_space({LABEL_WIDTH, SETTINGS_ROW_HEIGHT});
        if (!label.empty()) {
            const std::string_view shown = i18n::tr(label);
            kit::Galley g = kit::Galley::layout(shown, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
            // A label longer than its column is set smaller rather than run under the controls.
            constexpr float ROOM = LABEL_WIDTH - 6;
            if (g.size().x > ROOM)
                g = widgets::one_line(shown, {.size = std::max(10.5f, 13 * ROOM / g.size().x), .family = kit::PROPORTIONAL_FAMILY},
                                      ROOM);
            line.painter().galley({cell.min.x, cell.center().y - g.size().y / 2}, g, tokens.text_dim);
            kit::note_drawn(shown);
            // Read out before the row's controls.
            line.ctx().register_widget(
                {line.next_auto_id(), kit::Role::Label, std::string(shown), std::nullopt, false, true, std::nullopt, cell});
        }
        controls(line);
    });
}

kit::Response row_text(kit::Ui& line, std::string_view text, kit::Color32 colour, float size) {
    const kit::Galley g = widgets::one_line(text, {.size = size, .family = kit::PROPORTIONAL_FAMILY}, line.available_width());
    const auto [rect, r] = line.allocate_exact_size({g.size().x, SETTINGS_ROW_HEIGHT}, kit::Sense::hover());
    line.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, colour);
    kit::note_drawn(text);
    line.ctx().register_widget({r.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
    return r;
}

void heading(kit::Ui& ui, const theme::Tokens& tokens, std::string_view text) {
    ui.add_space(4);
    settings_text(ui, i18n::tr(text), {.size = 12.5f, .family = theme::SEMIBOLD_FAMILY}, tokens.text);
}

void hint(kit::Ui& ui, const theme::Tokens& tokens, std::string_view text) { note(ui, i18n::tr(text), tokens.text_weak); }

void note(kit::Ui& ui, std::string_view text, kit::Color32 colour) {
    settings_text(ui, text, {.size = 11, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = ui.available_width()}, colour);
}

bool check(kit::Ui& ui, std::string_view id, bool& value, std::string_view label) {
    const auto wanted = widgets::check_box(ui, fmt::format("check:{}", id), label, value);
    if (!wanted || *wanted == value) return false;
    value = *wanted;
    return true;
}

std::optional<std::size_t> choice_line(kit::Ui& ui, std::string_view id_base, std::span<const std::string_view> labels,
                                       std::optional<std::size_t> selected) {
    std::optional<std::size_t> clicked;
    // Wrapped: a long line of choices goes on below rather than past the window's edge.
    ui.horizontal_wrapped([&](kit::Ui& line) {
        line.set_spacing({4, 4});
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto r = widgets::text_button(line, fmt::format("{}-{}", id_base, i), labels[i], selected == i);
            if ((r.clicked() || r.activated()) && selected != i) clicked = i;
        }
    });
    return clicked;
}

void body(ZorvaApp& app, kit::Ui& ui, std::string& tab) {
    const theme::Tokens tokens = theme::tokens(ui.ctx());
    const float window_width = ImGui::GetCurrentContext() ? ImGui::GetMainViewport()->Size.x : 0;
    const kit::Pos2 at = ui.cursor();
    // A tab taller than the window scrolls in the body's window, whose bar then covers its
    // right edge. The column ends before the bar's place whether the bar shows or not: the
    // strip, the rows and the hints wrapped to its width stay clear of it, and nothing moves
    // under the pointer when a tab grows into scrolling.
    const bool gui = ImGui::GetCurrentContext() != nullptr;
    const float region_right = gui ? ImGui::GetWindowPos().x + ImGui::GetWindowWidth() : ui.max_rect().max.x;
    const float bar = gui ? ImGui::GetStyle().ScrollbarSize + SETTINGS_BAR_GAP : 0;
    const float room = std::min(ui.max_rect().max.x, region_right - bar) - at.x;
    // The Slideshow tab's two columns are wider than the other tabs' one, and its settings
    // scroll in an area of their own.
    const float width = tab == "slideshow" ? body_width(window_width, tab)
                                           : std::max(std::min(body_width(window_width, tab), room), 1.0f);
    ui.child_at(kit::Rect{at, {at.x + width, ui.max_rect().max.y}}, kit::Direction::TopDown, [&](kit::Ui& column) {
        // The column is as wide as it is told, whatever the tab holds.
        column.allocate_space({width, 0});
        column.horizontal_wrapped([&](kit::Ui& strip) {
            strip.set_spacing({4, 4});
            for (const Tab& t : TABS) {
                const auto r = widgets::text_button(strip, fmt::format("settingsTab-{}", t.id), t.label, tab == t.id);
                if (r.clicked() || r.activated()) tab = std::string(t.id);
            }
        });
        column.separator({1, tokens.divider});
        column.add_space(2);
        if (tab == "import")
            import_tab(app, column, tokens);
        else if (tab == "performance")
            performance_tab(app, column, tokens);
        else if (tab == "display")
            display_tab(app, column, tokens);
        else if (tab == "interface")
            interface_tab(app, column, tokens);
        else if (tab == "slideshow")
            slideshow_tab(app, column, tokens);
        else if (tab == "faces")
            faces::settings_tab(app, column, tokens);
        else if (tab == "denoise")
            denoise::settings_tab(app, column, tokens);
        else
            general_tab(app, column, tokens);
    });
}

}  // namespace zorva::ui::panels::settings
