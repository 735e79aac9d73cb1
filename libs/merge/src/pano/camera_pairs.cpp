// Which frames overlap: every pair matched by descriptors and fitted with a homography, and
// the largest set of frames the accepted pairs connect.

#include <algorithm>
#include <map>

#include "zorva/base/parallel.h"
#include "zorva/merge/features.h"
#include "zorva/merge/pano/camera.h"
#include "zorva/merge/ransac.h"

namespace zorva::merge::pano::camera {
namespace {

// Tests every pair of frames in parallel, keeps those whose homography has enough support, and
// groups the frames they link. match_pair fits in working-image pixels but returns points and
// homography in frame pixels, so callers need no scales. largest_component then returns its frames
// in ascending order, which the binary search in camera_initial.cpp relies on.
constexpr float MATCH_RATIO = 0.8f;
constexpr std::size_t MIN_MATCHES = 12;
constexpr double INLIER_THRESHOLD = 3.0;  // working-image pixels

Homography scaling(double s) { return Homography{{s, 0, 0, 0, s, 0, 0, 0, 1}}; }

std::optional<PairMatch> match_pair(const features::Features& a, const features::Features& b, double sa, double sb,
                                    std::size_t i, std::size_t j) {
    const auto matches = features::match_features(a, b, MATCH_RATIO);
    const std::size_t m = matches.size();
    if (m < MIN_MATCHES) return std::nullopt;
    std::vector<Point> pa(m), pb(m);
    for (std::size_t k = 0; k < m; ++k) {
        const auto& ka = a.keypoints[matches[k].first];
        const auto& kb = b.keypoints[matches[k].second];
        pa[k] = {static_cast<double>(ka.x), static_cast<double>(ka.y)};
        pb[k] = {static_cast<double>(kb.x), static_cast<double>(kb.y)};
    }
    // The number built from i and j depends on the pair alone, not on the thread that runs it.
    const auto fit = ransac::ransac(ransac::ModelKind::Homography, pa, pb, MIN_MATCHES,
                                    static_cast<std::uint64_t>(i) * 1000 + j, INLIER_THRESHOLD);
    if (!fit) return std::nullopt;
    const std::size_t q = fit->inliers.size();
    // The support needed grows with the matches: 100 matches need at least 39 inliers, and 12 need
    // all 12.
    if (static_cast<double>(q) <= 8.0 + 0.3 * static_cast<double>(m)) return std::nullopt;

    PairMatch pair;
    pair.i = i;
    pair.j = j;
    pair.inliers.reserve(q);
    pair.levels.reserve(q);
    // inliers and levels are filled together and stay index for index. The coarser level of the
    // two keypoints is kept, so a match counts as fine only if both ends are.
    for (const std::size_t k : fit->inliers) {
        pair.inliers.emplace_back(Point{pa[k].x / sa, pa[k].y / sa}, Point{pb[k].x / sb, pb[k].y / sb});
        pair.levels.push_back(
            std::max(a.keypoints[matches[k].first].level, b.keypoints[matches[k].second].level));
    }
    // Read right to left: frame a to working a, the fitted model, then working b to frame b. With
    // sb = 0.5, working x = 100 is frame x = 200.
    pair.homography = scaling(1.0 / sb).mul(fit->model).mul(scaling(sa));
    return pair;
}

}  // namespace

std::vector<PairMatch> match_pairs(std::span<const features::Features> features, std::span<const double> scales) {
    const std::size_t n = std::min(features.size(), scales.size());
    std::vector<std::pair<std::size_t, std::size_t>> tried;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) tried.emplace_back(i, j);
    std::vector<std::optional<PairMatch>> found(tried.size());
    // Each task writes only its own slot, so no lock is needed and the order of pairs does not
    // depend on timing.
    base::par_for(tried.size(), [&](std::size_t k) {
        const auto [i, j] = tried[k];
        found[k] = match_pair(features[i], features[j], scales[i], scales[j], i, j);
    });
    std::vector<PairMatch> pairs;
    for (auto& f : found)
        if (f) pairs.push_back(std::move(*f));
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const PairMatch& x, const PairMatch& y) { return std::pair{x.i, x.j} < std::pair{y.i, y.j}; });
    return pairs;
}

std::vector<std::size_t> largest_component(std::size_t frame_count, std::span<const PairMatch> pairs) {
    std::vector<std::size_t> parent(frame_count);
    for (std::size_t k = 0; k < frame_count; ++k) parent[k] = k;
    // Returns the root of x's set, then points each node on the way straight at it to keep later
    // lookups short.
    auto find = [&parent](std::size_t x) {
        std::size_t root = x;
        while (parent[root] != root) root = parent[root];
        while (parent[x] != root) x = std::exchange(parent[x], root);
        return root;
    };
    for (const auto& p : pairs) {
        if (p.i >= frame_count || p.j >= frame_count) continue;
        const std::size_t a = find(p.i), b = find(p.j);
        if (a != b) parent[a] = b;
    }
    std::map<std::size_t, std::vector<std::size_t>> groups;
    // Visiting k upwards leaves each group sorted. A frame without pairs forms a group of one.
    for (std::size_t k = 0; k < frame_count; ++k) groups[find(k)].push_back(k);
    // On equal sizes the group with the higher root wins: four frames with pairs (0, 1) and (2, 3)
    // give {2, 3}.
    const std::vector<std::size_t>* best = nullptr;
    for (const auto& [root, members] : groups)
        if (best == nullptr || members.size() >= best->size()) best = &members;
    return best ? *best : std::vector<std::size_t>{};
}

}  // namespace zorva::merge::pano::camera
