// The built-in colour-label sets and the JSON of the sets and of the catalog's label names.

#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::manage {
namespace {

using catalog::model::ColorLabel;

// Lists the label sets, built-in ones ahead of the user's, and finds the one that the catalog's
// label names now equal. A set holds five names by position, in LABEL_ORDER, and two sets of names
// match when all five agree after trimming, case included. The current names are gathered in that
// same form, which lets them be compared with a set here or stored as one by save_label_set.
bool names_match(const std::array<std::string, 5>& set, const std::array<std::string, 5>& current) {
    for (std::size_t i = 0; i < set.size(); ++i)
        if (base::trim_white(set[i]) != base::trim_white(current[i])) return false;
    return true;
}

}  // namespace

std::vector<LabelSet> builtin_label_sets() {
    return {
        {"Colors", {"", "", "", "", ""}},
        {"Review", {"Reject", "Needs Work", "Approved", "Retouch", "Print"}},
    };
}

std::array<std::string, 5> current_label_names(const catalog::Catalog& catalog) {
    std::array<std::string, 5> out;
    // Index i belongs to LABEL_ORDER[i], as in LabelSet::names; a different order here would swap
    // names between colours.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = catalog.custom_label_name(LABEL_ORDER[i]).value_or("");
    return out;
}

nlohmann::json label_names_json(const catalog::Catalog& catalog) {
    auto out = nlohmann::json::array();
    for (const ColorLabel label : LABEL_ORDER) {
        const auto custom = catalog.custom_label_name(label);
        out.push_back({{"custom", custom ? nlohmann::json(*custom) : nlohmann::json(nullptr)},
                       {"label", base::ascii_lower(catalog::model::display_name(label))},
                       {"name", catalog.label_name(label)}});
    }
    return out;
}

nlohmann::json label_sets_json(const Session& session) {
    auto all = builtin_label_sets();
    // Taken before the user's sets are appended: with two built-in sets, indexes 0 and 1 are
    // marked `builtin`, 2 and up are not.
    const std::size_t builtin = all.size();
    all.insert(all.end(), session.library.prefs.label_sets.begin(), session.library.prefs.label_sets.end());
    const auto current = current_label_names(session.library.catalog);
    nlohmann::json current_name = nullptr;
    auto sets = nlohmann::json::array();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const LabelSet& set = all[i];
        // The first match wins, so a built-in set is reported ahead of a user set with equal
        // names; without a match `current` stays null.
        if (current_name.is_null() && names_match(set.names, current)) current_name = set.name;
        sets.push_back({{"builtin", i < builtin}, {"name", set.name}, {"names", set.names}});
    }
    return {{"current", std::move(current_name)}, {"sets", std::move(sets)}};
}

}  // namespace zorva::engine::cmd::manage
