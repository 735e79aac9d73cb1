#pragma once
// Fitting a group's tabs into its strip: all at their natural widths when they fit, the
// widest squeezed evenly when not, and when even the minimum width is too much, as many as
// fit (the active one always) with the rest behind an overflow button.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace quarn::ui::tabs {

struct TabFit {
    std::vector<std::pair<std::size_t, float>> visible;  // (index, width), in panel order
    std::vector<std::size_t> overflow;                   // in panel order
    float overflow_width = 0;                            // 0 without overflow
};

// Widths are sanitised first: negative or not finite becomes 0, above 1,000,000 becomes
// 1,000,000.
TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_tab, float overflow_button);

// The widths of the tabs at `indices` sharing `available`: cut to a common cap found by
// bisection, never below `min_tab` unless naturally narrower, then trimmed in order to what
// remains. An index beyond the list is a tab of width 0.
std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> indices,
                                                   float available, float min_tab);

}  // namespace quarn::ui::tabs
