// The presets panel's model: grouping, shown names, the record of the last application and
// the band of rows laid out.

#include <algorithm>
#include <cmath>
#include <map>

#include "zorva/engine/session.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/presets/presets.h"

namespace zorva::ui::panels::presets {

// Groups hold indexes, not copies, so a result fits only the list it was made from. Groups come
// out in name order and indexes in list order: presets in groups B, A, B give A with 1 and B with
// 0 and 2.
std::vector<Group> grouped(std::span<const Preset> presets) {
    // std::string's ordering compares bytes: upper case before lower case.
    std::map<std::string, Group, std::less<>> by_name;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Preset& p = presets[i];
        Group& g = by_name[p.group];
        g.name = p.group;
        g.indexes.push_back(i);
        (p.builtin ? g.any_builtin : g.any_user) = true;
    }
    std::vector<Group> out;
    out.reserve(by_name.size());
    for (auto& [name, g] : by_name) out.push_back(std::move(g));
    return out;
}

// One built-in preset is enough for the title to be translated, even in a mixed group. The view
// may point into `group`, which must outlive it.
std::string_view group_title(const Group& group) { return group.any_builtin ? i18n::tr(group.name) : group.name; }

std::string_view display_name(const Preset& preset) { return preset.builtin ? i18n::tr(preset.name) : preset.name; }

// Call it after the application has succeeded, as it stores the commit count that is_current
// compares.
AppliedPreset AppliedPreset::make(const engine::Session& session, std::string id, double amount) {
    return {session.active(), std::move(id), session.library.view.selection, amount,
            session.library.stacks.commit_count};
}

bool AppliedPreset::is_current(const engine::Session& session) const {
    const auto& library = session.library;
    if (selection != library.view.selection || active != session.active()) return false;
    if (commit != library.stacks.commit_count || library.interaction) return false;
    // reapply undoes exactly one step, so the preset's application must be the newest one, with
    // nothing undone after it.
    if (!library.stacks.redo.empty() || library.stacks.undo.empty()) return false;
    const auto& list = library.presets.presets;
    const auto it = std::ranges::find(list, id, &Preset::id);
    // The label is compared with the preset's present name; a deleted preset or a label with
    // another name ends the record.
    return it != list.end() && library.stacks.undo.back().label == "Preset: " + it->name;
}

// Half-open range with a margin of one row at each end. For a clip of 100 to 300, cursor 0, height
// 26 and 100 rows: floor(74 / 26) = 2 and ceil(326 / 26) = 13, so rows 2 to 12.
std::pair<std::size_t, std::size_t> rows_near_view(float clip_top, float clip_bottom, float cursor_top,
                                                   float row_height, std::size_t count) {
    // Written as a negation so that a NaN height also falls back to all rows.
    if (!std::isfinite(cursor_top) || !(row_height > 0)) return {0, count};
    const double n = static_cast<double>(count);
    const double r = row_height, c = cursor_top;
    // Clamped while still a double, since converting a negative or too large value to size_t is
    // undefined.
    const double first = std::clamp(std::floor((static_cast<double>(clip_top) - r - c) / r), 0.0, n);
    const double last = std::clamp(std::ceil((static_cast<double>(clip_bottom) + r - c) / r), 0.0, n);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last))};
}

}  // namespace zorva::ui::panels::presets
