#pragma once
// One lens calibration of the lens database, and what it becomes for one photo: the
// distortion, chromatic-aberration and vignetting models of the render pipeline.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/lensdb/model.h"

namespace zorva::lensdb {

struct FocalDistortion {
    double focal = 0;
    model::Distortion model;
    friend bool operator==(const FocalDistortion&, const FocalDistortion&) = default;
};

struct FocalTca {
    double focal = 0;
    model::Tca model;
    friend bool operator==(const FocalTca&, const FocalTca&) = default;
};

// Lensfun's "pa" vignetting at one focal length, f-number and focus distance: the light
// reaching radius v (half diagonals of the calibration camera) is 1 + k1v² + k2v⁴ + k3v⁶.
struct VignettingPoint {
    double focal = 0;
    double aperture = 0;
    double distance = 0;
    double k1 = 0, k2 = 0, k3 = 0;
    friend bool operator==(const VignettingPoint&, const VignettingPoint&) = default;
};

// What correction needs to know of a photo.
struct Shot {
    std::optional<double> aperture;     // f-number
    std::optional<double> distance;     // focus distance, in the profile's unit
    std::optional<double> crop_factor;  // the camera's; the profile's own when absent or invalid
    double focal_length = 0;            // millimetres, positive
    double width = 0;                   // pixels, at least 2
    double height = 0;
};

struct Profile {
    std::string maker;
    std::vector<std::string> models;  // every name of the lens, never empty
    std::vector<std::string> mounts;
    double crop_factor = 1.0;  // of the camera the calibration was made with
    double aspect = 1.5;       // long over short side of that camera's images
    bool rectilinear = true;   // distortion data is used only for rectilinear lenses
    std::vector<FocalDistortion> distortion;  // by focal length
    std::vector<FocalTca> tca;                // by focal length
    std::vector<VignettingPoint> vignetting;  // in document order

    // The photo's lens model: a global warp (distortion with chromatic aberration per
    // channel) and a vignetting gain, each only when its fit reproduces the profile closely;
    // none when neither does or the shot is invalid.
    std::optional<develop::settings::EmbeddedLens> correction(const Shot& shot) const;

    // Distorted over undistorted radius at lensfun radius x, interpolated between the
    // calibrated focal lengths around `focal`.
    double distortion_ratio(double focal, double x) const;
    // The channel's radius over the green radius at radius x.
    double tca_ratio(std::size_t channel, double focal, double x) const;
    // The fraction of light reaching radius v; none without vignetting data.
    std::optional<double> vignetting_attenuation(double focal, std::optional<double> aperture,
                                                 std::optional<double> distance, double v) const;

    friend bool operator==(const Profile&, const Profile&) = default;
};

}  // namespace zorva::lensdb
