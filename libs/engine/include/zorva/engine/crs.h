#pragma once
// Camera Raw settings (the crs: properties) in a packet a sidecar or a raw file carries.
// For now only the questions the sidecar reader asks: whether there are develop adjustments,
// which camera profile and upright transform they name. The conversion into develop settings
// maps nothing yet and reports every adjustment as unmapped.

#include <optional>
#include <string>
#include <vector>

#include "zorva/json/boxed.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::meta::xmp {
struct XmpData;
}

namespace zorva::engine::crs {

// What Camera Raw's white balance is mapped against.
struct Target {
    enum class Kind { Rendered, Raw, RawRelativeWb };
    Kind kind = Kind::Rendered;

    // Rendered for a photo that is no raw file or shows only its preview; raw otherwise,
    // relative when its camera's white balance is shown relative.
    static Target for_photo(const catalog::model::Photo& photo);
    friend bool operator==(const Target&, const Target&) = default;
};

// crs:CameraProfile as found, untrimmed.
std::optional<std::string> camera_profile_name(const meta::xmp::XmpData& packet);

// Any crs: property but the bookkeeping ones (AlreadyApplied, RawFileName, Version).
bool has_adjustments(const meta::xmp::XmpData& packet);

// Any crs:UprightTransform_ property.
bool has_saved_upright_transform(const meta::xmp::XmpData& packet);

struct PartialReport {
    json::Boxed partial;  // a partial develop document
    std::vector<std::string> unmapped;  // Camera Raw setting names, without "crs:"
};

// The develop settings the adjustments stand for, laid out for a picture of `ratio`
// (width to height), and the settings that could not be mapped.
PartialReport to_partial_report(const meta::xmp::XmpData& packet, Target target, double ratio);

}  // namespace zorva::engine::crs

namespace zorva::engine::crs_masks {

// Fits the radial mask components of a partial document made for `made_for` to `real`.
void refit_radials(json::Boxed& partial, double made_for, double real);

}  // namespace zorva::engine::crs_masks
