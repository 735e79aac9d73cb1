#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "bilinear_sample.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/feature_steps.h"
#include "zorva/merge/features.h"
#include "zorva/merge/order.h"

namespace zorva::merge::features {
namespace {

constexpr std::size_t MIN_SEARCH_SIDE = 24;

// One level's keypoints with their descriptors, in candidate order.
Features level_features(const raster::Plane& level, std::uint8_t index) {
    if (level.width() < MIN_SEARCH_SIDE || level.height() < MIN_SEARCH_SIDE) return {};
    const raster::Plane response = steps::harris(level);
    const auto candidates = steps::local_maxima(response, steps::threshold(response));
    return steps::describe(level, candidates, index);
}

}  // namespace

float bilinear(const raster::Plane& image, float x, float y) { return detail::bilinear_sample(image, x, y); }

Features detect(const raster::Plane& image, std::size_t max_features) {
    const auto levels = steps::pyramid(image);
    std::vector<Features> found(levels.size());
    base::par_for(levels.size(), [&](std::size_t l) { found[l] = level_features(levels[l], static_cast<std::uint8_t>(l)); });

    std::size_t total = 0;
    for (const auto& f : found) total += f.size();
    if (total == 0) return {};
    std::vector<Keypoint> keypoints;
    std::vector<const Descriptor*> descriptors;
    keypoints.reserve(total);
    descriptors.reserve(total);
    for (const auto& f : found) {
        keypoints.insert(keypoints.end(), f.keypoints.begin(), f.keypoints.end());
        for (const auto& d : f.descriptors) descriptors.push_back(&d);
    }
    std::vector<std::size_t> order(total);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return total_less(keypoints[b].response, keypoints[a].response);
    });

    std::size_t cap = 0;
    if (__builtin_mul_overflow(max_features, std::size_t{8}, &cap)) cap = std::numeric_limits<std::size_t>::max();
    cap = std::max<std::size_t>(cap, 64);
    if (order.size() > cap) order.resize(cap);

    if (order.size() > max_features) {
        std::vector<Keypoint> sorted;
        sorted.reserve(order.size());
        for (const std::size_t i : order) sorted.push_back(keypoints[i]);
        const auto kept = steps::anms(sorted, max_features);
        std::vector<std::size_t> chosen;
        chosen.reserve(kept.size());
        for (const std::size_t k : kept) chosen.push_back(order[k]);
        order = std::move(chosen);
    }

    Features out;
    out.keypoints.reserve(order.size());
    out.descriptors.reserve(order.size());
    for (const std::size_t i : order) {
        out.keypoints.push_back(keypoints[i]);
        out.descriptors.push_back(*descriptors[i]);
    }
    return out;
}

}  // namespace zorva::merge::features
