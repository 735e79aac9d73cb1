/*
 * Does the arithmetic of split panes: split_rect cuts a rectangle into first part, gap and second
 * part, and the SplitLayout it returns can turn a drag of the boundary into a new size of the same
 * kind. Both hold the first part between the same limits. first_range separately works out which
 * sizes the first part may take when both parts have a minimum and a maximum.
 */
#include "quarn/ui/layout/geometry.h"

#include <algorithm>
#include <cmath>

namespace quarn::ui::layout::geometry {

namespace {

bool finite_non_negative(float v) { return std::isfinite(v) && v >= 0; }

}  // namespace

bool sane(const Rect& r) {
    if (!std::isfinite(r.min.x) || !std::isfinite(r.min.y) || !std::isfinite(r.max.x) || !std::isfinite(r.max.y))
        return false;
    // The difference of two finite floats can still overflow, so the extents get their own check.
    const float w = r.width(), h = r.height();
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= MAX_EXTENT && h <= MAX_EXTENT;
}

bool contains_inclusive(const Rect& r, Pos2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// An empty rectangle is accepted here, unlike in sane(), and a negative or oversized size is
// clamped, not refused.
std::optional<SplitLayout> split_rect(const Rect& rect, SplitAxis axis, SplitSize size, float gap, float min) {
    if (!std::isfinite(rect.min.x) || !std::isfinite(rect.min.y) || !std::isfinite(rect.max.x) ||
        !std::isfinite(rect.max.y))
        return std::nullopt;
    const float width = rect.width(), height = rect.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) return std::nullopt;
    if (!finite_non_negative(gap) || !finite_non_negative(min) || !std::isfinite(size.value)) return std::nullopt;

    const bool horizontal = axis == SplitAxis::Horizontal;
    const float length = horizontal ? width : height;
    // A gap longer than the rectangle takes all of it and leaves both parts empty.
    const float gap_used = std::min(gap, length);
    const float available = length - gap_used;
    double wanted = 0;
    switch (size.kind) {
        case SizeKind::Ratio: wanted = double{size.value} * double{available}; break;
        case SizeKind::FixedFirst: wanted = size.value; break;
        case SizeKind::FixedSecond: wanted = double{available} - double{size.value}; break;
    }
    // Each part gets `min`, or half the space when there is too little for both: with 100
    // available and a minimum of 80, both limits are 50. This also keeps low at or below high, as
    // std::clamp requires.
    const double low = std::min(double{min}, double{available} / 2);
    const double high = double{available} - low;
    const float first_size = static_cast<float>(std::clamp(wanted, low, high));

    const float start = horizontal ? rect.min.x : rect.min.y;
    const float end = horizontal ? rect.max.x : rect.max.y;
    // Adding to the start can round past the end; the caps keep the second part from turning
    // inside out.
    const float split = std::min(start + first_size, end);
    const float second_start = std::min(split + gap_used, end);
    SplitLayout out;
    out.first_size = first_size;
    out.available = available;
    if (horizontal) {
        out.first = {{start, rect.min.y}, {split, rect.max.y}};
        out.gap = {{split, rect.min.y}, {second_start, rect.max.y}};
        out.second = {{second_start, rect.min.y}, {end, rect.max.y}};
    } else {
        out.first = {{rect.min.x, start}, {rect.max.x, split}};
        out.gap = {{rect.min.x, split}, {rect.max.x, second_start}};
        out.second = {{rect.min.x, second_start}, {rect.max.x, end}};
    }
    return out;
}

std::optional<SplitSize> SplitLayout::resized(SplitSize size, float delta, float min) const {
    if (!std::isfinite(size.value) || !std::isfinite(delta) || !finite_non_negative(min) || !(available > 0))
        return std::nullopt;
    const double low = std::min(double{min}, double{available} / 2);
    const double high = double{available} - low;
    // Starts from the size as laid out, not from the stored one, which may have been clamped. With
    // 400 available, a first part of 100 and a delta of 20, the result is 0.3 as a ratio, 120 as a
    // fixed first or 280 as a fixed second.
    const double next = std::clamp(double{first_size} + double{delta}, low, high);
    switch (size.kind) {
        case SizeKind::Ratio: return SplitSize::ratio(static_cast<float>(next / available));
        case SizeKind::FixedFirst: return SplitSize::fixed_first(static_cast<float>(next));
        case SizeKind::FixedSecond: return SplitSize::fixed_second(static_cast<float>(available - next));
    }
    return std::nullopt;
}

FirstRange first_range(float available, float first_min, float first_max, float second_min, float second_max) {
    // Minimums that do not fit together shrink in proportion: 100 and 100 in a space of 100 become
    // 50 each.
    if (first_min + second_min > available) {
        const float scale = available / std::max(first_min + second_min, 1.0f);
        first_min *= scale;
        second_min *= scale;
    }
    const float low0 = std::min(first_min, available);
    const float high0 = std::min(std::max(available - second_min, low0), available);
    // The second part's maximum is a lower limit for the first: with 300 available, minimums of 50
    // and maximums of 200 and 150, the range is 150 to 200.
    const float low1 = std::max(low0, available - second_max);
    const float high1 = std::min(high0, first_max);
    // Maximums too small to fill the space are dropped and the minimums alone decide.
    if (low1 > high1) return {low0, high0};
    return {low1, high1};
}

}  // namespace quarn::ui::layout::geometry
