/*
 * Turns the English caption of a filter chip into text in the current interface language. With
 * English active the caption comes back unchanged. Otherwise display_label looks at the keys of
 * the chip's clear object and rebuilds the text from the filter's own values; when no key matches,
 * it takes the caption apart and translates its pieces. The checks run in a fixed order and the
 * first match decides.
 */
#include "zorva/ui/panels/chips.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/i18n.h"
#include "zorva/ui/labels.h"

namespace zorva::ui::panels::chips {
namespace {

std::string dated(const std::optional<std::string>& date) {
    return date ? i18n::date_group_label(*date, false) : std::string();
}

}  // namespace

std::string display_label(const engine::view::FilterChip& chip, const catalog::query::Filter& filter,
                          const catalog::Catalog& catalog) {
    using i18n::tr;
    const std::string& english = chip.caption;
    if (i18n::language() == i18n::Locale::English) return english;
    const nlohmann::json& clear = chip.clear;
    const auto has = [&](const char* key) { return clear.is_object() && clear.contains(key); };

    // A ruleSet key without a rule set in the filter falls through to the later checks and in the
    // end to the caption.
    if (has("ruleSet") && filter.rule_set)
        return fmt::format("{}: {}", tr("Rules"), i18n::rules_label::describe(*filter.rule_set, catalog));
    if (has("label")) {
        std::vector<catalog::model::ColorLabel> labels = filter.labels;
        // The single label joins only if the list lacks it, so labels {Red, Blue} with label Red
        // still name two colours with one "or" between them.
        if (filter.label && std::ranges::find(labels, *filter.label) == labels.end()) labels.push_back(*filter.label);
        std::string out = fmt::format("{}: ", tr("Label"));
        const std::string joint = fmt::format(" {} ", tr("or"));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) out += joint;
            out += i18n::color_label(catalog, labels[i]);
        }
        return out;
    }
    if (has("dateFrom") || has("dateTo")) {
        // The full range must be tested first, or a filter with both ends would show only one of
        // them.
        if (filter.date_from && filter.date_to)
            return fmt::format("{} {} \u2013 {}", tr("Captured"), dated(filter.date_from), dated(filter.date_to));
        if (filter.date_to) return fmt::format("{} {}", tr("Captured until"), dated(filter.date_to));
        if (filter.date_from) return fmt::format("{} {}", tr("Captured from"), dated(filter.date_from));
        return english;
    }
    if (has("only")) return fmt::format("{} {} {}", tr("Only"), filter.only.size(), tr("photos"));

    const std::size_t colon = english.find(": ");
    if (colon != std::string::npos) {
        const std::string_view head = std::string_view(english).substr(0, colon);
        // Skips the colon and the space. "Flag: X" gives head "Flag" and rest "X"; only the first
        // ": " splits, so a later one stays in the value.
        std::string rest = english.substr(colon + 2);
        if (head == "Flag" || head == "Type") rest = tr(rest);
        else if (head == "Date" && filter.date) rest = dated(filter.date);
        else if (head == "Imported" && filter.imported) rest = dated(filter.imported);
        return fmt::format("{}: {}", tr(head), rest);
    }
    if (english.starts_with("Rating ")) return fmt::format("{} {}", tr("Rating"), english.substr(7));
    return std::string(tr(english));
}

}  // namespace zorva::ui::panels::chips
