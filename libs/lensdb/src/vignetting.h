#pragma once
// A profile's vignetting at one focal length, aperture and focus distance: the calibrated
// entries to interpolate between are chosen once, then evaluated at any radius.

#include <memory>
#include <optional>
#include <vector>

#include "zorva/lensdb/profile.h"

namespace zorva::lensdb {

class VignettingAt {
public:
    // `all` must not be empty.
    VignettingAt(const std::vector<VignettingPoint>& all, double focal, std::optional<double> aperture,
                 std::optional<double> distance);
    ~VignettingAt();

    // The fraction of light reaching radius v.
    double operator()(double v) const;

private:
    struct Apertures;
    std::unique_ptr<Apertures> lower_, upper_;
    double t_ = 0;
};

}  // namespace zorva::lensdb
