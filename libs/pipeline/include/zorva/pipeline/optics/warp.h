#pragma once
// The lens and perspective warp of one geometry frame: the part of the output-to-source
// mapping that is not affine, and the brightness gain of the vignetting corrections.
//
// All coordinates are oriented source pixels of a W × H picture (c = (W/2, H/2)), in three
// stages: transformed (the warp's input, where the crop lives), corrected (the perspective
// undone) and source (after the lens model, which is never inverted). The perspective works
// in centred units q = (p − c)/L, L = max(W, H)/2.
//
// The mapping is written once over geom::real::Real: with doubles for points, with intervals
// to settle a whole block of output pixels at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/geom/affine.h"
#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"
#include "zorva/geom/real.h"
#include "zorva/pipeline/optics/lens.h"

namespace zorva::pipeline::optics {

using geom::homography::Homography;

// What a block of output pixels maps to.
enum class BlockCoverage : std::uint8_t {
    Empty = 0,  // no pixel maps inside the source
    Full = 1,   // every pixel maps inside
    Mixed = 2,  // undecided: test each pixel
};

struct Warp {
    double w = 0;  // oriented source width
    double h = 0;
    Homography persp;      // corrected to transformed, centred units
    Homography persp_inv;  // transformed to corrected: the one the mapping uses
    double k1 = 0;         // manual radial distortion
    double vig_stops = 0;  // manual vignetting in stops at the corners
    double vig_power = 4;
    std::array<double, 3> ca{};  // radial scale offsets, red, green, blue
    std::optional<develop::settings::EmbeddedLens> lens;  // already turned to the photo's orientation
    double lens_dist = 0;
    double lens_vig = 0;

    // Maps every point to itself, with gain 1.
    static Warp neutral(double w, double h);

    // Transformed to source pixels for channel 0, 1 or 2.
    geom::Point to_source(std::size_t channel, double x, double y) const;
    template <geom::real::Real T>
    Xy<T> to_source_real(std::size_t channel, T x, T y) const;

    // Corrected to source pixels: manual distortion, the lens model, chromatic aberration.
    template <geom::real::Real T>
    Xy<T> corrected_to_source_real(std::size_t channel, T x, T y) const;

    struct Mapped {
        geom::Point corrected;
        geom::Point source;  // green
    };
    // The centre of output pixel (x, y) through out_to_transformed, the perspective and the
    // green lens mapping; none when the source point lies outside
    // [−0.5, W + 0.5] × [−0.5, H + 0.5] or is not a number.
    std::optional<Mapped> frame(const geom::Affine& out_to_transformed, std::uint32_t x, std::uint32_t y) const;
    bool covers(const geom::Affine& out_to_transformed, std::uint32_t x, std::uint32_t y) const;

    // Classifies the output pixels x0 ≤ x < x1, y0 ≤ y < y1 by one interval evaluation.
    // Full and Empty are claimed only when proved; an empty block is Mixed.
    BlockCoverage block_coverage(const geom::Affine& out_to_transformed, std::uint32_t x0, std::uint32_t x1,
                                 std::uint32_t y0, std::uint32_t y1) const;

    // The brightness multiplier at a (green) source point.
    float gain(double x, double y) const;
    // Whether gain can differ from 1.
    bool shades() const;

    // The channels need separate source points.
    bool per_channel() const;
    // Per-channel embedded stages are in effect: the device does not evaluate these.
    bool needs_f64() const;

    // Field by field; a NaN anywhere makes two warps unequal.
    friend bool operator==(const Warp&, const Warp&) = default;
};

// "Warp { w: …, h: …, persp: […], … }"
std::string debug_text(const Warp& warp);

extern template Xy<double> Warp::to_source_real(std::size_t, double, double) const;
extern template Xy<Interval> Warp::to_source_real(std::size_t, Interval, Interval) const;
extern template Xy<double> Warp::corrected_to_source_real(std::size_t, double, double) const;
extern template Xy<Interval> Warp::corrected_to_source_real(std::size_t, Interval, Interval) const;

}  // namespace zorva::pipeline::optics
