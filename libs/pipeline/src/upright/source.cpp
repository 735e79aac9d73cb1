/*
 * Runs the upright analysis on a small rendering of the lens-corrected picture and solves for the
 * transform from it. compute renders, prepares the plane and detects segments; analyze_source puts
 * a shared cache in front of it, and resolve, auto_transform and level_degrees all go through
 * that. As the key leaves out the upright mode, switching modes solves again from a cached
 * analysis instead of detecting anew.
 */
#include "zorva/pipeline/upright/source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "../recent_cache.h"
#include "../source_key.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/upright/solve.h"

namespace zorva::pipeline::upright {

namespace {

constexpr std::size_t CACHE_SIZE = 8;
constexpr double SIDE = 1024;

RecentCache<Analysis, CACHE_SIZE>& cache() {
    // A local static is created on first use and is the single cache behind every function here.
    static RecentCache<Analysis, CACHE_SIZE> c;
    return c;
}

// Only what changes the lens-corrected picture: its orientation and optics.
std::uint64_t settings_key(const DevelopSettings& settings) {
    // Starting from the defaults gives all other settings the same value in the hash, so editing
    // them does not cause a new analysis.
    DevelopSettings d = DevelopSettings::defaults();
    d.orientation = settings.orientation;
    d.optics() = settings.optics();
    return d.hash64();
}

// 1024 on the long side (both sides for a picture within half a pixel of square).
std::pair<std::uint32_t, std::uint32_t> picture_size(double a) {
    // An aspect of 1.0004 counts as square. Otherwise 1.5 gives 1024 × 683, and the floor of 1
    // keeps very long pictures from losing a side.
    if (1023.5 / a <= 1024.5 && 1024.5 / a >= 1023.5) return {1024, 1024};
    const auto side = [](double v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v))); };
    if (a < 1) return {side(SIDE * a), 1024};
    return {1024, side(SIDE / a)};
}

// Luminance brought to 0..1.5 of its 99th percentile, then to a perceptual scale.
raster::Plane detection_plane(const raster::Plane& luminance) {
    // Non-finite pixels are left out, as NaN has no place in the ordering nth_element needs.
    std::vector<float> finite;
    for (float v : luminance.pixels())
        if (std::isfinite(v)) finite.push_back(v);
    float white = 1.0f;
    if (!finite.empty()) {
        const auto k = finite.begin() + static_cast<std::ptrdiff_t>(finite.size() * 99 / 100);
        std::nth_element(finite.begin(), k, finite.end());
        // The floor keeps a black picture from dividing by zero.
        white = std::max(*k, 1e-4f);
    }
    // Negative values become 0, the white level becomes 1, and highlights stop at 1.5, which the
    // power turns into about 1.18.
    return luminance.map([white](float v) { return std::pow(std::min(std::max(v, 0.0f) / white, 1.5f), 1.0f / 2.4f); });
}

Analysis compute(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                 const DevelopSettings& settings) {
    DevelopSettings working = settings;
    // The analysis must not see the geometry it is meant to determine, nor the crop. Clearing both
    // also matches settings_key, which ignores them; a setting that affected this frame but not
    // the key would bring back stale results.
    working.geometry() = develop::settings::Geometry{};
    working.crop = develop::settings::Crop{};
    const geometry::Frame frame = frame_for(source, lens, working, false);
    const auto& r = frame.crop.rect;
    const double a = std::max(frame.ow * (r.x1 - r.x0), 1.0) / std::max(frame.oh * (r.y1 - r.y0), 1.0);
    const auto [w, h] = picture_size(a);
    const raster::Plane plane = detection_plane(frame.sample(source, w, h).luminance());
    return analyze(detect_segments(plane));
}

}  // namespace

Analysis analyze_source(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                        const DevelopSettings& settings) {
    // Rotating one hash keeps the two from lining up bit for bit in the XOR.
    const std::uint64_t key = source_fingerprint(source) ^ std::rotl(settings_key(settings), 17);
    return cache().get_or_compute(key, [&] { return compute(source, lens, settings); });
}

std::shared_ptr<const DevelopSettings> resolve(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                               const std::shared_ptr<const DevelopSettings>& settings) {
    const auto& g = settings->geometry();
    // Nothing to solve: the same pointer is returned without a copy. A transform that is already
    // present is kept, not recomputed.
    if (g.upright == Upright::Off || g.upright == Upright::Guided || g.upright_transform ||
        !settings->section_enabled("geometry"))
        return settings;
    // The caller's settings are shared and const, so the transform goes into a copy. The analysis
    // still reads the originals.
    auto resolved = std::make_shared<DevelopSettings>(*settings);
    resolved->geometry().upright_transform = solve(g.upright, analyze_source(source, lens, *settings));
    return resolved;
}

// Solves for the mode it is given, regardless of the mode, transform or section state in the
// settings.
geom::homography::Homography auto_transform(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                            const DevelopSettings& settings, Upright mode) {
    if (mode == Upright::Off || mode == Upright::Guided) return {};
    return solve(mode, analyze_source(source, lens, settings));
}

// Empty when there are no segments to measure or their angles do not agree.
std::optional<double> level_degrees(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                    const DevelopSettings& settings) {
    const Analysis a = analyze_source(source, lens, settings);
    return level_angle(a.vertical_segments, a.horizontal_segments);
}

std::uint64_t source_analyses() { return cache().computations(); }

}  // namespace zorva::pipeline::upright
