/*
 * Turns a set of photos into one panorama, either from scratch or with cameras already registered.
 * The stages run in a fixed order: output geometry, projection into tiles, gain compensation,
 * seams, blending, then warp, crop and edge fill. Each stage consumes the buffers of the one
 * before and releases them early to hold down peak memory, so moving a step means checking what is
 * still alive. Progress is reported between stages, where a false answer cancels, and faults
 * thrown inside come back as error values.
 */
#include "zorva/merge/pano/stitch.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "stitch_pixels.h"
#include "zorva/base/guard.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/pano/blend.h"
#include "zorva/merge/pano/finish.h"
#include "zorva/merge/pano/median.h"
#include "zorva/merge/pano/tile.h"

namespace zorva::merge::pano {
namespace {

constexpr std::size_t FEWEST_FRAMES = 2;
constexpr double MOST_SIDE = 65000;
constexpr double FEWEST_MEGAPIXELS = 0.1;
constexpr double MOST_MEGAPIXELS = 512;
constexpr double MOST_FLAT_AREA = 12;  // × the frames' pixels, for a perspective panorama

std::unexpected<MergeError> cancelled() { return std::unexpected(MergeError::cancelled()); }

std::string too_wide(double hfov) {
    return fmt::format("the field of view ({:.0f}°) is too wide for a perspective projection", hfov);
}

// The output's size and where the canvas lies in projected coordinates.
struct Geometry {
    double native_megapixels = 0;
    std::size_t width = 0;   // W
    std::size_t height = 0;  // H
    Canvas canvas;
    std::size_t levels = 1;
};

// Every index in used must have a camera, as its focal length is read without a test. The bounds
// are measured at the median focal length first, then everything is multiplied by the output
// scale.
std::expected<Geometry, MergeError> geometry(std::span<const Frame> frames, const Registration& registration,
                                             std::span<const std::size_t> used, Projection projection,
                                             double hfov, double max_megapixels) {
    const auto sizes = frame_sizes(frames);
    std::vector<double> focals;
    for (const auto k : used) focals.push_back(registration.cameras[k]->focal);
    const double f = median(std::move(focals));
    const auto extent = bounds(sizes, registration.cameras, projection, f);
    if (!extent) return std::unexpected(MergeError::stitch(too_wide(hfov)));
    const double w = (*extent)[2] - (*extent)[0], h = (*extent)[3] - (*extent)[1];
    double pixels = 0;
    for (const auto k : used) pixels += static_cast<double>(sizes[k].width * sizes[k].height);
    // Near the limit of a flat projection the area grows without bound, so a wide perspective
    // request is refused before any memory is taken for it.
    if (projection == Projection::Perspective && w * h > MOST_FLAT_AREA * pixels)
        return std::unexpected(MergeError::stitch(too_wide(hfov)));

    const double s = output_scale(max_megapixels, w, h);
    Geometry g;
    g.native_megapixels = w * h / 1e6;
    // Rounded up plus one pixel, so the far edge still lies inside: a scaled width of 4000.2 gives
    // 4002.
    g.width = static_cast<std::size_t>(std::ceil(w * s)) + 1;
    g.height = static_cast<std::size_t>(std::ceil(h * s)) + 1;
    g.levels = blend_levels(g.width, g.height);
    const std::size_t b = std::size_t{1} << g.levels;
    // The canvas is the output size rounded up to a multiple of the block, so it can be halved
    // once per level without a remainder. With 7 levels the block is 128 and a width of 4002
    // becomes 4096. The origin and focal length carry the same scale as the size.
    g.canvas = {.projection = projection,
                .focal = f * s,
                .x0 = (*extent)[0] * s,
                .y0 = (*extent)[1] * s,
                .block = b,
                .width = (g.width + b - 1) / b * b,
                .height = (g.height + b - 1) / b * b};
    return g;
}

// One slot per frame, filled in parallel; a frame with no entry in cameras keeps an empty slot.
std::vector<std::optional<Tile>> render_tiles(std::span<const Frame> frames, const camera::Cameras& cameras,
                                              const Canvas& canvas) {
    std::vector<std::optional<Tile>> tiles(frames.size());
    base::par_for(frames.size(), [&](std::size_t k) {
        if (k < cameras.size()) tiles[k] = render_tile(frames[k].image, cameras[k], canvas);
    });
    return tiles;
}

// Uses up its inputs: the frames lose their images on the way and the cameras are moved into the
// result. Callers must own both.
std::expected<PanoResult, MergeError> stitch_stages(std::vector<Frame>& frames, Registration& registration,
                                                    const PanoOptions& options, const StageProgress& go_on) {
    // Nothing after the stitch asks for its buffers' sizes again; kept for reuse, the frames
    // and tiles given back would lie under the blender's pyramid.
    const base::KeepNoLargeBuffers unmapped;
    const std::size_t n = frames.size();
    // Makes every frame index valid for cameras, with empty entries for those that were not
    // registered.
    registration.cameras.resize(n);
    PanoResult result;
    for (std::size_t k = 0; k < n; ++k)
        if (registration.cameras[k]) result.used.push_back(k);
    const auto sizes = frame_sizes(frames);
    result.fov = fov(sizes, registration.cameras);
    result.projection = options.projection == Projection::Auto ? choose_projection(sizes, registration.cameras)
                                                               : options.projection;
    // Must come before the reference is taken, because front on an empty list is undefined.
    if (result.used.empty()) return std::unexpected(MergeError::stitch(too_wide(result.fov[0])));
    const std::size_t reference = result.used.front();
    auto geo = geometry(frames, registration, result.used, result.projection, result.fov[0], options.max_megapixels);
    if (!geo) return std::unexpected(std::move(geo.error()));
    const Canvas& canvas = geo->canvas;

    if (!go_on("Projecting", 0.45f)) return cancelled();
    // Gains from the exposure values serve as the starting point; compensate_gains refines them in
    // place once the tiles exist.
    result.gains = initial_gains(frames, reference);
    auto tiles = render_tiles(frames, registration.cameras, canvas);

    if (!go_on("Exposure compensation", 0.6f)) return cancelled();
    compensate_gains(tiles, result.gains, frames);
    // The tiles now hold the projected pixels, so the source images can go. The other fields stay,
    // as the reference's colour and metadata are read at the end. The image sizes must not be
    // asked for after this point.
    for (auto& f : frames) f.image = raster::RgbImage();

    // Needs all tiles at once, so it has to run before the loop below starts to give them up.
    auto seams = seam_map(tiles, canvas.width, canvas.height);
    if (!go_on("Blending", 0.7f)) return cancelled();
    blend::Blender blender(canvas.width, canvas.height, geo->levels);
    for (std::size_t k = 0; k < n; ++k) {
        if (!tiles[k]) continue;
        {
            // The tile is taken out of the list so that its memory ends with this pass instead of
            // lasting until all frames are blended.
            auto tile = std::move(*tiles[k]);
            tiles[k].reset();
            auto log = log_tile(tile, static_cast<float>(result.gains[k]), seams, static_cast<std::uint16_t>(k));
            blend::push_pull(log.image, tile.weights);
            // The position is saved first because the next line empties the tile, which frees its
            // pixels before the blender takes in the layer.
            const std::size_t x = tile.x, y = tile.y;
            tile = Tile();
            blender.add(x, y, std::move(log.image), std::move(log.seam));
        }
        // Spreads the frames over 0.7 to 0.9: the first of four reports 0.75.
        const double done = 0.7 + 0.2 * static_cast<double>(k + 1) / static_cast<double>(n);
        if (!go_on("Blending", static_cast<float>(std::min(1.0, done)))) return cancelled();
    }
    tiles.clear();
    // The scope ends the life of the blended buffer as soon as the output is composed. The blender
    // is given up by finish and must not be used again.
    auto composed = [&] {
        const auto blended = std::move(blender).finish();
        return compose(blended, seams, geo->width, geo->height);
    }();
    seams = SeamMap();

    if (!go_on("Finishing", 0.92f)) return cancelled();
    // The option is a percentage and the warp takes a share, so 50 becomes 0.5.
    auto warped = finish::boundary_warp(composed.image, composed.coverage, options.boundary_warp / 100);
    composed = Composed();
    // Measured on the warped coverage and before the fill, so the crop follows real image content
    // and not filled colour. It is stored as shares of the output size: x = 200 in a width of 4000
    // gives 0.05.
    if (options.auto_crop)
        if (const auto rect = finish::auto_crop(warped.coverage)) {
            const auto w = static_cast<double>(geo->width), h = static_cast<double>(geo->height);
            result.crop = std::array{static_cast<double>(rect->x) / w, static_cast<double>(rect->y) / h,
                                     static_cast<double>(rect->width) / w, static_cast<double>(rect->height) / h};
        }
    result.image = options.fill_edges ? finish::fill_edges(warped.panorama, warped.coverage)
                                      : std::move(warped.panorama);
    // Moved only now, after the crop and the fill have read it. It still describes the coverage
    // before the fill.
    result.coverage = std::move(warped.coverage);

    const Frame& ref = frames[reference];
    result.color = ref.color;
    // The reference's white balance stands unless the used frames yield a common one.
    if (const auto common = frame::consensus_multipliers(frames, result.used))
        result.color.set_as_shot_multipliers(*common);
    result.metadata = ref.meta;
    result.baseline_exposure = ref.baseline_exposure;
    result.cameras = std::move(registration.cameras);
    result.rms_px = registration.rms_px;
    result.native_megapixels = geo->native_megapixels;
    result.focal = canvas.focal;
    result.origin = {canvas.x0, canvas.y0};
    return result;
}

// A fault inside (a failed allocation, a broken precondition of a step) as an error value.
template <class Body>
std::expected<PanoResult, MergeError> guarded(Body&& body) {
    // Failed allocations get a message that tells the user what to change; other faults pass on
    // their own text, or a general one if it is empty.
    return base::guarded(body, [](base::ErrorKind kind, std::string_view what) {
        if (kind == base::ErrorKind::TooLarge)
            return MergeError::stitch("not enough memory to stitch this panorama; lower its size", kind);
        return MergeError::stitch(
            fmt::format("the panorama could not be stitched: {}", what.empty() ? std::string_view("internal error") : what),
            kind);
    });
}

// Replaces a missing callback by one that always agrees, so the stages can call it without a test.
StageProgress or_go_on(const StageProgress& progress) {
    if (progress) return progress;
    return [](std::string_view, float) { return true; };
}

}  // namespace

// The smallest of three limits: the requested megapixels, the longest side, and 1, so the panorama
// is never enlarged. A 20000 x 10000 extent with a 50 megapixel limit gives sqrt(50 / 200) = 0.5.
// A NaN limit means the highest allowed size, as clamp would hand NaN on. Width and height must be
// above zero.
double output_scale(double max_megapixels, double w, double h) {
    const double target =
        std::isnan(max_megapixels) ? MOST_MEGAPIXELS * 1e6
                                   : std::clamp(max_megapixels, FEWEST_MEGAPIXELS, MOST_MEGAPIXELS) * 1e6;
    return std::min({std::sqrt(target / (w * h)), MOST_SIDE / std::max(w, h), 1.0});
}

std::size_t blend_levels(std::size_t width, std::size_t height) {
    // Three levels fewer than the shorter side could be halved: 600 pixels give floor(9.23 - 3) =
    // 6. The clamp comes before the conversion, since a negative value cannot be converted to an
    // unsigned one.
    const double l = std::floor(std::log2(static_cast<double>(std::min(width, height))) - 3);
    return static_cast<std::size_t>(std::clamp(l, 1.0, 7.0));
}

// Exposures are compared in powers of two: a frame one step above the reference gets 0.5, one step
// below gets 2. Frames without a value keep 1, and so do all of them if the reference has none.
std::vector<double> initial_gains(std::span<const Frame> frames, std::size_t reference) {
    std::vector<double> gains(frames.size(), 1.0);
    if (reference >= frames.size() || !frames[reference].exposure) return gains;
    const double e_ref = *frames[reference].exposure;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].exposure) gains[k] = std::exp2(e_ref - *frames[k].exposure);
    return gains;
}

