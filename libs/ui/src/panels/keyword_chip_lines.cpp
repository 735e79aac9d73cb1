// The grouped chip view's layout: how many chips it measures, the measured groups, and their
// lines with the collapse past ten.

#include <algorithm>
#include <cmath>

#include "zorva/ui/panels/keyword_chip_rows.h"
#include "zorva/ui/panels/keywording.h"

namespace zorva::ui::keywording {
namespace {

// Must equal the spacing grouped_view sets on its chip rows (CHIP_GAP, also 6). If the two differ,
// lines broken here no longer match the width the drawn row takes.
constexpr float LINE_CHIP_GAP = 6;
// Ten lines are shown whole; eleven or more collapse to at most eight plus the More line.
constexpr std::size_t MAX_LINES_SHOWN = 10, KEPT_LINES = 8;

}  // namespace

// Grows with the width: 340 gives 10 * 11 + 11 = 121 chips. A width that is not finite, or is 34
// or less, gives 22, the same as one whole step of 34. The steps are capped at 4096 before the
// multiplication.
std::size_t measure_budget(float width) {
    if (!std::isfinite(width) || width <= 34) return 22;
    return std::min<std::size_t>(static_cast<std::size_t>(std::floor(width / 34)), 4096) * 11 + 11;
}

// The result matches `groups` index for index, empty groups included, because the lines refer back
// to groups and members by position.
std::vector<MeasuredGroup> chip_groups(std::span<const ChipGroup> groups, float width, bool expanded,
                                       const ChipWidth& width_of) {
    const std::size_t budget = measure_budget(width);
    std::vector<MeasuredGroup> out;
    out.reserve(groups.size());
    std::size_t counter = 0;
    for (const ChipGroup& g : groups) {
        MeasuredGroup m{!g.parent.empty(), {}};
        m.widths.reserve(g.members.size());
        for (const auto& [label, c] : g.members) {
            ++counter;
            // The counter runs across all groups, not per group. Past the budget a chip stands in
            // at the full width without being measured, so it takes a line of its own; an expanded
            // view measures every chip.
            m.widths.push_back(expanded || counter <= budget ? width_of(c, label) : width);
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<Line> lines(std::span<const MeasuredGroup> groups, float width, bool expanded) {
    std::vector<Line> out;
    std::size_t members = 0;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const auto& widths = groups[gi].widths;
        // An empty group gets neither header nor chips, but `gi` still advances, so a line's group
        // index stays valid in the caller's list.
        if (widths.empty()) continue;
        members += widths.size();
        if (groups[gi].titled) out.push_back({Line::Kind::Header, gi});
        std::size_t start = 0;
        float used = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const float w = std::isfinite(widths[i]) && widths[i] > 0 ? widths[i] : 0;
            // The first chip of a line is taken whatever its width, so an overwide chip gets its
            // own line and no line is empty. With width 100 and chips of 40, 40 and 40, the line
            // holds 40, then 86; the third would need 132, giving the ranges [0, 2) and [2, 3).
            if (i == start) {
                used = w;
            } else if (used + LINE_CHIP_GAP + w <= width) {
                used += LINE_CHIP_GAP + w;
            } else {
                out.push_back({Line::Kind::Chips, gi, start, i});
                start = i;
                used = w;
            }
        }
        out.push_back({Line::Kind::Chips, gi, start, widths.size()});
    }
    if (out.size() <= MAX_LINES_SHOWN) return out;
    if (expanded) {
        out.push_back({Line::Kind::Fewer});
        return out;
    }
    // When the eighth line is a header, it is dropped too, so no title is left without chips under
    // it.
    const std::size_t kept = out[KEPT_LINES - 1].kind == Line::Kind::Header ? KEPT_LINES - 1 : KEPT_LINES;
    out.resize(kept);
    std::size_t shown_members = 0;
    for (const Line& l : out)
        if (l.kind == Line::Kind::Chips) shown_members += l.end - l.start;
    // Counts chips, not lines: with 50 members and 32 on the kept lines, `hidden` is 18.
    out.push_back({Line::Kind::More, 0, 0, 0, members > shown_members ? members - shown_members : 0});
    return out;
}

}  // namespace zorva::ui::keywording
