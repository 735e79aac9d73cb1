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
// Candidates described at once while the strongest are taken, at the least.
constexpr std::size_t DESCRIBE_BATCH = 256;

// One level's candidates, in candidate order.
std::vector<steps::Candidate> level_candidates(const raster::Plane& level) {
    if (level.width() < MIN_SEARCH_SIDE || level.height() < MIN_SEARCH_SIDE) return {};
    const raster::Plane response = steps::harris(level);
    return steps::local_maxima(response, steps::threshold(response));
}

struct Ranked {
    std::uint8_t level;
    steps::Candidate candidate;
};

}  // namespace

float bilinear(const raster::Plane& image, float x, float y) { return detail::bilinear_sample(image, x, y); }

// Every level's candidates are ranked by response before any is described: a candidate keeps or
// loses its descriptor on its own, so describing them strongest first, until the cap is full,
// keeps the very pairs (and order) that describing all, ranking and capping would, and the
// candidates past the cap, and the levels none of the kept ones come from, are never described.
Features detect(const raster::Plane& image, std::size_t max_features) {
    // Level 0 is the image itself: it is only read.
    const auto above = steps::halvings(image);
    const std::size_t levels = above.size() + 1;
    const auto level = [&](std::size_t l) -> const raster::Plane& { return l == 0 ? image : above[l - 1]; };
    std::vector<std::vector<steps::Candidate>> found(levels);
    base::par_for(levels, [&](std::size_t l) { found[l] = level_candidates(level(l)); });

    std::vector<Ranked> ranked;
    for (std::size_t l = 0; l < found.size(); ++l) {
        for (const auto& c : found[l]) ranked.push_back({static_cast<std::uint8_t>(l), c});
    }
    found.clear();
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return total_less(b.candidate.response, a.candidate.response);
    });

    std::size_t cap = 0;
    if (__builtin_mul_overflow(max_features, std::size_t{8}, &cap)) cap = std::numeric_limits<std::size_t>::max();
    cap = std::max<std::size_t>(cap, 64);

    std::vector<std::optional<steps::DescribeImages>> images(levels);
    std::vector<Keypoint> keypoints;
    std::vector<Descriptor> descriptors;
    keypoints.reserve(std::min(cap, ranked.size()));
    descriptors.reserve(std::min(cap, ranked.size()));
    std::vector<std::optional<steps::Described>> slots;
    for (std::size_t next = 0; next < ranked.size() && keypoints.size() < cap;) {
        const std::size_t count = std::min(ranked.size() - next, std::max(cap - keypoints.size(), DESCRIBE_BATCH));
        const std::span<const Ranked> batch(ranked.data() + next, count);
        std::vector<std::size_t> missing;
        for (const Ranked& r : batch) {
            if (!images[r.level] && std::find(missing.begin(), missing.end(), r.level) == missing.end())
                missing.push_back(r.level);
        }
        base::par_for(missing.size(), [&](std::size_t k) { images[missing[k]] = steps::describe_images(level(missing[k])); });
        // Described level by level, top to bottom, so that neighbours share the rows they
        // sample; each into its own slot, which keeps the ranking.
        std::vector<std::uint32_t> place(count);
        std::iota(place.begin(), place.end(), 0u);
        std::sort(place.begin(), place.end(), [&](std::uint32_t a, std::uint32_t b) {
            const Ranked &x = batch[a], &y = batch[b];
            if (x.level != y.level) return x.level < y.level;
            return x.candidate.y != y.candidate.y ? x.candidate.y < y.candidate.y : a < b;
        });
        slots.assign(count, std::nullopt);
        base::par_for(count, [&](std::size_t j) {
            const Ranked& r = batch[place[j]];
            slots[place[j]] = steps::describe_one(*images[r.level], r.candidate, r.level);
        });
        for (auto& slot : slots) {
            if (!slot || keypoints.size() == cap) continue;
            keypoints.push_back(slot->keypoint);
            descriptors.push_back(slot->descriptor);
        }
        next += count;
    }
    if (keypoints.size() <= max_features) return {std::move(keypoints), std::move(descriptors)};
    Features out;
    for (const std::size_t k : steps::anms(keypoints, max_features)) {
        out.keypoints.push_back(keypoints[k]);
        out.descriptors.push_back(descriptors[k]);
    }
    return out;
}

}  // namespace zorva::merge::features
