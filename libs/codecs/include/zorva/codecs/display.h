// The screen's ICC profile made ready for display. Rendered pictures arrive "render-encoded":
// linear Rec. 2020 taken into the display's own linear RGB (the inverse of `to_rec2020`) and
// encoded with the sRGB curve, 8 bits per channel. A DisplayProfile turns such pictures into
// device values (`correct`) or true sRGB (`to_srgb`), and plain sRGB into device values
// (`from_srgb`). Immutable once built; shared read-only by the UI thread and render workers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "zorva/codecs/error.h"
#include "zorva/codecs/trc.h"
#include "zorva/color/matrix.h"
#include "zorva/raster/image.h"

namespace zorva::codecs::display {

// An 8-bit RGBA to RGBA engine transform that any number of threads may run at once; the
// alpha byte passes through unchanged.
class EngineTransform;
using SharedTransform = std::shared_ptr<const EngineTransform>;

// Larger profiles are refused.
inline constexpr std::size_t MAX_PROFILE_BYTES = 33'554'432;
// Pixels per task of the parallel passes.
inline constexpr std::size_t CHUNK_PIXELS = 16'384;

// Red, green and blue tables of 256 entries: entry v is the display's code for the linear
// value that sRGB code v stands for.
using CurveTables = std::array<std::uint8_t, 768>;

enum class CorrectionKind : std::uint8_t {
    None,       // the display's curves are the sRGB curve: render-encoded pixels are device values
    Tables,     // `tables`
    Transform,  // `transform`, from the render encoding to the display profile
};

struct Correction {
    CorrectionKind kind = CorrectionKind::None;
    CurveTables tables{};
    SharedTransform transform;
};

struct DisplayProfile {
    std::string description;  // "Display profile" when the profile has none
    Correction correction;
    SharedTransform forward;  // sRGB -> display device values
    SharedTransform reverse;  // render encoding -> sRGB
    std::uint64_t hash = 1;   // fingerprint of the bytes; never 0 (0 means "no display profile")
    color::Mat3 to_rec2020;   // display linear RGB -> linear Rec. 2020, white (1,1,1) -> (1,1,1)
    bool lut_based = false;   // reached through the profile's own tables

    static std::expected<DisplayProfile, Error> from_icc(std::span<const std::uint8_t> bytes);

    // Render-encoded pixels to device values, in place.
    std::expected<void, Error> correct(raster::Rgba8Image& image) const;
    // A copy of render-encoded pixels in sRGB.
    std::expected<raster::Rgba8Image, Error> to_srgb(const raster::Rgba8Image& image) const;
    // sRGB pixels to device values, in place.
    std::expected<void, Error> from_srgb(raster::Rgba8Image& image) const;
};

// Runs `transform` over the pixels in place, in parallel chunks. After a failure the pixels
// may be partly converted.
std::expected<void, Error> apply(const EngineTransform& transform, std::span<raster::Rgba8> pixels);

// Tables that invert the three display curves for every sRGB code.
CurveTables curve_tables(const std::array<space::Trc, 3>& curves);

// `p` with each column scaled so that (1, 1, 1) maps to (1, 1, 1); none when that needs a
// scale that is not a finite number above 0, or `p` is singular.
std::optional<color::Mat3> white_balanced(const color::Mat3& p);

// Linear Rec. 2020 RGB -> XYZ relative to D50 (Bradford from D65).
color::Mat3 rec2020_to_xyz_d50();

// SipHash-1-3 under the program's key over the length (64-bit little-endian) and the bytes,
// lowest bit set.
std::uint64_t hash(std::span<const std::uint8_t> bytes);

// The profile of the screen: read from the file the settings name. No file means sRGB and
// the cache hash 0, so callers keep none.
std::expected<std::shared_ptr<const DisplayProfile>, Error> load_display_profile(const std::string& path);

}  // namespace zorva::codecs::display
