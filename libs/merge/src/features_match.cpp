#include <cmath>

#include "zorva/base/parallel.h"
#include "zorva/merge/features.h"

namespace zorva::merge::features {
namespace {

constexpr std::size_t LANES = 8;
constexpr std::size_t COMPONENTS = 64;

// The candidates' descriptors in blocks of eight, component-major within a block, so that
// eight distances advance together, each one still summed in component order.
struct Blocks {
    std::size_t count = 0;
    std::vector<float> values;  // block b, component k, lane t at (b * 64 + k) * 8 + t

    explicit Blocks(const std::vector<Descriptor>& ds) : count(ds.size()) {
        const std::size_t blocks = (count + LANES - 1) / LANES;
        values.assign(blocks * COMPONENTS * LANES, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            float* base = values.data() + (i / LANES) * COMPONENTS * LANES + i % LANES;
            for (std::size_t k = 0; k < COMPONENTS; ++k) base[k * LANES] = ds[i][k];
        }
    }
};

// The update rule of the search: strict comparisons, so the earliest of equals wins.
inline void consider(Nearest& n, std::size_t index, float d) {
    if (d < n.d1) {
        n.d2 = n.d1;
        n.d1 = d;
        n.index = index;
    } else if (d < n.d2) {
        n.d2 = d;
    }
}

// A copy for AVX2 is chosen at run time; with no fused multiply-add both give the same bits.
[[gnu::target_clones("avx2", "default")]] Nearest nearest_in(const Descriptor& q, const Blocks& blocks) {
    Nearest n{std::nullopt, INFINITY, INFINITY};
    for (std::size_t first = 0; first < blocks.count; first += LANES) {
        const float* block = blocks.values.data() + (first / LANES) * COMPONENTS * LANES;
        float acc[LANES] = {};
        for (std::size_t k = 0; k < COMPONENTS; ++k) {
            const float qk = q[k];
            const float* lane = block + k * LANES;
            for (std::size_t t = 0; t < LANES; ++t) {
                const float diff = qk - lane[t];
                acc[t] += diff * diff;
            }
        }
        const std::size_t lanes = std::min(LANES, blocks.count - first);
        for (std::size_t t = 0; t < lanes; ++t) consider(n, first + t, acc[t]);
    }
    return n;
}

std::vector<Nearest> search_all(const Features& queries, const Features& candidates) {
    const Blocks blocks(candidates.descriptors);
    std::vector<Nearest> out(queries.descriptors.size());
    base::par_chunks(out.size(), 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) out[i] = nearest_in(queries.descriptors[i], blocks);
    });
    return out;
}

}  // namespace

Nearest nearest(const Descriptor& query, const Features& other) {
    Nearest n{std::nullopt, INFINITY, INFINITY};
    for (std::size_t i = 0; i < other.descriptors.size(); ++i) {
        float d = 0;
        for (std::size_t k = 0; k < COMPONENTS; ++k) {
            const float diff = query[k] - other.descriptors[i][k];
            d += diff * diff;
        }
        consider(n, i, d);
    }
    return n;
}

std::vector<Match> match_features(const Features& a, const Features& b, float ratio) {
    if (a.empty() || b.empty()) return {};
    std::vector<Nearest> forward, backward;
    base::par_invoke([&] { forward = search_all(a, b); }, [&] { backward = search_all(b, a); });
    const float r2 = ratio * ratio;
    std::vector<Match> out;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        const Nearest& f = forward[i];
        if (!f.index) continue;
        if (!(f.d1 < r2 * f.d2)) continue;
        if (backward[*f.index].index != i) continue;
        out.push_back({i, *f.index});
    }
    return out;
}

}  // namespace zorva::merge::features
