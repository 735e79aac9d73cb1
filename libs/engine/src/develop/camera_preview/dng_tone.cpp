// The tone of a DNG with colour matrices but no rendering tone of its own, fitted to its
// nearly full-size preview; its own colour stays.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zorva/looks/luma.h"
#include "zorva/engine/develop/camera_preview/driver.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/raw/profile.h"
#include "zorva/raw/raw_image.h"

namespace zorva::engine::camera_preview {
// The fits themselves are the looks library's.
using namespace zorva::looks;

namespace {

constexpr std::size_t DNG_PROXY_SIZE = 96;
constexpr double LEAST_PREVIEW_SCALE = 0.9;
constexpr float IDENTITY_TOLERANCE = 0.005f;
constexpr std::size_t LEAST_STRUCTURE_SIDE = 16;
constexpr float CLIPPING_LUMA = 0.98f;
constexpr double CLIPPING_MARGIN = 0.001;
constexpr float TOP_OF_CURVE = 0.9995f;

// Read at every line: these lines follow the variable as it is now.
void dng_tone_line(const char* what) {
    if (!std::getenv("ZORVA_PROFILE")) return;
    std::fprintf(stderr, "DNGTONE %s\n", what);
    std::fflush(stderr);
}

// Tests 33 evenly spaced inputs, 0 to 31/32 in the loop and 1 at the end. One point too far off,
// or NaN, is enough to say no.
bool near_identity(const raw::profile::ToneCurve& curve) {
    const auto close = [&](float x) {
        const float d = std::abs(curve.eval(x) - x);
        return d < IDENTITY_TOLERANCE;  // false for NaN
    };
    for (int i = 0; i < 32; ++i)
        if (!close(static_cast<float>(i) / 32.0f)) return false;
    return close(1.0f);
}

// The baseline of the clipping test: the DNG's own curve, capped below 1, where it has one.
pipeline::tone::ToneMap baseline_map(const raw::RawImage& raw) {
    const auto& curve = raw.color.camera_profile.tone_curve;
    if (curve) {
        pipeline::tone::CameraTone::Knots knots{};
        for (std::size_t i = 0; i < knots.size(); ++i) {
            // Knots lie evenly in stops, not in value: i = 0 gives 2^-12, about 0.00024, each step
            // is 12/31 of a stop, and i = 31 gives 1.
            const float x = static_cast<float>(std::exp2(12.0 * static_cast<double>(i) / 31.0 - 12.0));
            knots[i] = {x, std::min(curve->eval(x), TOP_OF_CURVE)};
        }
        // If the knots are refused, the plain tone map below serves as the baseline instead.
        if (const auto tone = pipeline::tone::CameraTone::make(knots))
            return pipeline::tone::ToneMap::camera(*tone, 0, 0, 0);
    }
    return pipeline::tone::ToneMap::make(0, 0, 0);
}

// Multiplies each pixel by the lens model's gain at its place on the sensor. The image is already
// turned, so each pixel centre, hence the 0.5, is first mapped back to the sensor frame.
void undo_vignetting(raster::RgbImage& image, const develop::settings::EmbeddedVignette& model, std::uint8_t code) {
    const double w = static_cast<double>(image.width()), h = static_cast<double>(image.height());
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x) {
            const SensorPoint s =
                to_sensor_frame(code, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5, w, h);
            const auto g =
                static_cast<float>(pipeline::optics::embedded_vignette_gain(model, s.x, s.y, s.width, s.height));
            raster::Rgb& p = image(x, y);
            p = {p.r * g, p.g * g, p.b * g};
        }
}

}  // namespace

// Maps a point of a turned w by h image back to the sensor frame and gives that frame's size.
// Codes 4 to 7 swap the axes: with code 5, point (10, 20) of a 60 by 100 image becomes (80, 10) in
// a frame of 100 by 60. Any other code leaves the point alone.
SensorPoint to_sensor_frame(std::uint8_t code, double x, double y, double w, double h) noexcept {
    switch (code) {
        case 1: return {w - x, y, w, h};
        case 2: return {w - x, h - y, w, h};
        case 3: return {x, h - y, w, h};
        case 4: return {y, x, h, w};
        case 5: return {h - y, x, h, w};
        case 6: return {h - y, w - x, h, w};
        case 7: return {y, w - x, h, w};
        default: return {x, y, w, h};
    }
}

