/*
 * Creates lcms2 contexts and profiles as owning handles, with failures returned as null. A profile
 * is tied to the context it was made in, so that context must outlive it.
 */
#include "lcms.h"

namespace zorva::codecs::icc::lcms {

namespace {

void silent(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

Context new_context() {
    Context ctx(cmsCreateContext(nullptr, nullptr));
    if (ctx) cmsSetLogErrorHandlerTHR(ctx.get(), silent);
    return ctx;
}

Profile open(cmsContext ctx, std::span<const std::uint8_t> bytes) {
    // lcms2 takes a 32-bit length, so a larger size would be cut short by the cast.
    if (!ctx || bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    return Profile(cmsOpenProfileFromMemTHR(ctx, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

Profile linear_rec2020_profile(cmsContext ctx) {
    if (!ctx) return nullptr;
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    const cmsFloat64Number one = 1.0;
    cmsToneCurve* linear = cmsBuildParametricToneCurve(ctx, 1, &one);
    if (!linear) return nullptr;
    cmsToneCurve* curves[3] = {linear, linear, linear};
    Profile p(cmsCreateRGBProfileTHR(ctx, &white, &primaries, curves));
    // The profile holds its own copies of the curve, so this one is freed whether or not the
    // creation succeeded.
    cmsFreeToneCurve(linear);
    return p;
}

}  // namespace zorva::codecs::icc::lcms
