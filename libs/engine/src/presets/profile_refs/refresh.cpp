/*
 * Brings the look references in the user's presets into line with the current LUT profiles, first
 * finding which presets would change and then writing to those alone.
 */
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/presets/profile_refs.h"
#include "zorva/engine/session.h"

namespace zorva::engine::profile_refs {

void refresh(Session& session) {
    const auto luts = session.library.prefs.lut_profiles;
    auto& list = session.library.presets.presets;
    std::vector<std::size_t> changing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].builtin) continue;
        // The trial runs on a copy, so if nothing would change, the presets and their generation
        // stay untouched.
        nlohmann::json copy = *list[i].settings;
        if (const auto applied = profile_refs::apply(copy, luts); applied && applied->changed) changing.push_back(i);
    }
    if (changing.empty()) return;
    session.library.presets.generation = presets::take_preset_generation();
    // The indices are still good, since the list has not been resized in between.
    for (const std::size_t i : changing) profile_refs::apply(*list[i].settings, luts);
}

}  // namespace zorva::engine::profile_refs
