#pragma once
// The list step of the library preferences' per-camera import defaults.

#include <string_view>
#include <vector>

#include "zorva/engine/import.h"

namespace zorva::engine::cmd::prefs {

// Every entry whose camera equals `camera` ignoring ASCII case removed (stored names compared
// as stored), the others in their order.
void remove_camera_default(std::vector<import::CameraDefault>& defaults, std::string_view camera);

}  // namespace zorva::engine::cmd::prefs