// Takes frames and registration by value because stitch_stages empties them; a caller that still
// needs them passes copies.
std::expected<PanoResult, MergeError> stitch_registered(std::vector<Frame> frames, Registration registration,
                                                        const PanoOptions& options, const StageProgress& progress) {
    const auto go_on = or_go_on(progress);
    return guarded([&] { return stitch_stages(frames, registration, options, go_on); });
}

std::expected<PanoResult, MergeError> stitch(std::vector<Frame> frames, const PanoOptions& options,
                                             const StageProgress& progress) {
    // Both count checks come before any work and before the first progress report.
    if (frames.size() < FEWEST_FRAMES)
        return std::unexpected(MergeError(MergeError::TooFewPhotos{frames.size(), FEWEST_FRAMES}));
    if (frames.size() > MOST_FRAMES)
        return std::unexpected(MergeError::stitch(fmt::format("at most {} photos can be stitched", MOST_FRAMES)));
    const auto go_on = or_go_on(progress);
    return guarded([&]() -> std::expected<PanoResult, MergeError> {
        if (!go_on("Finding features", 0.01f)) return cancelled();
        // The two callbacks take their arguments in opposite order, so this adapter swaps them.
        auto registration =
            register_frames(frames, [&go_on](float fraction, std::string_view stage) { return go_on(stage, fraction); });
        if (!registration) return std::unexpected(std::move(registration.error()));
        return stitch_stages(frames, *registration, options, go_on);
    });
}

}  // namespace zorva::merge::pano
