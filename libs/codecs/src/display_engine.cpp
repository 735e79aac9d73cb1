/*
 * Builds the Little CMS profiles and transforms that a display profile is made of. A ProfileMaker
 * is a recipe that runs later, inside guarded, so that both profiles and the transform are created
 * in one new context, which the result then owns. measured_to_xyz_d50 stands apart: it works in
 * the context of the profile it is given and returns a matrix.
 */
#include "display_engine.h"

#include <cmath>

namespace zorva::codecs::display {

SharedTransform guarded(const ProfileMaker& src_maker, const ProfileMaker& dst_maker) {
    try {
        icc::lcms::Context ctx = icc::lcms::new_context();
        if (!ctx) return nullptr;
        const icc::lcms::Profile src = src_maker(ctx.get());
        const icc::lcms::Profile dst = dst_maker(ctx.get());
        if (!src || !dst) return nullptr;
        icc::lcms::Transform xf(cmsCreateTransformTHR(ctx.get(), src.get(), TYPE_RGBA_8, dst.get(), TYPE_RGBA_8,
                                                      INTENT_RELATIVE_COLORIMETRIC,
                                                      icc::lcms::TRANSFORM_FLAGS | cmsFLAGS_COPY_ALPHA));
        if (!xf) return nullptr;
        // The profiles close on return, which the engine allows once a transform is built. The
        // context must live as long as the transform, so both move into the result.
        return std::make_shared<const EngineTransform>(std::move(ctx), std::move(xf));
    } catch (...) {
        return nullptr;
    }
}

// The maker holds only a view, so the bytes must outlive its last call.
ProfileMaker profile_bytes(std::span<const std::uint8_t> bytes) {
    return [bytes](cmsContext ctx) { return icc::lcms::open(ctx, bytes); };
}

ProfileMaker builtin_srgb() {
    return [](cmsContext ctx) { return icc::lcms::Profile(cmsCreate_sRGBProfileTHR(ctx)); };
}

// The maker keeps its own copy of the matrix, so the argument may be a temporary.
ProfileMaker bridge_profile(const color::Mat3& to_xyz_d50) {
    return [to_xyz_d50](cmsContext ctx) {
        icc::lcms::Profile p(cmsCreate_sRGBProfileTHR(ctx));
        if (!p) return p;
        // Writing null deletes the tag. Left in place, it would go on describing sRGB's primaries
        // after the colorants change.
        cmsWriteTag(p.get(), cmsSigcicpTag, nullptr);
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int k = 0; k < 3; ++k) {
            const cmsCIEXYZ xyz{to_xyz_d50.at(0, k), to_xyz_d50.at(1, k), to_xyz_d50.at(2, k)};
            if (!cmsWriteTag(p.get(), tags[k], &xyz)) return icc::lcms::Profile();
        }
        return p;
    };
}

std::expected<color::Mat3, Error> measured_to_xyz_d50(cmsHPROFILE display) {
    const std::string tables_fail = "the profile's tables can't be applied";
    const cmsContext ctx = cmsGetProfileContextID(display);
    const icc::lcms::Profile working = icc::lcms::linear_rec2020_profile(ctx);
    if (!working) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, tables_fail));
    const icc::lcms::Transform xf(cmsCreateTransformTHR(ctx, display, TYPE_RGB_FLT, working.get(), TYPE_RGB_FLT,
                                                        INTENT_RELATIVE_COLORIMETRIC, icc::lcms::TRANSFORM_FLAGS));
    if (!xf) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, tables_fail));
    const float primaries[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9] = {};
    cmsDoTransform(xf.get(), primaries, out, 3);
    // Result k is column k of D (display RGB -> linear Rec. 2020).
    color::Mat3 d;
    for (int k = 0; k < 3; ++k) {
        // The engine writes pixel after pixel while the matrix is stored row by row, so this
        // transposes: green's result, out[3] to out[5], goes to m[1], m[4] and m[7].
        for (int row = 0; row < 3; ++row) d.m[static_cast<std::size_t>(row * 3 + k)] = out[k * 3 + row];
    }
    // Must come before the determinant test, which a NaN would pass because it compares false.
    for (double v : d.m) {
        if (!std::isfinite(v)) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "the profile's primaries are degenerate"));
    }
    if (std::abs(d.det()) < 0.000001) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "the profile's primaries are degenerate"));
    return rec2020_to_xyz_d50().mul(d);
}

}  // namespace zorva::codecs::display
