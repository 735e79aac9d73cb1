/*
 * Chooses or blends a profile's hue and saturation maps for a weight, then bundles the result with
 * the look table and the matrices into the profile's space and back.
 */
#include "zorva/raw/profile.h"

#include <cmath>

namespace zorva::raw::profile {

std::optional<HsvTable> ProfileLook::hue_sat_for(double w) const {
    const auto& [map1, map2] = hue_sat_maps;
    if (map1 && map2) {
        if (auto blended = HsvTable::blend(*map1, *map2, w)) return blended;
        return map1;
    }
    if (map1) return map1;
    return map2;
}

std::optional<ProfileTables> ProfileTables::make(const ProfileLook& look, double w) {
    using zorva::color::bradford;
    ProfileTables t;
    t.hue_sat_map = look.hue_sat_for(w);
    if (!t.hue_sat_map && !look.look_table) return std::nullopt;
    // Applied from right to left: Rec. 2020 to XYZ, white from D65 to D50, then into the profile's
    // space.
    const zorva::color::Mat3 to = PROFILE_SPACE.from_xyz()
                                      .mul(bradford(zorva::color::D65, zorva::color::D50))
                                      .mul(zorva::color::REC2020.to_xyz());
    if (std::fabs(to.det()) < 1e-300) return std::nullopt;
    t.to_profile = to.to_f32();
    t.from_profile = to.inverse().to_f32();
    t.look = look.look_table;
    return t;
}

}  // namespace zorva::raw::profile
