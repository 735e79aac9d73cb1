// A section's reset entries: the whole section (one undo step even when it gathers several
// develop sections) and, below a separator, each further develop section on its own.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// The titles of the develop sections that share an Edit-panel section.
std::string_view develop_title(std::string_view section) {
    static constexpr std::array<std::string_view, 7> IDS{"curve", "mixer", "bwMix", "pointColor", "grading", "vignette",
                                                         "grain"};
    // translated
    static constexpr std::array<std::string_view, 7> TITLES{"Tone Curve", "Color Mixer", "B&W Mixer", "Point Color",
                                                            "Color Grading", "Vignette", "Grain"};
    for (std::size_t i = 0; i < IDS.size(); ++i)
        if (IDS[i] == section) return TITLES[i];
    return section;
}

// "Reset " and the translated title, in the UI language's order.
std::string reset_label(std::string_view title) {
    const std::string_view shown = i18n::tr(title);
    if (i18n::language() == i18n::Locale::Japanese) return fmt::format("{}をリセット", shown);
    return fmt::format("Reset {}", shown);
}

bool entry(kit::Ui& menu, std::string_view name, std::string_view title) {
    const kit::Response r = menu.selectable(false, reset_label(title));
    widgets::register_widget(menu.ctx(), "sectionMenu:reset:", name, r.rect);
    return r.clicked();
}

}  // namespace

void reset_menu(const ViewScope& scope, kit::Ui& menu, std::string_view key, std::string_view title) {
    const std::span<const std::string_view> parts = panel_sections(key);
    if (entry(menu, key, title)) {
        if (parts.size() == 1) {
            (void)scope.commands.run_for_user("develop.resetSection", {{"section", parts.front()}});
        } else if (parts.size() > 1) {
            // The English title: it names the undo step.
            const bool begun = scope.commands.run_typed("develop.beginInteraction", {{"label", fmt::format("Reset {}", title)}})
                                   .has_value();
            for (const std::string_view part : parts) (void)scope.commands.run_for_user("develop.resetSection", {{"section", part}});
            if (begun) (void)scope.commands.run_for_user("develop.endInteraction", json::object());
        }
        ImGui::CloseCurrentPopup();
    }
    if (parts.size() < 2) return;
    widgets::menu_separator(menu);
    for (const std::string_view part : parts.subspan(1)) {
        if (entry(menu, part, develop_title(part))) {
            (void)scope.commands.run_for_user("develop.resetSection", {{"section", part}});
            ImGui::CloseCurrentPopup();
        }
    }
}

}  // namespace zorva::ui::panels::edit
