#pragma once
// What a photo's starting develop settings need to know about its camera: whether
// white-balance data exists for it. That data (spectral camera records, kelvin presets)
// belongs to the raw library, which the catalog does not depend on. The application
// plugs the raw library's look-ups in by deriving from this interface; the base knows no
// camera and answers "not found" to every question.

#include <string_view>

namespace zorva::catalog::model {

class CameraWbData {
public:
    virtual ~CameraWbData() = default;

    // Whether spectral camera data exists for the camera named by its display text (maker
    // and model in one string); the raw library's spectral find_camera. Not found here.
    virtual bool has_spectral_data(std::string_view camera) const;
    // Whether the built-in kelvin white-balance presets cover the camera; the raw
    // library's kelvin presets covers_camera. Not covered here.
    virtual bool has_kelvin_presets(std::string_view camera) const;

    // A camera without white-balance data: neither of the above.
    bool lacks_wb_data(std::string_view camera) const {
        return !has_spectral_data(camera) && !has_kelvin_presets(camera);
    }
};

// The look-up that knows no camera, for callers that have none plugged in.
const CameraWbData& no_camera_data();

}  // namespace zorva::catalog::model
