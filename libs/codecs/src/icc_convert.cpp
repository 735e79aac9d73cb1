/*
 * Converts interleaved float samples through an ICC profile into linear Rec. 2020 RGB with the
 * Little CMS engine. The profile's colour space and the channel count must agree, and together
 * they choose the input format. One transform is built up front and shared by parallel tasks that
 * convert separate runs of pixels. A profile that doesn't fit, or a transform that can't be built,
 * gives nullopt.
 */
#include <vector>

#include "lcms.h"
#include "zorva/codecs/icc_convert.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::icc {

std::optional<raster::PixelVec<raster::Rgb>> cms_to_linear_rec2020(std::span<const std::uint8_t> profile,
                                                                   std::span<const float> samples,
                                                                   std::size_t channels) {
    // Declared first so that it is destroyed last, after the profiles and the transform made in
    // it.
    const lcms::Context ctx = lcms::new_context();
    const lcms::Profile src = lcms::open(ctx.get(), profile);
    if (!src) return std::nullopt;

    cmsUInt32Number in_format = 0;
    const cmsColorSpaceSignature data = cmsGetColorSpace(src.get());
    if (data == cmsSigRgbData && channels == 3) {
        in_format = TYPE_RGB_FLT;
    } else if (data == cmsSigGrayData && channels == 1) {
        in_format = TYPE_GRAY_FLT;
    } else if (data == cmsSigCmykData && channels == 4) {
        in_format = TYPE_CMYK_FLT;
    } else {
        return std::nullopt;
    }
    // The engine takes float CMYK as ink percentages.
    const float scale = channels == 4 ? 100.0f : 1.0f;

    const lcms::Profile dst = lcms::linear_rec2020_profile(ctx.get());
    if (!dst) return std::nullopt;
    const lcms::Transform xf(cmsCreateTransformTHR(ctx.get(), src.get(), in_format, dst.get(), TYPE_RGB_FLT,
                                                   INTENT_RELATIVE_COLORIMETRIC, lcms::TRANSFORM_FLAGS));
    if (!xf) return std::nullopt;

    // Division drops an incomplete last pixel: 10 samples in 3 channels give 3 pixels.
    const std::size_t pixels = samples.size() / channels;
    raster::PixelVec<raster::Rgb> out(pixels, raster::Rgb{0, 0, 0});
    static_assert(sizeof(raster::Rgb) == 3 * sizeof(float));
    // Each task owns its slice of the output.
    base::par_chunks(std::span<raster::Rgb>(out), CMS_CHUNK_PIXELS, [&](std::size_t first, std::span<raster::Rgb> dst_px) {
        // `first` counts pixels, so pixel 1000 of a CMYK image starts at sample 4000.
        const float* in = samples.data() + first * channels;
        const std::size_t n = dst_px.size();
        if (scale == 1.0f) {
            cmsDoTransform(xf.get(), in, dst_px.data(), static_cast<cmsUInt32Number>(n));
            return;
        }
        // The input is const and shared, so ink values are scaled in a copy local to the task: 0.5
        // becomes 50.
        std::vector<float> scaled(n * channels);
        for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = in[i] * scale;
        cmsDoTransform(xf.get(), scaled.data(), dst_px.data(), static_cast<cmsUInt32Number>(n));
    });
    return out;
}

}  // namespace zorva::codecs::icc
