#pragma once
// Small repairs shared by the document and mask sanitising.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "zorva/geom/point.h"

namespace zorva::develop::sanitize::detail {

// A non-finite value becomes `fallback`; a finite one is clamped to [lo, hi].
inline void repair(double& v, double lo, double hi, double fallback) {
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

inline void replace_non_finite(double& v, double fallback) {
    if (!std::isfinite(v)) v = fallback;
}

inline bool is_finite(const geom::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A point with a non-finite coordinate becomes `fallback`; a finite one is clamped to ±limit.
inline void repair_point(geom::Point& p, double limit, geom::Point fallback) {
    if (!is_finite(p)) {
        p = fallback;
        return;
    }
    p.x = std::clamp(p.x, -limit, limit);
    p.y = std::clamp(p.y, -limit, limit);
}

template <class T>
void keep_first(std::vector<T>& list, std::size_t max) {
    if (list.size() > max) list.resize(max);
}

}  // namespace zorva::develop::sanitize::detail
