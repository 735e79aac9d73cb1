// The menu order of the mask-effect presets: groups as they first occur, names in natural order.

#include <algorithm>
#include <numeric>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effects.h"

namespace zorva::engine::cmd::mask_effects {
namespace {

// Sorts presets into the menu's groups. menu_order makes one pass that files each preset's index
// under its group, then sorts every group with natural_cmp. That comparison cuts both names into
// digit and non-digit runs and lets chunk_cmp settle them pair by pair, so "Glow 2" comes before
// "Glow 10". The groups hold indices into the list passed in, so they are meaningful only while
// that list keeps its order.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Maximal runs of ASCII digits and of anything else.
std::vector<std::string_view> name_chunks(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const bool digits = is_digit(s[i]);
        std::size_t j = i + 1;
        while (j < s.size() && is_digit(s[j]) == digits) ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::strong_ordering bytes(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

std::strong_ordering chunk_cmp(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && is_digit(a[0]) && is_digit(b[0])) {
        // An all-zero run has no other digit, so the search gives npos and the min cuts it down to
        // empty. With the zeros gone, the longer run is the larger number: "007" against "12"
        // becomes "7" against "12", and size 1 < 2 decides. Nothing is parsed, so long digit runs
        // cannot overflow.
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        if (a.size() != b.size()) return a.size() <=> b.size();
        return bytes(a, b);
    }
    return bytes(base::to_lower(a), base::to_lower(b));
}

}  // namespace

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
    const auto ca = name_chunks(a), cb = name_chunks(b);
    for (std::size_t i = 0; i < std::min(ca.size(), cb.size()); ++i)
        if (const auto c = chunk_cmp(ca[i], cb[i]); c != 0) return c;
    // Names whose chunks all tie, such as "Soft 01" and "soft 1", still get a fixed order from
    // their raw bytes; equal is returned only for identical text.
    if (ca.size() == cb.size()) return bytes(a, b);
    return ca.size() <=> cb.size();
}

std::vector<MenuGroup> menu_order(const std::vector<MaskEffect>& effects) {
    std::vector<MenuGroup> groups;
    // Ungrouped presets get their nameless group up front, wherever they stand in the list. The
    // loop below then finds it, because same_text holds for two empty texts.
    if (std::ranges::any_of(effects, [](const MaskEffect& e) { return e.group.empty(); })) groups.push_back({});
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // Group names differing only in ASCII case share one group, which shows the spelling met
        // first.
        const auto it = std::ranges::find_if(groups, [&](const MenuGroup& g) { return same_text(g.name, effects[i].group); });
        if (it != groups.end()) {
            it->effects.push_back(i);
        } else {
            groups.push_back({effects[i].group, {i}});
        }
    }
    for (auto& g : groups)
        std::ranges::stable_sort(g.effects, [&](std::size_t x, std::size_t y) {
            return natural_cmp(effects[x].name, effects[y].name) < 0;
        });
    return groups;
}

}  // namespace zorva::engine::cmd::mask_effects
