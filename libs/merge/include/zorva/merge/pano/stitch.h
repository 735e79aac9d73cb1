#pragma once
// The panorama stitcher: registration, projection and size, tiles, exposure gains, seams, the
// multi-band blend of the log colour, composition and finishing (boundary warp, automatic
// crop, edge fill), ending in one linear panorama with what its DNG and report need.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/merge/error.h"
#include "zorva/merge/frame.h"
#include "zorva/merge/pano/camera.h"
#include "zorva/merge/pano/project.h"
#include "zorva/merge/pano/register.h"

namespace zorva::merge::pano {

struct PanoOptions {
    double boundary_warp = 0;     // 0..100
    double max_megapixels = 512;  // at most 512 is made; NaN counts as 512
    Projection projection = Projection::Auto;
    bool auto_crop = false;
    bool fill_edges = false;
    friend bool operator==(const PanoOptions&, const PanoOptions&) = default;
};

// A stage text and the stage's fraction 0..1; false cancels the stitch.
using StageProgress = std::function<bool(std::string_view stage, float fraction)>;

struct PanoResult {
    std::optional<std::array<double, 4>> crop;  // left, top, width, height as fractions of the output
    FrameColor color;         // the reference frame's, with the used frames' common white balance
    meta::Metadata metadata;  // the reference frame's
    raster::RgbImage image;   // linear RGB, W × H
    raster::Plane coverage;   // after the boundary warp: 1 covered, 0 empty
    std::vector<std::size_t> used;  // frames that received a camera, ascending
    camera::Cameras cameras;        // one per input frame
    std::vector<double> gains;      // one per input frame
    double rms_px = 0;
    std::array<double, 2> fov{};  // degrees
    double native_megapixels = 0;  // at scale 1
    double focal = 0;              // output pixels
    std::array<double, 2> origin{};  // projected coordinates of output pixel (0, 0)'s corner
    double baseline_exposure = 0;    // the reference frame's, stops
    Projection projection = Projection::Spherical;  // never Auto
};

inline constexpr std::size_t MOST_FRAMES = 0xFFFF;  // frame indices are kept in 16 bits

// The frames are taken over and released whichever way it returns; their pixel buffers as
// soon as the gains are known. Stage reports, in order: "Finding features" 0.01, the
// registration's "Matching" 0.2 and "Aligning" 0.3 and 0.35, "Projecting" 0.45, "Exposure
// compensation" 0.6, "Blending" 0.7 and after every blended tile, "Finishing" 0.92. A false
// answer ends it with MergeError::Cancelled. Any fault inside (a failed allocation included)
// comes back as an error value. The same frames give the same bits on any number of threads.
std::expected<PanoResult, MergeError> stitch(std::vector<Frame> frames, const PanoOptions& options,
                                             const StageProgress& progress);

// Everything after the registration, from the given cameras ("Projecting" on).
std::expected<PanoResult, MergeError> stitch_registered(std::vector<Frame> frames, Registration registration,
                                                        const PanoOptions& options, const StageProgress& progress);

// The output scale for an extent of w × h at the median focal length: within the pixel count
// asked for (clamped to 0.1..512 megapixels, NaN as 512), 65,000 pixels a side, and never
// above 1.
double output_scale(double max_megapixels, double w, double h);

// The blend levels for a W × H output: ⌊log2(min(W, H)) − 3⌋ within 1..7.
std::size_t blend_levels(std::size_t width, std::size_t height);

// 2^(E_ref − E_i) per frame when both exposures are known, else 1.
std::vector<double> initial_gains(std::span<const Frame> frames, std::size_t reference);

}  // namespace zorva::merge::pano
