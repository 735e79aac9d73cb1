/*
 * Fills gaps in a weighted image by averaging it down to coarser levels, then spreading the coarse
 * values back into cells with little or no weight. The last of a cell's N channels is its weight,
 * and the others must arrive already multiplied by it. build appends levels made by pull until
 * neither side is longer than one cell. push then walks the same levels from coarsest to finest,
 * reads the coarser one through sample, and turns weighted sums into plain values in place.
 */
#include "zorva/raw/highlight_pyramid.h"

#include <algorithm>
#include <cmath>

#include "zorva/raster/par_rows.h"

namespace zorva::raw::highlight {

// Sizes round up, so a width of 5 gives 3, and the last column averages only the source cells that
// exist instead of being pulled towards zero.
template <std::size_t N>
Level<N> pull(const Level<N>& src) {
    using Cell = std::array<float, N>;
    Level<N> out{std::vector<Cell>(((src.width + 1) / 2) * ((src.height + 1) / 2), Cell{}), (src.width + 1) / 2,
                 (src.height + 1) / 2};
    raster::par_rows(std::span<Cell>(out.data), out.width, [&](std::size_t y, std::span<Cell> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            Cell sum{};
            unsigned n = 0;
            for (std::size_t dy = 0; dy < 2; ++dy) {
                for (std::size_t dx = 0; dx < 2; ++dx) {
                    const std::size_t cx = 2 * x + dx, cy = 2 * y + dy, i = cy * src.width + cx;
                    if (cx >= src.width || cy >= src.height || i >= src.data.size()) continue;
                    for (std::size_t c = 0; c < N; ++c) sum[c] += src.data[i][c];
                    ++n;
                }
            }
            // n stays 0 where data holds fewer cells than width and height call for; the floor of
            // 1 then gives zeros instead of NaN.
            const float count = static_cast<float>(std::max(n, 1u));
            for (std::size_t c = 0; c < N; ++c) row[x][c] = sum[c] / count;
        }
    });
    return out;
}

template <std::size_t N>
void build(std::vector<Level<N>>& pyramid) {
    while (!pyramid.empty() && (pyramid.back().width > 1 || pyramid.back().height > 1)) {
        pyramid.push_back(pull(pyramid.back()));
    }
}

template <std::size_t N>
std::array<float, N> sample(const Level<N>& level, std::size_t x, std::size_t y, float scale) {
    const float max_x = level.width > 0 ? static_cast<float>(level.width - 1) : 0.0f;
    const float max_y = level.height > 0 ? static_cast<float>(level.height - 1) : 0.0f;
    // Positions are matched at cell centres. At scale 2, x = 1 maps to 1.5 / 2 - 0.5 = 0.25, a
    // quarter of the way from coarse cell 0 to cell 1, while x = 0 gives -0.25 and is clamped to
    // 0.
    float fx = (static_cast<float>(x) + 0.5f) / scale - 0.5f;
    float fy = (static_cast<float>(y) + 0.5f) / scale - 0.5f;
    fx = fx < 0.0f ? 0.0f : (fx > max_x ? max_x : fx);
    fy = fy < 0.0f ? 0.0f : (fy > max_y ? max_y : fy);
    const auto x0 = static_cast<std::size_t>(std::floor(fx)), y0 = static_cast<std::size_t>(std::floor(fy));
    const std::size_t x1 = std::min(x0 + 1, level.width > 0 ? level.width - 1 : 0);
    const std::size_t y1 = std::min(y0 + 1, level.height > 0 ? level.height - 1 : 0);
    auto cell = [&](std::size_t cx, std::size_t cy) {
        const std::size_t i = cy * level.width + cx;
        return i < level.data.size() ? level.data[i] : std::array<float, N>{};
    };
    const auto c00 = cell(x0, y0), c10 = cell(x1, y0), c01 = cell(x0, y1), c11 = cell(x1, y1);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    std::array<float, N> out;
    for (std::size_t c = 0; c < N; ++c) {
        const float top = c00[c] + (c10[c] - c00[c]) * tx;
        const float bottom = c01[c] + (c11[c] - c01[c]) * tx;
        out[c] = top + (bottom - top) * ty;
    }
    return out;
}

namespace {

template <std::size_t N>
void push_levels(std::span<Level<N>> pyramid, const std::array<float, N>& fallback, CellGuard guard) {
    if (pyramid.empty()) return;
    // The coarsest level has nothing above it to borrow from, so a cell without weight takes the
    // fallback here, and every finer level can rely on finished values.
    for (auto& cell : pyramid.back().data) {
        const float w = cell[N - 1];
        if (w > 0.0f) {
            for (std::size_t c = 0; c + 1 < N; ++c) cell[c] = cell[c] / w;
        } else {
            cell = fallback;
        }
    }
    // Starts at the second coarsest level. The order matters: sample must read a level whose sums
    // have already been divided by their weights.
    for (std::size_t i = pyramid.size() - 1; i-- > 0;) {
        const Level<N>& coarse = pyramid[i + 1];
        Level<N>& level = pyramid[i];
        const bool guarded = i == 0 && static_cast<bool>(guard);
        raster::par_rows(std::span<std::array<float, N>>(level.data), level.width,
                         [&](std::size_t y, std::span<std::array<float, N>> row) {
                             for (std::size_t x = 0; x < row.size(); ++x) {
                                 // A cell the guard rejects keeps its weighted sums undivided;
                                 // only the finest level is guarded.
                                 if (guarded && !guard(x, y)) continue;
                                 const auto s = sample(coarse, x, y, 2.0f);
                                 auto& cell = row[x];
                                 const float w = cell[N - 1];
                                 // The coarse value counts as a sample of weight 0.01. With w = 0
                                 // the cell becomes exactly s; with w = 1, a sum of 0.6 and s =
                                 // 0.2 it becomes 0.602 / 1.01, about 0.596.
                                 for (std::size_t c = 0; c + 1 < N; ++c) cell[c] = (cell[c] + 0.01f * s[c]) / (w + 0.01f);
                             }
                         });
    }
}

}  // namespace

void push(std::span<Level<3>> pyramid, const std::array<float, 3>& fallback, CellGuard guard) {
    push_levels<3>(pyramid, fallback, guard);
}

void push(std::span<Level<4>> pyramid, const std::array<float, 4>& fallback) { push_levels<4>(pyramid, fallback, {}); }

template Level<3> pull<3>(const Level<3>&);
template Level<4> pull<4>(const Level<4>&);
template void build<3>(std::vector<Level<3>>&);
template void build<4>(std::vector<Level<4>>&);
template std::array<float, 3> sample<3>(const Level<3>&, std::size_t, std::size_t, float);
template std::array<float, 4> sample<4>(const Level<4>&, std::size_t, std::size_t, float);

}  // namespace zorva::raw::highlight
