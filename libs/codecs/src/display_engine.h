// Engine transforms kept by a DisplayProfile, and the engine steps of building one.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "lcms.h"
#include "zorva/codecs/display.h"

namespace zorva::codecs::display {

// The transform and the context it was built in; the transform goes first.
class EngineTransform {
public:
    EngineTransform(icc::lcms::Context ctx, icc::lcms::Transform xf) noexcept
        : ctx_(std::move(ctx)), xf_(std::move(xf)) {}
    cmsHTRANSFORM get() const noexcept { return xf_.get(); }

private:
    icc::lcms::Context ctx_;
    icc::lcms::Transform xf_;
};

// Opens or builds a profile in the given context; null on failure.
using ProfileMaker = std::function<icc::lcms::Profile(cmsContext)>;

// Builds an 8-bit RGBA transform (relative colorimetric, alpha copied) in a context of its
// own; none when the engine reports an error or fails in any other way.
SharedTransform guarded(const ProfileMaker& src, const ProfileMaker& dst);

ProfileMaker profile_bytes(std::span<const std::uint8_t> bytes);
// The engine's built-in sRGB profile.
ProfileMaker builtin_srgb();
// The render encoding: the built-in sRGB profile with the colorants replaced by the columns of
// `to_xyz_d50` and no CICP tag.
ProfileMaker bridge_profile(const color::Mat3& to_xyz_d50);

// The display's RGB -> D50 XYZ, measured by running its primaries through the engine.
std::expected<color::Mat3, Error> measured_to_xyz_d50(cmsHPROFILE display);

// The refusal of a profile of `size` bytes, above MAX_PROFILE_BYTES.
std::string too_large_message(std::uint64_t size);

}  // namespace zorva::codecs::display
