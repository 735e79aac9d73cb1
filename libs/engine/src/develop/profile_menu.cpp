/*
 * Builds the JSON behind the profile menu: favourites, recents, and groups with the presets'
 * groups ahead of the imported LUT groups. Small lambdas turn a preset or a LUT into the same kind
 * of entry, marked as favourite or not, and everything is read from the session's library without
 * changing it.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/profiles.h"

namespace zorva::engine {

nlohmann::json Profiles::menu() const {
    using nlohmann::json;
    const auto& favorites = session_.library.profile_favorites;
    const auto& luts = session_.library.prefs.lut_profiles;
    const auto favorite = [&](std::string_view id) { return std::ranges::find(favorites, id) != favorites.end(); };
    const auto look_entry = [&](const presets::ProfileInfo& look) {
        return presets::profile_entry(look.id, look.name, look.group, favorite(look.id), false);
    };
    const auto lut_entry = [&](const cmd::lut_profiles::LutProfile& lut) {
        return presets::profile_entry(lut.id, lut.name, lut.group, favorite(lut.id), true);
    };
    // Keeps the order of the ids and drops an id that no longer names a preset or a LUT, so stale
    // favourites and recents simply vanish from the menu. A preset wins over a LUT with the same
    // id.
    const auto entries_of = [&](const std::vector<std::string>& ids) {
        json out = json::array();
        for (const std::string& id : ids) {
            if (const auto* look = presets::profile(id)) {
                out.push_back(look_entry(*look));
            } else if (const auto lut = std::ranges::find(luts, id, &cmd::lut_profiles::LutProfile::id);
                       lut != luts.end()) {
                out.push_back(lut_entry(*lut));
            }
        }
        return out;
    };

    json groups = json::array();
    // The group list sets the order here, and a look shows up only if its group is in that list.
    for (const std::string_view group : presets::profile_groups()) {
        json profiles = json::array();
        for (const auto& look : presets::BUILTIN_PROFILES)
            if (look.group == group) profiles.push_back(look_entry(look));
        groups.push_back({{"name", group}, {"profiles", std::move(profiles)}});
    }
    std::vector<std::string_view> lut_groups;
    for (const auto& lut : luts) lut_groups.push_back(lut.group);
    // Sorting has to come first, because unique removes only neighbouring duplicates: B, A, B
    // becomes A, B, B and then A, B.
    std::ranges::sort(lut_groups);
    lut_groups.erase(std::unique(lut_groups.begin(), lut_groups.end()), lut_groups.end());
    for (const std::string_view group : lut_groups) {
        json profiles = json::array();
        for (const auto& lut : luts)
            if (lut.group == group) profiles.push_back(lut_entry(lut));
        // The imported flag tells this group from a preset group of the same name; the two are not
        // merged.
        groups.push_back({{"imported", true}, {"name", group}, {"profiles", std::move(profiles)}});
    }
    return {{"favorites", entries_of(favorites)}, {"groups", std::move(groups)},
            {"recent", entries_of(session_.library.profile_recents)}};
}

}  // namespace zorva::engine
