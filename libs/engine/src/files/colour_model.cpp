/*
 * Takes camera pixels through gains, matrix, exposure and the optional profile and look tables,
 * and decides where the white of a raw file comes from. CameraColourModel::apply() chooses one of
 * three row loops by the tables present: matrix alone, look in groups of N pixels, or pixel() one
 * at a time. The loops keep the same order of steps, so a change to one must be made in the
 * others. WbScaleOf::of() stands apart and sorts a file by format, matrix and camera model.
 */
#include "zorva/engine/files/colour_model.h"

#include "zorva/base/simd.h"
#include "zorva/looks/look.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raw/color.h"
#include "zorva/raw/kelvin_presets.h"
#include "zorva/raw/spectral.h"

namespace zorva::engine::files {
namespace {

constexpr std::size_t N = raw::profile::LANES;

// Below 0 and not-a-number become 0; nothing is clamped above.
float floor0(float v) { return v > 0.0f ? v : 0.0f; }

std::array<float, 3> gained(const std::array<float, 3>& gains, const std::array<float, 3>& rgb) {
    return {gains[0] * rgb[0], gains[1] * rgb[1], gains[2] * rgb[2]};
}

std::array<float, 3> scaled(float k, const std::array<float, 3>& v) { return {k * v[0], k * v[1], k * v[2]}; }

}  // namespace

std::array<float, 3> CameraColourModel::pixel(const color::Mat3f& m, const std::array<float, 3>& rgb) const noexcept {
    const auto v = m.apply(gained(gains, rgb));
    std::array<float, 3> o;
    if (profile) {
        // The profile's tables work in the profile's own space, hence the way in and back.
        // Exposure comes after the hue/sat map and before the look table, so moving it would feed
        // one of them differently scaled values.
        auto w = profile->to_profile.apply(v);
        if (profile->hue_sat_map) w = profile->hue_sat_map->apply(w);
        w = scaled(exposure, w);
        if (profile->look) w = profile->look->apply(w);
        o = profile->from_profile.apply(w);
    } else {
        o = scaled(exposure, v);
    }
    if (look) o = look->apply(o);
    return {floor0(o[0]), floor0(o[1]), floor0(o[2])};
}

// Needs a look and no profile: it follows the look pointer unchecked and skips the profile steps.
// apply() calls it only in that case.
void CameraColourModel::apply_row_lanes(const color::Mat3f& m, std::span<raster::Rgb> row) const noexcept {
    for (std::size_t start = 0; start < row.size(); start += N) {
        // The last group may be short: a row of 2 * N + 3 pixels ends with n = 3. The remaining
        // lanes stay zero, because the array is fresh in each round, and are not written back.
        const std::size_t n = std::min(N, row.size() - start);
        raw::profile::Lanes lanes{};
        for (std::size_t i = 0; i < n; ++i) {
            const raster::Rgb& p = row[start + i];
            const auto v = scaled(exposure, m.apply(gained(gains, {p.r, p.g, p.b})));
            // Stored by channel, not by pixel: all reds first, then greens from N, then blues from
            // 2 * N.
            lanes[i] = v[0];
            lanes[N + i] = v[1];
            lanes[2 * N + i] = v[2];
        }
        look->apply_lanes(lanes);
        for (std::size_t i = 0; i < n; ++i)
            row[start + i] = {floor0(lanes[i]), floor0(lanes[N + i]), floor0(lanes[2 * N + i])};
    }
}

void CameraColourModel::apply(raster::RgbImage& image) const {
    const color::Mat3f m = matrix.to_f32();
    const bool lanes = !profile && look;
    if (!profile && !look) {
        // The camera matrix alone: pixel()'s steps inlined into a loop built for the widest
        // registers (the same operations, so the same values).
        raster::par_rows(image.pixels(), image.width(), [&](std::size_t, std::span<raster::Rgb> row) {
            base::widest([&] {
                for (raster::Rgb& p : row) {
                    const auto o = scaled(exposure, m.apply(gained(gains, {p.r, p.g, p.b})));
                    p = {floor0(o[0]), floor0(o[1]), floor0(o[2])};
                }
            });
        });
        return;
    }
    raster::par_rows(image.pixels(), image.width(), [&](std::size_t, std::span<raster::Rgb> row) {
        if (lanes) {
            apply_row_lanes(m, row);
            return;
        }
        for (raster::Rgb& p : row) {
            const auto o = pixel(m, {p.r, p.g, p.b});
            p = {o[0], o[1], o[2]};
        }
    });
}

WbScaleOf WbScaleOf::of(raw::RawFormat format, const raw::ColorData& colour,
                        const std::optional<std::array<float, 3>>& multipliers, const meta::Metadata& metadata) {
    using F = raw::RawFormat;
    WbScaleOf r;
    // Filled in before the format is looked at, so the early return for other formats still
    // reports it.
    r.has_matrix = raw::color::has_matrix(colour);
    switch (format) {
        case F::Cr2: case F::Cr3: case F::Nef: case F::Nrw: case F::Arw: case F::Raf:
        case F::Orf: case F::Rw2: case F::Pef: case F::Srw: case F::Erf:
            break;
        default:
            return r;
    }
    // With a matrix no table is needed, and without a model name none can be searched; only the
    // second case is left without a white.
    if (!metadata.model || r.has_matrix) {
        r.no_white = !r.has_matrix;
        return r;
    }
    const std::optional<std::string_view> make =
        metadata.make ? std::optional<std::string_view>(*metadata.make) : std::nullopt;
    // The spectral table is asked first, so a camera found in both uses it and not the kelvin
    // presets.
    if (const auto* camera = raw::spectral::find(make, *metadata.model)) {
        r.white = raw::spectral::as_shot_white_through(*camera, colour, multipliers);
        r.spectral = camera;
        // Says only that a table covers the camera; the white itself may still be empty, which is
        // why load_raw() tests both.
        r.from_table = true;
    } else if (raw::kelvin_presets::covers(make, *metadata.model)) {
        r.white = raw::kelvin_presets::as_shot_white(colour, multipliers);
        r.from_table = true;
    } else {
        r.no_white = true;
    }
    return r;
}

}  // namespace zorva::engine::files
