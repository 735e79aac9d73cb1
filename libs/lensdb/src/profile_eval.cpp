// The lensfun models of a profile evaluated at a photo's focal length, aperture and focus
// distance. Values are interpolated between the calibrated settings, never coefficients.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <compare>

#include "vignetting.h"

namespace zorva::lensdb {

namespace {

// Two neighbouring entries and the weight of the upper one. When both indexes are equal, t is 0.
struct Bracket {
    std::size_t lower = 0;
    std::size_t upper = 0;  // equal to lower when one entry alone is used
    double t = 0;
};

// Where q falls among ascending keys, keys[i] = key(i).
template <class Key>
Bracket bracket(std::size_t n, Key&& key, double q) {
    assert(n > 0);
    // Stops at the first key not below q, or at the last key. For keys 24 and 70 with q = 35,
    // upper is 1, lower is 0 and t is 11/46.
    std::size_t upper = 0;
    while (upper + 1 < n && !(key(upper) >= q)) ++upper;
    const std::size_t lower = upper == 0 ? 0 : upper - 1;
    const double lo = key(lower), hi = key(upper);
    // Values outside the keys are clamped, not extrapolated. The second test also keeps equal keys
    // from reaching the division below.
    if (q <= lo || lo >= hi) return {lower, lower, 0};
    if (q >= hi) return {upper, upper, 0};
    return {lower, upper, (q - lo) / (hi - lo)};
}

template <class Value>
double interpolate(const Bracket& b, Value&& value) {
    // With a single entry its value is returned untouched, so results at a calibrated setting are
    // exact.
    const double lo = value(b.lower);
    if (b.upper == b.lower) return lo;
    return lo + b.t * (value(b.upper) - lo);
}

// A total order even with NaN or signed zeros, as the sort algorithms require of their comparison.
bool before(double a, double b) { return std::strong_order(a, b) < 0; }

// Distances under 0.01 count as 0.01, so the term is at most 100 and zero does not divide.
double distance_term(double d) { return 1.0 / std::max(d, 0.01); }

}  // namespace

// At one calibrated focal length: the entries at the calibrated distance nearest the shot's
// (in 1/distance; the farthest without one), around the shot's aperture (in stops; the widest
// without one).
struct VignettingAt::Apertures {
    const VignettingPoint* lower = nullptr;
    const VignettingPoint* upper = nullptr;
    double t = 0;

    // `focal` must equal the focal length of some entry exactly, or no nearest entry is found. The
    // object keeps pointers into `all`, which has to outlive it unchanged.
    Apertures(const std::vector<VignettingPoint>& all, double focal, std::optional<double> aperture,
              std::optional<double> distance) {
        // A target of 0 stands for infinity, which makes the farthest entry the nearest one.
        const double target = distance ? distance_term(*distance) : 0.0;
        const VignettingPoint* nearest = nullptr;
        for (const auto& e : all) {
            // The strict comparison keeps the first entry when two are equally near.
            if (e.focal == focal &&
                (!nearest || std::abs(distance_term(e.distance) - target) <
                                 std::abs(distance_term(nearest->distance) - target)))
                nearest = &e;
        }
        std::vector<const VignettingPoint*> at;
        for (const auto& e : all)
            if (e.focal == focal && e.distance == nearest->distance) at.push_back(&e);
        // Ascending keys are what bracket needs; the stable sort leaves entries of equal aperture
        // in their given order.
        std::ranges::stable_sort(at, [](const auto* a, const auto* b) { return before(a->aperture, b->aperture); });
        // The logarithm makes equal stops equal steps: f/2, f/4 and f/8 give 1, 2 and 3, so f/4
        // gets t = 0.5.
        const auto stops = [&](std::size_t i) { return std::log2(at[i]->aperture); };
        const double q = aperture && *aperture > 0 ? std::log2(*aperture) : stops(0);
        const Bracket b = bracket(at.size(), stops, q);
        lower = at[b.lower];
        upper = at[b.upper];
        t = b.t;
    }

    // The polynomials are evaluated first and their results blended; the coefficients are not
    // mixed.
    double operator()(double v) const {
        const double v2 = v * v;
        const auto pa = [v2](const VignettingPoint* e) { return 1.0 + e->k1 * v2 + e->k2 * v2 * v2 + e->k3 * v2 * v2 * v2; };
        const double lo = pa(lower);
        return lower == upper ? lo : lo + t * (pa(upper) - lo);
    }
};

VignettingAt::VignettingAt(const std::vector<VignettingPoint>& all, double focal, std::optional<double> aperture,
                           std::optional<double> distance) {
    assert(!all.empty());
    std::vector<double> focals;
    for (const auto& e : all) focals.push_back(e.focal);
    // std::unique removes only adjacent duplicates, so the sort must come first. Each focal length
    // then appears once, however many apertures and distances it has.
    std::ranges::sort(focals, before);
    focals.erase(std::unique(focals.begin(), focals.end()), focals.end());
    const Bracket b = bracket(focals.size(), [&](std::size_t i) { return focals[i]; }, focal);
    lower_ = std::make_unique<Apertures>(all, focals[b.lower], aperture, distance);
    // Left null when one focal length is enough, which operator() tests for.
    if (b.upper != b.lower) upper_ = std::make_unique<Apertures>(all, focals[b.upper], aperture, distance);
    t_ = b.t;
}

// Defined here, where Apertures is complete, because the unique_ptr members need the full type to
// delete it.
VignettingAt::~VignettingAt() = default;

double VignettingAt::operator()(double v) const {
    const double lo = (*lower_)(v);
    return upper_ ? lo + t_ * ((*upper_)(v) - lo) : lo;
}

// `distortion` must be in ascending order of focal length, as read_lens leaves it; nothing is
// sorted here.
double Profile::distortion_ratio(double focal, double x) const {
    if (!rectilinear || distortion.empty()) return 1.0;
    const Bracket b = bracket(distortion.size(), [&](std::size_t i) { return distortion[i].focal; }, focal);
    return interpolate(b, [&](std::size_t i) { return distortion[i].model.ratio(x); });
}

double Profile::tca_ratio(std::size_t channel, double focal, double x) const {
    if (tca.empty() || channel == 1) return 1.0;
    const Bracket b = bracket(tca.size(), [&](std::size_t i) { return tca[i].focal; }, focal);
    return interpolate(b, [&](std::size_t i) { return tca[i].model.ratio(channel, x); });
}

// The entries may be in any order. They are selected anew on each call, so code that needs many
// radii at one setting can build a VignettingAt once instead.
std::optional<double> Profile::vignetting_attenuation(double focal, std::optional<double> aperture,
                                                      std::optional<double> distance, double v) const {
    if (vignetting.empty()) return std::nullopt;
    return VignettingAt(vignetting, focal, aperture, distance)(v);
}

}  // namespace zorva::lensdb
