/*
 * Gathers the named faces of the accepted photos into one entry per person, with a photo count and
 * the largest face as portrait. The walk form does the work, and the catalog forms reach it
 * through a filter whose person is cleared first. Names that match after trimming and lowercasing
 * are one person, shown in the spelling met first.
 */
#include "zorva/catalog/query/people.h"

#include <algorithm>
#include <unordered_map>

#include "catalog_walk.h"
#include "core/filter_seam.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"

namespace zorva::catalog::query {
namespace {

struct Entry {
    Person person;
    std::string key;
    double best = 0;
    std::uint64_t last = 0;  // serial of the last photo counted
};

}  // namespace

std::vector<Person> people(PhotoWalk photos, json::FunctionRef<bool(const model::Photo&)> take) {
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> by_key;
    std::uint64_t serial = 0;
    photos([&](const model::Photo& p) {
        if (!take(p)) return;
        // Serials start at 1, so the 0 in a new entry never matches the current photo and its
        // first face is counted.
        ++serial;
        for (const auto& region : p.meta.regions) {
            if (region.kind.tag() != meta::RegionKind::Tag::Face || !region.name) continue;
            const std::string_view name = catalog::detail::trim_white(*region.name);
            if (name.empty()) continue;
            std::string key = base::to_lower(name);
            const auto& r = region.rect;
            const double area = (r.x1 - r.x0) * (r.y1 - r.y0) * static_cast<double>(p.width) *
                                static_cast<double>(p.height);
            // The map keeps indexes because entries may reallocate as it grows. try_emplace copies
            // the key, so it can still be moved into the entry below.
            auto [it, fresh] = by_key.try_emplace(key, entries.size());
            if (fresh) entries.push_back({Person{std::string(name), 0, p.id, r}, std::move(key), area, 0});
            Entry& e = entries[it->second];
            // Two faces with one name in a photo add 1 to the count, yet both compete for the
            // portrait.
            if (e.last != serial) {
                ++e.person.count;
                e.last = serial;
            }
            // On equal areas the lower photo id wins, whatever order the walk takes.
            if (area > e.best || (area == e.best && p.id < e.person.photo)) {
                e.person.photo = p.id;
                e.person.face = r;
                e.best = area;
            }
        }
    });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.person.count != b.person.count) return a.person.count > b.person.count;
        return a.key < b.key;
    });
    std::vector<Person> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(std::move(e.person));
    return out;
}

std::vector<Person> people_in(const Catalog& catalog, const Filter& filter) {
    Filter scope = filter;
    scope.person.reset();  // choosing one person still lists everyone in scope
    const auto prepared = seam::prepare(scope);
    auto take = [&](const model::Photo& p) { return seam::matches_in(scope, p, catalog, prepared); };
    return people(catalog::detail::walk_of(catalog), take);
}

std::vector<Person> people(const Catalog& catalog) { return people_in(catalog, Filter{}); }

}  // namespace zorva::catalog::query
