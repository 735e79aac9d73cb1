#pragma once
// The geometry of one photo under its develop settings: for every pixel of a rendered
// output, the point of the decoded source it shows. From the output side: the output
// flips, the crop with its straighten angle, the perspective (manual transform times
// upright), the lens warp and the EXIF orientation.
//
// Spaces: source pixels (as stored, src_w × src_h); oriented pixels (W × H, after the
// orientation); corrected pixels (the lens warp maps them to oriented pixels); transformed
// pixels (after the perspective; the crop lives here); normalised (transformed pixels over
// (W, H)); output pixels (out_w × out_h, pixel (x, y) sampled at (x + 0.5, y + 0.5)).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/geom/affine.h"
#include "zorva/geom/crop.h"
#include "zorva/geom/orientation.h"
#include "zorva/pipeline/optics/warp.h"
#include "zorva/raster/image.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::pipeline::geometry {

using develop::settings::DevelopSettings;
using develop::settings::EmbeddedLens;

// A window of a larger output; set by the render plan, read by nothing here.
struct ViewWindow {
    double x = 0;
    double y = 0;
    double full_w = 0;
    double full_h = 0;
    friend bool operator==(const ViewWindow&, const ViewWindow&) = default;
};

enum class SampleMode : std::uint8_t {
    Identity,  // the (pre-shrunk) oriented source is the output
    Affine,    // one bilinear resample through out_to_src
    Warped,    // through the lens and perspective warp
};

struct SamplePlan {
    // Pre-shrink the oriented source to this size first.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resize;
    SampleMode mode = SampleMode::Identity;
    // Identity, Affine: output pixels into the working (pre-shrunk oriented) picture.
    // Warped: output pixels into transformed pixels; the scale applies after the warp.
    geom::Affine out_to_src;
    std::uint32_t oriented_w = 0;
    std::uint32_t oriented_h = 0;
    std::pair<double, double> scale{1.0, 1.0};  // pre-shrunk size over oriented size
    friend bool operator==(const SamplePlan&, const SamplePlan&) = default;
};

// The linear grey of output pixels whose source falls outside the picture.
inline constexpr raster::Rgb BLANK{0.55f, 0.55f, 0.55f};

struct Frame {
    std::uint32_t src_w = 0;
    std::uint32_t src_h = 0;
    geom::Orientation orient = geom::Orientation::Normal;
    double ow = 0;  // W
    double oh = 0;  // H
    geom::crop::CropGeometry crop;
    bool flip_h = false;
    bool flip_v = false;
    std::optional<optics::Warp> warp;
    std::optional<ViewWindow> view;

    // With crop false the whole picture is the crop (angle 0, never constrained); the flips
    // apply either way. The lens is turned to the photo's orientation here.
    static Frame with_lens(std::uint32_t src_w, std::uint32_t src_h, const DevelopSettings& settings, bool crop,
                           const std::optional<EmbeddedLens>& lens);

    // Output pixels to transformed pixels: the flips, then the crop's output_to_source.
    geom::Affine out_to_transformed(double out_w, double out_h) const;
    // The same into normalised coordinates, and back (the identity when not invertible).
    geom::Affine out_to_norm(double out_w, double out_h) const;
    geom::Affine norm_to_out(double out_w, double out_h) const;

    // The crop's corners turned by its angle, normalised, in the order (x0, y0), (x1, y0),
    // (x1, y1), (x0, y1); without the flips.
    std::array<geom::Point, 4> crop_quad_norm() const;

    // Normalised points through the perspective (persp, or persp_inv) in centred units.
    geom::Point corrected_to_transformed(const geom::Point& p) const;
    geom::Point transformed_to_corrected(const geom::Point& p) const;

    // How a source of src_w × src_h (as stored) becomes an output of out_w × out_h.
    SamplePlan sample_plan(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t out_w,
                           std::uint32_t out_h) const;
    // The source (as stored, not oriented) resampled to exactly out_w × out_h (in the
    // Identity mode the working picture, which then has that size).
    raster::RgbImage sample(const raster::RgbImage& source, std::uint32_t out_w, std::uint32_t out_h) const;
    // The same with `then(row)` run on every output row in place as it is made, in the same
    // pass where the sample makes its rows (a step that follows the sample costs no pass of
    // its own): equal to sample's result with `then` run on each row afterwards.
    using RowStep = std::function<void(std::span<raster::Rgb>)>;
    raster::RgbImage sample(const raster::RgbImage& source, std::uint32_t out_w, std::uint32_t out_h,
                            const RowStep& then) const;

    friend bool operator==(const Frame&, const Frame&) = default;
};

std::string debug_text(const Frame& frame);

}  // namespace zorva::pipeline::geometry

namespace zorva::pipeline {

// with_lens on the source's size, plus the automatic lateral chromatic aberration estimate
// when the optics section asks for it.
geometry::Frame frame_for(const raster::RgbImage& source, const std::optional<geometry::EmbeddedLens>& lens,
                          const geometry::DevelopSettings& settings, bool crop);

// The crop's size in oriented pixels, (W·(x1 − x0), H·(y1 − y0)), of a render without lens.
std::pair<double, double> native_output_size(std::uint32_t src_w, std::uint32_t src_h,
                                             const geometry::DevelopSettings& settings);

}  // namespace zorva::pipeline
