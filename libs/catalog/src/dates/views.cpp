/*
 * Counts photos by day, month and year, newest first, and cuts an ordered list of photo ids into
 * runs that share a date key. Dates stay text throughout: the first 4, 7 or 10 bytes of 2024-05-17
 * give 2024, 2024-05 and the day itself, and text order serves as date order. The catalog forms
 * only supply the photo walk or the lookups that the other forms take as parameters.
 */
#include "zorva/catalog/dates/views.h"

#include <functional>
#include <map>

#include "catalog_walk.h"
#include "core/access.h"
#include "utf8_scan.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/stacks/iso_seconds.h"

namespace zorva::catalog::dates {
namespace {

// The view points into the photo's own text, so it must not outlive the photo. Any key but the
// first two reads the edit date, which is why date_runs turns away other keys beforehand.
std::optional<std::string_view> date_text(const model::Photo& p, query::SortKey key) {
    const auto view = [](const std::optional<std::string>& t) -> std::optional<std::string_view> {
        if (!t) return std::nullopt;
        return *t;
    };
    switch (key) {
        case query::SortKey::CaptureDate: return view(p.captured);
        case query::SortKey::ImportDate: return p.imported;
        default: return view(p.edited);
    }
}

std::string date_key(const model::Photo* p, query::SortKey key, std::size_t length) {
    // A photo that was not found gets the empty key, and so shares a run with undated neighbours.
    if (p == nullptr) return {};
    const auto t = date_text(*p, key);
    // The whole day must pass even when only a year is wanted, so a year key never comes from a
    // text whose day part is refused.
    if (!t || t->size() < 10 || !catalog::detail::on_boundary(*t, 10) || !stacks::iso_seconds(t->substr(0, 10)))
        return {};
    return std::string(t->substr(0, length));
}

}  // namespace

// Checks the length and that the cuts at 4, 7 and 10, which the grouping makes later, do not split
// a character.
std::optional<std::string_view> capture_day(const model::Photo& p) {
    if (!p.captured) return std::nullopt;
    const std::string_view t = *p.captured;
    if (t.size() < 10 || !catalog::detail::on_boundary(t, 4) || !catalog::detail::on_boundary(t, 7) ||
        !catalog::detail::on_boundary(t, 10))
        return std::nullopt;
    return t.substr(0, 10);
}

std::vector<DateGroup> date_groups(PhotoWalk photos) {
    DayCounts days;
    photos([&](const model::Photo& p) {
        if (!counted(p)) return;
        if (const auto day = capture_day(p)) {
            // Looking up by view first means a string is built only for a day not seen before.
            if (const auto it = days.find(*day); it != days.end()) {
                ++it->second;
            } else {
                days.emplace(std::string(*day), 1);
            }
        }
    });
    return date_groups(days);
}

std::vector<DateGroup> date_groups(const DayCounts& days) {
    using Counts = std::map<std::string, std::uint64_t, std::greater<>>;
    std::map<std::string, std::pair<Counts, Counts>, std::greater<>> years;
    for (const auto& [day, n] : days) {
        auto& [months, in_year] = years[day.substr(0, 4)];
        months[day.substr(0, 7)] += n;
        in_year[day] += n;
    }
    std::vector<DateGroup> out;
    for (const auto& [year, maps] : years) {
        DateGroup g{year, {maps.first.begin(), maps.first.end()}, {maps.second.begin(), maps.second.end()}, 0};
        // Only the months are summed, since the days hold the same photos again. Two photos on
        // 2024-05-17 and one on 2024-06-02 give months of 1 and 2, and a year count of 3.
        for (const auto& [month, n] : g.months) g.count += n;
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<DateRun> date_runs(PhotoFind find, StackIdOf stack_of, std::span<const model::PhotoId> ids,
                               query::SortKey key, GroupBy group, std::size_t until) {
    using query::SortKey;
    if (group == GroupBy::None || ids.empty() ||
        (key != SortKey::CaptureDate && key != SortKey::ImportDate && key != SortKey::EditDate))
        return {};
    // Auto is not resolved here: it ends up with 10 bytes, as Day does.
    const std::size_t length = group == GroupBy::Year ? 4 : group == GroupBy::Month ? 7 : 10;
    std::map<model::StackId, std::string> stack_keys;
    std::vector<DateRun> runs;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string k;
        if (const auto stack = stack_of(ids[i])) {
            auto it = stack_keys.find(*stack);
            // The first member met fixes the key for its whole stack, so members with other dates
            // do not split a run.
            if (it == stack_keys.end()) it = stack_keys.emplace(*stack, date_key(find(ids[i]), key, length)).first;
            k = it->second;
        } else {
            k = date_key(find(ids[i]), key, length);
        }
        if (!runs.empty() && runs.back().key == k) {
            ++runs.back().count;
            continue;
        }
        // The limit stops new runs, not the open one. With until at 100, a run over indexes 90 to
        // 129 is still counted in full as 40.
        if (i >= until) break;
        std::string label = group_label(k);
        runs.push_back({std::move(k), std::move(label), i, 1});
    }
    return runs;
}

std::vector<DateGroup> date_groups(const Catalog& catalog) { return date_groups(catalog::detail::walk_of(catalog)); }

std::vector<DateRun> date_runs(const Catalog& catalog, std::span<const model::PhotoId> ids, query::SortKey key,
                               GroupBy group, std::size_t until) {
    auto stack_of = [&catalog](model::PhotoId id) { return catalog.stack_id_of(id); };
    auto find = CatalogAccess::finder(catalog);
    return date_runs(find, stack_of, ids, key, group, until);
}

}  // namespace zorva::catalog::dates
