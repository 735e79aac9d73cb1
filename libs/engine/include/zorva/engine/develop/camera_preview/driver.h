#pragma once
// The steps behind a raw's starting colour: the order of the fit attempts, the declared colour
// of a camera profile, the black-and-white test and the tone-only fit of a DNG, and which raws
// are fitted at all. `starting_colour` runs them with the real attempt;
// tests hand in their own to see which attempts run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/engine/develop/camera_preview.h"
#include "zorva/looks/attempt.h"
#include "zorva/raster/image.h"
#include "zorva/raw/raw_image.h"

namespace zorva::looks::camera_profiles {
struct CameraProfile;
}

namespace zorva::engine::camera_preview {

using AttemptFn = std::function<std::optional<looks::CameraLook>(
    const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
    const std::optional<looks::DeclaredColour>& declared, const looks::Attempt& attempt)>;

// Whether raws of this format are ever fitted to their camera's preview.
bool preview_fit_format(raw::RawFormat format) noexcept;

// Whether the colour data hold a matrix of the file's own. A maker raw's matrix comes from the
// raw library's camera table, never from the file, so it does not count.
bool has_own_matrix(raw::RawFormat format, const raw::ColorData& colour) noexcept;

// The attempts of a search in their order.
std::vector<looks::Attempt> search_sequence(bool with_declared);

// The first attempt `fit` accepts, with the attempt.
std::optional<std::pair<looks::CameraLook, looks::Attempt>> search_ordered(const raster::RgbImage& raw_proxy,
                                                             const raster::RgbImage& preview_proxy,
                                                             const std::optional<looks::DeclaredColour>& declared,
                                                             const AttemptFn& fit = looks::fit_attempt);

// At least 256 pixels, at most one in 1000 with a channel spread above 0.002 (or not finite).
bool black_and_white(const raster::RgbImage& preview_proxy) noexcept;

// The profile's matrix in terms of the raw's camera transform; none when that transform has no
// inverse.
std::optional<looks::DeclaredColour> declared_colour(const looks::camera_profiles::CameraProfile& profile,
                                              const color::Mat3& transform) noexcept;

// A DNG with matrices whose profile renders no tone of its own.
bool wants_dng_tone(const raw::RawImage& raw, const raw::color::CameraTransform& transform);
// Its tone fitted to its nearly full-size preview; the reason in the "DNGTONE" line otherwise.
std::optional<looks::CameraLook> fit_dng_tone(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                                       const raw::color::CameraTransform& transform,
                                       const std::optional<develop::settings::EmbeddedLens>& lens,
                                       const AttemptFn& fit = looks::fit_attempt);

// The proxy pixel (x, y) of a W x H proxy in the sensor frame of orientation `code`, and that
// frame's size.
struct SensorPoint {
    double x, y, width, height;
};
SensorPoint to_sensor_frame(std::uint8_t code, double x, double y, double width, double height) noexcept;

// The diagnostic texts of a matrix and a tone: rows and knots in brackets, shortest numbers.
std::string matrix_text(const color::Mat3& m);
std::string tone_text(const pipeline::tone::CameraTone& tone);

// `starting_colour` with another attempt.
looks::StartingColour starting_colour_with(raw::RawImage& raw, std::span<const std::uint8_t> file,
                                    const std::optional<looks::LensGeometry>& geometry,
                                    const std::optional<develop::settings::EmbeddedLens>& lens, const AttemptFn& fit);

}  // namespace zorva::engine::camera_preview
