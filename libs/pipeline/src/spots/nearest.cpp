#include "spots/nearest.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::pipeline::spots {

float nearest_by_scan(std::span<const PointF> points, float px, float py) {
    float best = std::numeric_limits<float>::infinity();
    for (const PointF& q : points) best = std::min(best, distance2(px, py, q));
    return std::sqrt(best);
}

NearestGrid::NearestGrid(std::span<const PointF> points, float reach) {
    if (points.empty()) return;
    // A little over the reach, so that rounding in the cell index never hides a point that
    // lies within reach two cells away.
    cell_ = std::max(reach, 1.0f) * 1.001f + 1e-3f;
    float x1 = points[0].x, y1 = points[0].y;
    x0_ = x1;
    y0_ = y1;
    for (const PointF& q : points) {
        x0_ = std::min(x0_, q.x);
        y0_ = std::min(y0_, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    // A stroke spread thinly over a huge area would need more cells than points: the cells
    // then grow, which keeps the answer and only costs speed.
    const double cap = static_cast<double>(points.size()) * 4.0 + 64.0;
    const auto cells = [&] {
        return (std::floor((static_cast<double>(x1) - x0_) / cell_) + 1.0) *
               (std::floor((static_cast<double>(y1) - y0_) / cell_) + 1.0);
    };
    while (cells() > cap) cell_ *= 2.0f;
    cols_ = cell_x(x1) + 1;
    rows_ = cell_y(y1) + 1;
    std::vector<std::uint32_t> count(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
    std::vector<std::uint32_t> cell_of(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        cell_of[i] = static_cast<std::uint32_t>(cell_y(points[i].y) * cols_ + cell_x(points[i].x));
        ++count[cell_of[i] + 1];
    }
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    start_ = count;
    order_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) order_[count[cell_of[i]]++] = points[i];
}

std::int64_t NearestGrid::cell_x(float x) const {
    return static_cast<std::int64_t>(std::floor((x - x0_) / cell_));
}

std::int64_t NearestGrid::cell_y(float y) const {
    return static_cast<std::int64_t>(std::floor((y - y0_) / cell_));
}

float NearestGrid::nearest(float px, float py) const {
    float best = std::numeric_limits<float>::infinity();
    if (order_.empty()) return best;
    // Far outside the points' cells: clamp before converting, nothing there is in reach.
    const float fx = std::floor((px - x0_) / cell_), fy = std::floor((py - y0_) / cell_);
    if (!(fx >= -1.0f && fx <= static_cast<float>(cols_) && fy >= -1.0f && fy <= static_cast<float>(rows_))) return best;
    const auto cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
    for (std::int64_t y = std::max<std::int64_t>(cy - 1, 0); y <= std::min(cy + 1, rows_ - 1); ++y) {
        for (std::int64_t x = std::max<std::int64_t>(cx - 1, 0); x <= std::min(cx + 1, cols_ - 1); ++x) {
            const std::size_t c = static_cast<std::size_t>(y * cols_ + x);
            for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) best = std::min(best, distance2(px, py, order_[i]));
        }
    }
    return std::sqrt(best);
}

}  // namespace zorva::pipeline::spots
