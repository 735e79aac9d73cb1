/*
 * Resolves a profile id to its name and group, trying the presets before the imported LUTs.
 */
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/profiles.h"

namespace zorva::engine {

std::optional<std::pair<std::string_view, std::string_view>> Profiles::info(std::string_view id) const {
    if (const presets::ProfileInfo* look = presets::profile(id)) return std::pair{look->name, look->group};
    // These views point into the session's preferences, so they must not outlive a change to that
    // list.
    for (const LutProfile& lut : session_.library.prefs.lut_profiles)
        if (lut.id == id) return std::pair<std::string_view, std::string_view>{lut.name, lut.group};
    return std::nullopt;
}

}  // namespace zorva::engine
