// The probe render and the colour it reads.

#include <algorithm>
#include <cmath>

#include "zorva/color/matrix.h"
#include "zorva/color/perceptual.h"
#include "zorva/engine/cmd/develop/color.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva::engine::cmd::color {
namespace {

float srgb_decode(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

const zorva::color::Mat3f& srgb_to_rec2020() {
    // Worked out once, on the first call, and shared by later ones.
    static const auto m = zorva::color::SRGB.to_space(zorva::color::REC2020).to_f32();
    return m;
}

}  // namespace

// Renders the active photo small, with a neutralised copy of its settings, and returns the mean of
// nine pixels around the point as encoded sRGB from 0 to 1.
std::expected<std::array<float, 3>, EngineError> probe(Session& session, std::string_view command, double x, double y,
                                                       const Neutralise& neutralise) {
    const auto photo = session.active();
    if (!photo) return std::unexpected(bad(command, "no active photo"));
    // The editor's own source.
    const auto source = PhotoSources{session}.source_now(*photo, Level::Thumbnail);
    if (!source) return std::unexpected(bad(command, source.error()));
    const auto info = SourceFacts{session}.source_info(*photo);
    // A copy, so what `neutralise` resets is seen by this render alone.
    auto settings = std::make_shared<DevelopSettings>(*session.library.catalog.find_photo(*photo)->develop);
    neutralise(*settings);

    pipeline::RenderRequest request;
    request.width = PROBE_SIDE;
    request.height = PROBE_SIDE;
    request.luts = session.library.luts;
    // Takes the same arguments as the render below and must keep doing so: its frame is used to
    // find the point in the rendered picture.
    const auto plan = pipeline::plan(**source, info, settings, request);
    const auto rendered = pipeline::render(**source, info, settings, request);
    const raster::Rgba8Image& image = rendered.image;
    // An empty picture reads as black, and leaving here also keeps `width() - 1` and `height() -
    // 1` from going below zero.
    if (image.width() == 0 || image.height() == 0) return std::array<float, 3>{0, 0, 0};

    const auto at = plan.frame
                        .norm_to_out(static_cast<double>(image.width()), static_cast<double>(image.height()))
                        .apply(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
    // `clamp` would let a NaN through, and casting a NaN to an index is undefined, so a non-finite
    // position becomes 0.
    const double px = std::isfinite(at.x) ? at.x : 0.0;
    const double py = std::isfinite(at.y) ? at.y : 0.0;
    const auto last_x = static_cast<double>(image.width() - 1);
    const auto last_y = static_cast<double>(image.height() - 1);
    std::array<std::uint32_t, 3> sum{};
    // Past an edge the edge pixels are counted again, so there are always nine samples to divide
    // by. At column 0 the columns read are 0, 0 and 1.
    for (int dy = -1; dy <= 1; ++dy) {
        // Held inside the picture before the cast: a point far outside the crop maps far out.
        const auto row = static_cast<std::size_t>(std::clamp(std::floor(py) + dy, 0.0, last_y));
        for (int dx = -1; dx <= 1; ++dx) {
            const auto col = static_cast<std::size_t>(std::clamp(std::floor(px) + dx, 0.0, last_x));
            const auto& p = image(col, row);
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
        }
    }
    return std::array<float, 3>{static_cast<float>(sum[0]) / 9.0f / 255.0f, static_cast<float>(sum[1]) / 9.0f / 255.0f,
                                static_cast<float>(sum[2]) / 9.0f / 255.0f};
}

// Decodes to linear light, moves to Rec. 2020 and on to cone responses, takes cube roots, then
// returns lightness, chroma and hue. The hue is in radians from -pi to pi; close to grey it means
// little, as both of its parts are near zero.
std::array<float, 3> encoded_to_oklch(const std::array<float, 3>& srgb) {
    const auto linear = srgb_to_rec2020().apply({srgb_decode(srgb[0]), srgb_decode(srgb[1]), srgb_decode(srgb[2])});
    const auto& mats = zorva::color::mats();
    auto lms = zorva::color::Mat3f{mats.rgb_to_lms}.apply(linear);
    // `cbrt` keeps the sign of a negative response, where a fractional power would give NaN.
    for (auto& v : lms) v = std::cbrt(v);
    const auto lab = zorva::color::Mat3f{mats.lms_to_lab}.apply(lms);
    return {lab[0], std::hypot(lab[1], lab[2]), std::atan2(lab[2], lab[1])};
}

}  // namespace zorva::engine::cmd::color