// A look table or a gain table map rules the fit out, as the file then brings a rendering of its
// own. A tone curve does so only if it really bends; one close to the identity counts as none.
bool wants_dng_tone(const raw::RawImage& raw, const raw::color::CameraTransform& transform) {
    if (raw.format != raw::RawFormat::Dng || transform.no_matrix) return false;
    const auto& profile = raw.color.camera_profile;
    if (profile.look_table || raw.color.gain_table_map) return false;
    return !profile.tone_curve || near_identity(*profile.tone_curve);
}

// Shrinks the raw picture and the preview to proxies, gives the raw one the profile's tables and
// the lens gain, checks that both show the same scene, fits a tone and rejects it if it clips too
// much. The steps on raw_proxy change it in place, so their order matters. Each refusal returns
// empty and leaves a line for profiling.
std::optional<CameraLook> fit_dng_tone(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                                       const raw::color::CameraTransform& transform,
                                       const std::optional<develop::settings::EmbeddedLens>& lens,
                                       const AttemptFn& fit) {
    auto px = proxies(raw, file, transform, DNG_PROXY_SIZE, std::nullopt, LEAST_PREVIEW_SCALE);
    if (!px) {
        dng_tone_line("refused preview");
        return std::nullopt;
    }
    raster::RgbImage& raw_proxy = px->raw_proxy;
    const raster::RgbImage& preview = px->preview_proxy;
    const color::Xy white = raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers);
    const double weight = raw::color::illuminant_weight(raw.color, white);
    if (const auto tables = raw::profile::ProfileTables::make(raw.color.camera_profile, weight))
        looks::fit_dng_tone(raw_proxy, *tables, static_cast<float>(std::exp2(transform.baseline_exposure)));
    // Done before the comparison and the fit, so that darker corners are not mistaken for tone.
    if (lens && lens->vignette) undo_vignetting(raw_proxy, *lens->vignette, static_cast<std::uint8_t>(raw.orientation));

    if (raw_proxy.width() != preview.width() || raw_proxy.height() != preview.height()) {
        dng_tone_line("refused preview");
        return std::nullopt;
    }
    const std::size_t w = raw_proxy.width(), h = raw_proxy.height();
    // structure_agrees comes last, so it only ever sees proxies of equal size, at least 16 pixels
    // a side, with complete pixel data.
    if (w < LEAST_STRUCTURE_SIDE || h < LEAST_STRUCTURE_SIDE || raw_proxy.pixels().size() != w * h ||
        preview.pixels().size() != raw_proxy.pixels().size() || !structure_agrees(raw_proxy, preview)) {
        dng_tone_line("refused structure");
        return std::nullopt;
    }

    const auto nc = without_clipped(raw_proxy, px->clipped);
    const DeclaredColour own{color::Mat3::identity(), std::nullopt};
    std::optional<CameraLook> look;
    // The order is the preference: the first attempt that yields a look ends the search, and later
    // ones are not run.
    for (const Attempt attempt : {Attempt{0, 1, 0, 1}, Attempt{0, 1, 1, 1}, Attempt{1, 1, 0, 1}, Attempt{1, 1, 1, 1}}) {
        look = fit(nc ? *nc : raw_proxy, preview, own, attempt);
        if (look) break;
    }
    if (!look) {
        dng_tone_line("refused fit");
        return std::nullopt;
    }

    std::size_t bright = 0;
    for (const raster::Rgb& p : preview.pixels())
        if (detail::luma(p) >= CLIPPING_LUMA) ++bright;  // false for NaN
    // The share of near-white pixels in the preview: 12 of 6144 give about 0.002. The lower bound
    // of 1 avoids dividing by zero.
    const double p_share =
        static_cast<double>(bright) / static_cast<double>(std::max<std::size_t>(preview.pixels().size(), 1));
    // Measured on the whole raw proxy, including the pixels that without_clipped may have kept out
    // of the fit.
    const double c_look = clips_more(raw_proxy.pixels(), pipeline::tone::ToneMap::camera(look->tone, 0, 0, 0));
    const double c_base = clips_more(raw_proxy.pixels(), baseline_map(raw));
    // The look may clip as much as the larger of the baseline and the preview, plus the margin:
    // with 0.004 and 0.002 the limit is 0.005, so 0.006 is refused.
    if (c_look > std::max(c_base, p_share) + CLIPPING_MARGIN) {
        dng_tone_line("refused clip");
        return std::nullopt;
    }
    dng_tone_line("accepted");
    // Only the tone is handed on; whatever else the attempt put into its look is left behind,
    // which keeps the DNG's own colour.
    CameraLook out;
    out.tone = look->tone;
    return out;
}

}  // namespace zorva::engine::camera_preview
