/*
 * Drops every default whose camera name matches with ASCII case ignored; without a match the list
 * stays as it is.
 */
#include "zorva/base/ascii.h"
#include "zorva/engine/cmd/session/prefs.h"

namespace zorva::engine::cmd::prefs {

void remove_camera_default(std::vector<import::CameraDefault>& defaults, std::string_view camera) {
    std::erase_if(defaults, [&](const import::CameraDefault& entry) { return base::ascii_iequals(entry.camera, camera); });
}

}  // namespace zorva::engine::cmd::prefs
