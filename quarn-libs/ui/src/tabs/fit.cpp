/*
 * Decides how wide the tabs of one strip are drawn and which of them go to an overflow list
 * instead. `fit` tries natural widths first, then all tabs squeezed, then a subset squeezed beside
 * an overflow button. The two squeezed cases pass their chosen indices to `squeeze`, which looks
 * for one common cap on the widths. Both clean their lengths on entry, so the sums work on finite
 * values from 0 to MAX_WIDTH.
 */
#include "quarn/ui/tabs/fit.h"

#include <algorithm>
#include <cmath>

namespace quarn::ui::tabs {

namespace {

constexpr float MAX_WIDTH = 1'000'000.0f;

float sanitised(float v) {
    if (!std::isfinite(v) || v < 0) return 0;
    return std::min(v, MAX_WIDTH);
}

float natural_at(std::span<const float> widths, std::size_t i) { return i < widths.size() ? sanitised(widths[i]) : 0; }

// A tab naturally narrower than min_tab keeps its own width; a wider one follows the cap but stops
// shrinking at min_tab.
float squeezed(float natural, float cap, float min_tab) { return std::min(natural, std::max(cap, std::min(natural, min_tab))); }

}  // namespace

std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> indices,
                                                   float available, float min_tab) {
    available = sanitised(available);
    min_tab = sanitised(min_tab);
    float widest = 0;
    for (const std::size_t i : indices) widest = std::max(widest, natural_at(widths, i));
    float high = std::max(min_tab, widest), low = min_tab;
    const auto sum_at = [&](float cap) {
        double sum = 0;
        for (const std::size_t i : indices) sum += squeezed(natural_at(widths, i), cap, min_tab);
        return sum;
    };
    float cap = high;
    if (sum_at(high) > available) {
        // Bisects for the largest cap that fits. Widths 100, 200 and 300 with 450 available and a
        // minimum of 50 try 175 first: 100 + 175 + 175 = 450 fits, so low stays at 175.
        for (int pass = 0; pass < 32; ++pass) {
            const float mid = (low + high) / 2;
            if (sum_at(mid) > available) {
                high = mid;
            } else {
                low = mid;
            }
        }
        cap = low;
    }
    std::vector<std::pair<std::size_t, float>> out;
    out.reserve(indices.size());
    float remaining = available;
    for (const std::size_t i : indices) {
        // Even minimum widths can exceed the space, as when the active tab alone is too wide.
        // Clipping to what remains keeps the row inside it, at the cost of the later tabs.
        const float w = std::min(squeezed(natural_at(widths, i), cap, min_tab), remaining);
        out.emplace_back(i, w);
        remaining = std::max(remaining - w, 0.0f);
    }
    return out;
}

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_tab, float overflow_button) {
    available = sanitised(available);
    min_tab = sanitised(min_tab);
    overflow_button = sanitised(overflow_button);
    const std::size_t n = widths.size();
    TabFit out;
    double sum = 0;
    for (const float w : widths) sum += sanitised(w);
    // An empty strip also returns here, since its sum is 0, so `n - 1` below cannot wrap.
    if (available >= sum) {
        for (std::size_t i = 0; i < n; ++i) out.visible.emplace_back(i, sanitised(widths[i]));
        return out;
    }
    if (n == 1) {
        out.visible.emplace_back(0, available);
        return out;
    }
    double min_sum = 0;
    for (const float w : widths) min_sum += std::min(sanitised(w), min_tab);
    std::vector<std::size_t> chosen;
    chosen.reserve(n);
    if (available >= min_sum) {
        for (std::size_t i = 0; i < n; ++i) chosen.push_back(i);
        out.visible = squeeze(widths, chosen, available, min_tab);
        return out;
    }
    const float button = std::min(overflow_button, available);
    const float space = available - button;
    active = std::min(active, n - 1);
    std::vector<bool> taken(n, false);
    taken[active] = true;
    double running = std::min(sanitised(widths[active]), min_tab);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == active) continue;
        const double counted = std::min(sanitised(widths[i]), min_tab);
        // A tab that does not fit is skipped without ending the search, so a narrower one after it
        // may still be shown.
        if (running + counted <= space) {
            taken[i] = true;
            running += counted;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i]) {
            chosen.push_back(i);
        } else {
            out.overflow.push_back(i);
        }
    }
    out.visible = squeeze(widths, chosen, space, min_tab);
    out.overflow_width = button;
    return out;
}

}  // namespace quarn::ui::tabs
