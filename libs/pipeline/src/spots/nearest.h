#pragma once
// Distances from pixel centres to the nearest point of a spot. Only points closer than the
// radius matter to a spot's weight, so a grid of radius-sized cells finds them without
// visiting a long stroke's every point; within the radius its answer is the full scan's, bit
// for bit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::pipeline::spots {

struct PointF {
    float x = 0;
    float y = 0;
};

// The squared distance the scan and the grid both take.
inline float distance2(float px, float py, const PointF& q) {
    const float dx = px - q.x, dy = py - q.y;
    return dx * dx + dy * dy;
}

// The distance from (px, py) to the nearest of the points (infinite for none).
float nearest_by_scan(std::span<const PointF> points, float px, float py);

class NearestGrid {
public:
    // Points within `reach` of a query are found; farther ones may be missed. The points must
    // be finite.
    NearestGrid(std::span<const PointF> points, float reach);

    // The full scan's distance when the nearest point is within reach; else some distance
    // of at least reach (infinite when no point is near).
    float nearest(float px, float py) const;

private:
    std::int64_t cell_x(float x) const;
    std::int64_t cell_y(float y) const;

    float x0_ = 0;
    float y0_ = 0;
    float cell_ = 1;
    std::int64_t cols_ = 0;
    std::int64_t rows_ = 0;
    std::vector<std::uint32_t> start_;  // per cell, into order_; cols_·rows_ + 1 entries
    std::vector<PointF> order_;         // the points by cell, each cell in list order
};

}  // namespace zorva::pipeline::spots
