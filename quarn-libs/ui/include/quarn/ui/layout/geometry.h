#pragma once
// How a split divides its rectangle between two children, how a divider's movement becomes a
// new split size, and the range a split's first child may take within its children's size
// limits. Pure functions over the toolkit's rectangles (points, f32); bad input answers none.

#include <cstdint>
#include <optional>

#include "zorva/ui/kit/geometry.h"

namespace quarn::ui::layout::geometry {

using Rect = zorva::ui::kit::Rect;
using Pos2 = zorva::ui::kit::Pos2;

// The largest extent or coordinate a dock rectangle may have, in points.
inline constexpr float MAX_EXTENT = 1'000'000.0f;

// `Horizontal`: the first child left of the second; `Vertical`: the first above the second.
enum class SplitAxis : std::uint8_t { Horizontal, Vertical };

enum class SizeKind : std::uint8_t { Ratio, FixedFirst, FixedSecond };

// The first child's share (`Ratio`, 0 to 1) or one child's length in points.
struct SplitSize {
    SizeKind kind = SizeKind::Ratio;
    float value = 0.5f;

    static constexpr SplitSize ratio(float v) { return {SizeKind::Ratio, v}; }
    static constexpr SplitSize fixed_first(float v) { return {SizeKind::FixedFirst, v}; }
    static constexpr SplitSize fixed_second(float v) { return {SizeKind::FixedSecond, v}; }
    // Exact: the same kind and the same float.
    friend constexpr bool operator==(const SplitSize&, const SplitSize&) = default;
};

// Finite coordinates, width and height above 0 and at most MAX_EXTENT.
bool sane(const Rect& r);
// `sane` contains `p`, its edges included.
bool contains_inclusive(const Rect& r, Pos2 p);

struct SplitLayout {
    Rect first, gap, second;
    float first_size = 0;  // along the axis, after clamping
    float available = 0;   // along the axis, less the gap

    // The size of `size`'s kind that puts the divider `delta` points further, kept at least
    // `min` (at most half the available length) from either end.
    std::optional<SplitSize> resized(SplitSize size, float delta, float min) const;
};

std::optional<SplitLayout> split_rect(const Rect& rect, SplitAxis axis, SplitSize size, float gap, float min);

// A subtree's minimum and maximum extents, in points.
struct SizeLimits {
    float min_width = 0, min_height = 0;
    float max_width = MAX_EXTENT, max_height = MAX_EXTENT;
    friend constexpr bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// The lengths the first child may take in `available` points when the children's limits
// along the axis are [first_min, first_max] and [second_min, second_max]: minimums that do
// not fit together are scaled down, and maximums that cannot be honoured are given up.
struct FirstRange {
    float low = 0, high = 0;
    friend constexpr bool operator==(const FirstRange&, const FirstRange&) = default;
};
FirstRange first_range(float available, float first_min, float first_max, float second_min, float second_max);

}  // namespace quarn::ui::layout::geometry
