// The lossy kinds' source: the image developed, possibly reduced to a long-edge limit, and
// turned into 8-bit gamma codes that a LinearizationTable maps back to linear light.
#include <algorithm>
#include <cmath>

#include "dngwrite_detail.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"

namespace zorva::raw::dngwrite::detail {
namespace {

// Encodes linear light in 0..1 as a code from 0 to 255; 0.5 gives 186. The finiteness test comes
// first because clamp would let NaN through to the integer cast; infinity also becomes 0, not 255.
std::uint16_t gamma_code(float v) {
    if (!std::isfinite(v)) return 0;
    const float p = std::pow(std::clamp(v, 0.0f, 1.0f), 0.45454544f);
    return static_cast<std::uint16_t>(std::round(p * 255.0f));
}

// Scales one side by limit / edge: limit 2000, edge 6000 and side 4000 give 1333. The floor of 1
// keeps a very narrow picture from losing a dimension.
std::size_t reduced(double limit, double edge, std::size_t side) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::round(limit / edge * static_cast<double>(side))));
}

}  // namespace

std::expected<RawImage, RawError> lossy_source(const RawImage& image, const DngWriteOptions& options) {
    auto developed = image.develop(2);
    if (!developed) return std::unexpected(developed.error());
    raster::Image<raster::Rgb> picture = std::move(*developed);

    if (options.kind == static_cast<std::uint32_t>(StorageKind::LossyReduced)) {
        const std::size_t limit = options.size < 2 ? 1 : options.size;
        const std::size_t edge = std::max(picture.width(), picture.height());
        // Pictures already within the limit are left as they are, so this never enlarges.
        if (limit < edge) {
            const auto l = static_cast<double>(limit), e = static_cast<double>(edge);
            picture = raster::resize(picture, reduced(l, e, picture.width()), reduced(l, e, picture.height()),
                                     raster::ResampleFilter::Lanczos3);
        }
    }
    // Read after any resize, so the codes and the new image have the final size.
    const std::size_t w = picture.width(), h = picture.height();
    if (w == 0 || h == 0) return std::unexpected(RawError::corrupt("empty image"));

    std::vector<std::uint16_t> codes(w * h * 3);
    const std::span<const raster::Rgb> pixels = picture.pixels();
    raster::par_rows(codes, w * 3, [&](std::size_t y, std::span<std::uint16_t> row) {
        for (std::size_t x = 0; x < w; ++x) {
            const raster::Rgb& p = pixels[y * w + x];
            row[x * 3] = gamma_code(p.r);
            row[x * 3 + 1] = gamma_code(p.g);
            row[x * 3 + 2] = gamma_code(p.b);
        }
    });

    // White is 65535 although codes stop at 255, since levels apply after the linearization table
    // that write_source adds.
    RawImage out = linear_rgb(std::move(codes), w, h, 65535.0f);
    // Levels and areas are not copied from the source image, because linear_rgb has set those that
    // fit the new samples and size.
    out.color = image.color;
    out.metadata = image.metadata;
    out.orientation = image.orientation;
    out.wb_multipliers = image.wb_multipliers;
    return out;
}

// data must hold width x height x 3 samples, either integer codes or floats; nothing is checked
// here. bits_per_sample is 16 for both.
RawImage linear_rgb(RawData data, std::size_t width, std::size_t height, float white) {
    RawImage out;
    out.data = std::move(data);
    out.width = width;
    out.height = height;
    out.samples_per_pixel = 3;
    out.black = BlackLevel::uniform(0.0f);
    out.white = {white};
    out.active_area = Rect{0, 0, width, height};
    out.default_crop = Rect{0, 0, width, height};
    out.bits_per_sample = 16;
    return out;
}

}  // namespace zorva::raw::dngwrite::detail
