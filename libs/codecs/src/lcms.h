// Owning handles over lcms2 objects. Each use creates its own context, so no engine state
// is shared between calls; a transform built with cmsFLAGS_NOCACHE may run on many threads.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <span>

namespace zorva::codecs::icc::lcms {

struct ContextFree {
    void operator()(cmsContext c) const noexcept { cmsDeleteContext(c); }
};
struct ProfileClose {
    void operator()(cmsHPROFILE p) const noexcept { cmsCloseProfile(p); }
};
struct TransformFree {
    void operator()(cmsHTRANSFORM t) const noexcept { cmsDeleteTransform(t); }
};

using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextFree>;
using Profile = std::unique_ptr<std::remove_pointer_t<cmsHPROFILE>, ProfileClose>;
using Transform = std::unique_ptr<std::remove_pointer_t<cmsHTRANSFORM>, TransformFree>;

// A fresh context whose error log goes nowhere (failures come back as null handles).
Context new_context();

// The profile in `bytes`, read in `ctx`; null when the engine refuses it.
Profile open(cmsContext ctx, std::span<const std::uint8_t> bytes);

// The working-space profile: Rec. 2020 primaries, D65 white adapted to the D50 connection
// space, three linear curves and no CICP tag.
Profile linear_rec2020_profile(cmsContext ctx);

// Every transform of this library is built with these options (rendering intent aside).
inline constexpr cmsUInt32Number TRANSFORM_FLAGS = cmsFLAGS_NOCACHE;

}  // namespace zorva::codecs::icc::lcms
