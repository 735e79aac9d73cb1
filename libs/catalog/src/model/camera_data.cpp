/*
 * Answers no to both white-balance questions whatever the camera, and hands out one shared
 * constant instance, built on first use.
 */
#include "zorva/catalog/model/camera_data.h"

namespace zorva::catalog::model {

bool CameraWbData::has_spectral_data(std::string_view) const { return false; }
bool CameraWbData::has_kelvin_presets(std::string_view) const { return false; }

const CameraWbData& no_camera_data() {
    static const CameraWbData none;
    return none;
}

}  // namespace zorva::catalog::model
