/*
 * Builds the message shown after an import of mask effects from the JSON answer. import_toast gets
 * the item array through items_of, collects group names and unmapped names in sets, then appends a
 * part to the text only if its set holds something. Values of an unexpected type are skipped.
 */
#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/panels/mask_effects.h"

namespace zorva::ui::panels::mask_effects {

namespace {

using nlohmann::json;

// A key that is present but holds no array does not end the search. The pointer refers into answer
// and is valid only as long as answer is.
const json* items_of(const json& answer) {
    if (!answer.is_object()) return nullptr;
    for (const char* key : {"effects", "imported"})
        if (auto found = answer.find(key); found != answer.end() && found->is_array()) return &*found;
    return nullptr;
}

}  // namespace

std::string import_toast(const json& answer) {
    static const json NONE = json::array();
    const json* found = items_of(answer);
    const json& items = found ? *found : NONE;
    std::set<std::string> groups, unmapped;  // byte order, once each
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        if (auto group = item.find("group"); group != item.end() && group->is_string() && !group->empty())
            groups.insert(group->get<std::string>());
        if (auto names = item.find("unmapped"); names != item.end() && names->is_array())
            for (const auto& name : *names)
                if (name.is_string()) unmapped.insert(name.get<std::string>());
    }
    // Counts the items, not the groups: two items that share one group read "Imported 2 mask
    // effects … in 1 group".
    const std::size_t n = items.size();
    std::string text = fmt::format("Imported {} mask effect{} (Masking \u25B8 Effect)", n, n == 1 ? "" : "s");
    if (!groups.empty()) text += fmt::format(" in {} group{}", groups.size(), groups.size() == 1 ? "" : "s");
    if (!unmapped.empty()) text += fmt::format(" \u2014 kept but not applied: {}", fmt::join(unmapped, ", "));
    return text;
}

}  // namespace zorva::ui::panels::mask_effects
