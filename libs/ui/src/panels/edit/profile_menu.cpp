// The profile row's menu: favourite and recent profiles, the looks' groups and the imported
// LUT profiles' groups as sub-menus, the favourite toggle and the way to the browser. It keeps
// nothing between frames; a profile under the pointer is previewed through the hover slot.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/develop/profiles.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// What the pointer and the clicks picked in one call; a later entry overwrites an earlier one.
struct MenuChoice {
    // Filled by reference from the top level and the sub-menus alike, and acted on only once the
    // whole menu is laid out. Both hold their own copy of the id.
    std::optional<std::string> chosen, hovered;
};

// Painted text without a click response, so a heading can't be picked. The row is at least 18
// points high with the text centred in it: a text 14 points high starts 2 points below the row's
// top.
void menu_heading(kit::Ui& menu, std::string_view text) {
    const theme::Tokens t = theme::tokens(menu.ctx());
    const kit::Galley g = kit::Galley::layout(text, {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    const kit::Rect r = menu.allocate_space({g.size().x, std::max(g.size().y, 18.0f)});
    menu.painter().galley({r.min.x, r.center().y - g.size().y / 2}, g, t.text_weak);
}

// A profile can stand in several sections during one frame, so the section is part of the
// registered name: a favourite "x" that is also recent gives profileMenu:fav:x and
// profileMenu:recent:x. The entry only records the click and the hover; profile_menu runs the
// command.
void profile_entry(kit::Ui& menu, MenuChoice& choice, std::string_view section, std::string_view id,
                   std::string_view name, std::string_view current) {
    const kit::Response r = menu.selectable(id == current, i18n::profile_label(id, name));
    widgets::register_widget(menu.ctx(), fmt::format("profileMenu:{}:{}", section, id), r.rect);
    if (r.clicked()) choice.chosen = std::string(id);
    if (r.hovered()) choice.hovered = std::string(id);
}

// A list of profile ids as a section: those that resolve, under a heading, then a separator.
void id_section(const ViewScope& scope, kit::Ui& menu, MenuChoice& choice, const std::vector<std::string>& ids,
                std::string_view heading, std::string_view key, std::string_view current) {
    // Gathered before anything is drawn, so a list that is empty, or whose ids are all unknown,
    // leaves neither a heading nor a separator behind. The order of the list is kept.
    std::vector<std::pair<std::string_view, std::string_view>> resolved;
    for (const std::string& id : ids)
        if (const auto info = engine::Profiles{scope.session}.info(id)) resolved.emplace_back(id, info->first);
    if (resolved.empty()) return;
    menu_heading(menu, heading);
    for (const auto& [id, name] : resolved) profile_entry(menu, choice, key, id, name, current);
    widgets::menu_separator(menu);
}

}  // namespace

void profile_menu(const panels::ToolsScope& scope, kit::Ui& menu, const DevelopSettings& doc) {
    // Takes no height; it only claims 200 points of width, as the 170 in the sub-menus do.
    menu.allocate_space({200, 0});
    MenuChoice choice;
    bool done = false;
    // This id marks the selected entry in each section, is what the favourite toggle acts on, and
    // is the one profile that hovering does not preview.
    const std::string& current = doc.profile.id;
    const auto& library = scope.session.library;
    id_section(scope, menu, choice, library.profile_favorites, i18n::tr("Favorites"), "fav", current);
    id_section(scope, menu, choice, library.profile_recents, i18n::tr("Recent"), "recent", current);

    // The looks keep their table's order within a group. The group is translated for the button
    // but not in the registered name, which therefore stays the same when the UI language changes.
    for (const std::string_view group : engine::presets::profile_groups()) {
        const kit::Response r = widgets::menu_button(menu, i18n::tr(group), [&](kit::Ui& sub) {
            sub.allocate_space({170, 0});
            for (const auto& look : engine::presets::BUILTIN_PROFILES)
                if (look.group == group) profile_entry(sub, choice, "group", look.id, look.name, current);
        });
        widgets::register_widget(menu.ctx(), fmt::format("profileMenu:groupMenu:{}", group), r.rect);
    }
    const auto& luts = library.prefs.lut_profiles;
    std::vector<std::string_view> lut_groups;
    for (const auto& lut : luts) lut_groups.push_back(lut.group);
    // std::unique drops only neighbouring duplicates, so the sort has to come first: groups B, A,
    // B become A, B, B and then A, B. The views point into the LUT list, which must not change
    // until the loop below is done; the commands run after it.
    std::ranges::sort(lut_groups);
    lut_groups.erase(std::unique(lut_groups.begin(), lut_groups.end()), lut_groups.end());
    for (const std::string_view group : lut_groups) {
        // An imported group's name is shown as stored, without translation.
        const kit::Response r = widgets::menu_button(menu, group, [&](kit::Ui& sub) {
            sub.allocate_space({170, 0});
            for (const auto& lut : luts)
                if (lut.group == group) profile_entry(sub, choice, "group", lut.id, lut.name, current);
        });
        widgets::register_widget(menu.ctx(), fmt::format("profileMenu:lutGroupMenu:{}", group), r.rect);
    }
    widgets::menu_separator(menu);

    // A current id that does not resolve has no name to put in the text, so the toggle is left out
    // for it.
    if (const auto info = engine::Profiles{scope.session}.info(current)) {
        const bool favorite = std::ranges::find(library.profile_favorites, current) != library.profile_favorites.end();
        const std::string text = i18n::favorite_toggle(i18n::profile_label(current, info->first), favorite);
        const kit::Response r = menu.selectable(false, text);
        widgets::register_widget(menu.ctx(), "profileMenu:toggleFavorite", r.rect);
        if (r.clicked()) {
            (void)scope.commands.run_for_user("profile.favorite", {{"id", current}});
            done = true;
        }
    }
    const kit::Response browse = menu.selectable(false, i18n::tr("Browse…"));
    widgets::register_widget(menu.ctx(), "profileMenu:browse", browse.rect);
    if (browse.clicked()) {
        (void)scope.commands.run_for_user("panel.profiles", json::object());
        done = true;
    }

    // Written again on each call while the pointer rests on an entry. The preview is built from
    // the photo's stored settings with the hovered id put in, so looking at a profile sends no
    // command and makes no edit.
    if (choice.hovered && *choice.hovered != current) {
        if (const auto info = engine::Profiles{scope.session}.info(*choice.hovered)) {
            scope.loupe.hover_preview_next =
                HoverPreview::of(profiles::with_profile_id(doc, *choice.hovered),
                                 i18n::profile_caption(i18n::profile_label(*choice.hovered, info->first)));
        }
    }
    // Runs after all the sections, so one call applies at most one profile, however many entries
    // were drawn.
    if (choice.chosen) {
        (void)scope.commands.run_for_user("develop.profile", {{"id", *choice.chosen}});
        done = true;
    }
    // A choice closes the menu and its open group with it, as a menu closes on its item.
    if (done) ImGui::CloseCurrentPopup();
}

}  // namespace zorva::ui::panels::edit
