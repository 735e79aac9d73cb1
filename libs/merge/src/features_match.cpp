#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "zorva/base/parallel.h"
#include "zorva/base/simd.h"
#include "zorva/merge/features.h"

namespace zorva::merge::features {
namespace {

constexpr std::size_t LANES = 8;
constexpr std::size_t COMPONENTS = 64;
// Queries that advance together over one block of candidates: each block's values are loaded
// once for all of them, and their sums are independent chains the processor overlaps.
constexpr std::size_t QUERIES = 4;  // the kernel below is written for four
// Queries of one parallel task; each task keeps its own nearest query of every candidate.
constexpr std::size_t CHUNK = 32;
constexpr std::size_t NO_INDEX = std::numeric_limits<std::size_t>::max();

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

using Lanes = float __attribute__((vector_size(LANES * sizeof(float))));
using Mask = std::int32_t __attribute__((vector_size(LANES * sizeof(std::int32_t))));

// By reference: a vector argument would take AVX registers that the default copy has not got.
inline bool any(const Mask& m) {
    std::uint64_t parts[LANES / 2];
    std::memcpy(parts, &m, sizeof parts);
    return (parts[0] | parts[1] | parts[2] | parts[3]) != 0;
}

// Each candidate's nearest query of one task so far (the earliest of equals): its distance and
// the query's place in the task, at the candidate's place; padded to whole blocks.
struct Closest {
    float* d;
    std::int32_t* query;
};

// Every query of [begin, end) against every candidate: the queries' searches into `rows`, and
// into `columns` each candidate's nearest among these queries. A distance is the same sum
// whichever side asks, as (a - b)² and (b - a)² are equal, so one pass serves both searches.
// Once a query's search settles, a block rarely changes it: its d1 is never above its d2, so
// a block with no distance below d2 leaves it as it is, and is passed over with one comparison
// per eight. The candidates' nearest are kept eight lanes at a time, by selects. A copy for
// AVX2 is chosen at run time; with no fused multiply-add both give the same bits.
ZORVA_AVX2_CLONES void search_chunk(const std::vector<Descriptor>& queries, std::size_t begin, std::size_t end,
                                    const Blocks& blocks, Nearest* rows, Closest columns) {
    for (std::size_t i0 = begin; i0 < end; i0 += QUERIES) {
        const std::size_t q = std::min(QUERIES, end - i0);
        const float* query[QUERIES];
        for (std::size_t u = 0; u < QUERIES; ++u) query[u] = queries[i0 + std::min(u, q - 1)].data();
        Nearest* row = rows + (i0 - begin);
        for (std::size_t first = 0; first < blocks.count; first += LANES) {
            const float* block = blocks.values.data() + (first / LANES) * COMPONENTS * LANES;
            // Four named sums, so that they stay in registers.
            Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
            for (std::size_t k = 0; k < COMPONENTS; ++k) {
                Lanes lane;
                std::memcpy(&lane, block + k * LANES, sizeof lane);
                const Lanes d0 = query[0][k] - lane, d1 = query[1][k] - lane;
                const Lanes d2 = query[2][k] - lane, d3 = query[3][k] - lane;
                s0 += d0 * d0, s1 += d1 * d1, s2 += d2 * d2, s3 += d3 * d3;
            }
            const Lanes acc[QUERIES] = {s0, s1, s2, s3};
            const std::size_t lanes = std::min(LANES, blocks.count - first);
            const bool whole = lanes == LANES;
            for (std::size_t u = 0; u < q; ++u) {
                if (whole && !any(acc[u] < row[u].d2)) continue;
                for (std::size_t t = 0; t < lanes; ++t) consider(row[u], first + t, acc[u][t]);
            }
            // Queries in order with the strict comparison: the earliest of equals stays.
            Lanes nearest;
            Mask who;
            std::memcpy(&nearest, columns.d + first, sizeof nearest);
            std::memcpy(&who, columns.query + first, sizeof who);
            for (std::size_t u = 0; u < q; ++u) {
                const Mask closer = acc[u] < nearest;
                nearest = closer ? acc[u] : nearest;
                who = closer ? static_cast<std::int32_t>(i0 + u - begin) : who;
            }
            std::memcpy(columns.d + first, &nearest, sizeof nearest);
            std::memcpy(columns.query + first, &who, sizeof who);
        }
    }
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
    const std::size_t na = a.descriptors.size(), nb = b.descriptors.size();
    const Blocks blocks(b.descriptors);
    const std::size_t chunks = (na + CHUNK - 1) / CHUNK;
    std::vector<Nearest> forward(na, Nearest{std::nullopt, INFINITY, INFINITY});
    const std::size_t stride = (nb + LANES - 1) / LANES * LANES;
    std::vector<float> closest_d(chunks * stride, INFINITY);
    std::vector<std::int32_t> closest_query(chunks * stride, 0);
    base::par_for(chunks, [&](std::size_t c) {
        const std::size_t begin = c * CHUNK;
        search_chunk(a.descriptors, begin, std::min(na, begin + CHUNK), blocks, forward.data() + begin,
                     {closest_d.data() + c * stride, closest_query.data() + c * stride});
    });
    // The chunks hold ascending runs of queries: taken in order with the strict comparison,
    // the earliest of equally near queries stays, as a search over all of them in order keeps.
    std::vector<std::size_t> backward(nb, NO_INDEX);
    for (std::size_t j = 0; j < nb; ++j) {
        float best = INFINITY;
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t at = c * stride + j;
            if (closest_d[at] < best) best = closest_d[at], backward[j] = c * CHUNK + static_cast<std::size_t>(closest_query[at]);
        }
    }
    const float r2 = ratio * ratio;
    std::vector<Match> out;
    for (std::size_t i = 0; i < na; ++i) {
        const Nearest& f = forward[i];
        if (!f.index) continue;
        if (!(f.d1 < r2 * f.d2)) continue;
        if (backward[*f.index] != i) continue;
        out.push_back({i, *f.index});
    }
    return out;
}

}  // namespace zorva::merge::features
