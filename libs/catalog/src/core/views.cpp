#include <algorithm>

#include "core/filter_seam.h"
#include "query/prepared_texts.h"
#include "query/sort_keys.h"
#include "zorva/catalog/catalog.h"

namespace zorva::catalog {
namespace {

using Entry = std::pair<PhotoId, const model::Photo*>;

constexpr std::size_t AHEAD = 8;

// Calls f(id, photo) for every photo in id order. The records lie far apart in memory,
// so the ones a few steps ahead are fetched early: the fields every filter reads, and
// whatever `fetch(photo, steps)` asks for, `steps` = AHEAD and 2 * AHEAD photos ahead.
template <class F, class Fetch>
void walk(const index::PhotoList& list, F&& f, Fetch&& fetch) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * AHEAD < n) fetch(*list[i + 2 * AHEAD].second, 2 * AHEAD);
        if (i + AHEAD < n) {
            const model::Photo* next = list[i + AHEAD].second;
            __builtin_prefetch(&next->rating);
            __builtin_prefetch(&next->deleted);
            fetch(*next, AHEAD);
        }
        f(list[i].first, *list[i].second);
    }
}

// What the filter reads of each photo, fetched ahead: the record's fields, then the
// texts they point to.
class FilterFetch {
public:
    explicit FilterFetch(const seam::Prepared& prepared) {
        if (prepared.texts) reads_ = prepared.texts->reads;
    }
    void operator()(const model::Photo& p, std::size_t steps) const {
        if (steps == AHEAD) {
            reads_.fetch_texts(p);
        } else {
            reads_.fetch_record(p);
        }
    }

private:
    query::detail::Reads reads_;
};

// What a view shows: the photos the filter matches, and those it holds that still match
// the keeping filter.
class Shown {
public:
    Shown(const Catalog& catalog, const query::Filter& filter, const std::unordered_set<PhotoId>& held,
          const query::Filter& keep)
        : catalog_(catalog), filter_(filter), held_(held), keep_(keep), prepared_(seam::prepare(filter)),
          keep_prepared_(seam::prepare(keep)) {}

    const seam::Prepared& prepared() const { return prepared_; }

    bool operator()(PhotoId id, const model::Photo& p) const {
        return seam::matches_in(filter_, p, catalog_, prepared_) ||
               (!held_.empty() && held_.contains(id) && seam::matches_in(keep_, p, catalog_, keep_prepared_));
    }

private:
    const Catalog& catalog_;
    const query::Filter& filter_;
    const std::unordered_set<PhotoId>& held_;
    const query::Filter& keep_;
    seam::Prepared prepared_;
    seam::Prepared keep_prepared_;
};

}  // namespace

std::vector<PhotoId> Catalog::query(const query::Filter& filter, PhotoOrder order) const {
    return query_keeping(filter, order, {}, filter);
}

std::vector<Entry> Catalog::matching(const query::Filter& filter, const std::unordered_set<PhotoId>& held,
                                     const query::Filter& keep) const {
    const Shown shown(*this, filter, held, keep);
    std::vector<Entry> taken;
    walk(
        indexes().photo_list(photos_),
        [&](PhotoId id, const model::Photo& p) {
            if (shown(id, p)) taken.emplace_back(id, &p);
        },
        FilterFetch(shown.prepared()));
    return taken;
}

std::vector<PhotoId> Catalog::query_keeping(const query::Filter& filter, PhotoOrder order,
                                            const std::unordered_set<PhotoId>& held,
                                            const query::Filter& keep) const {
    auto taken = matching(filter, held, keep);
    // Taken in id order; a stable sort keeps equal photos that way.
    std::stable_sort(taken.begin(), taken.end(),
                     [&](const Entry& a, const Entry& b) { return order(*a.second, *b.second) < 0; });
    std::vector<PhotoId> out;
    out.reserve(taken.size());
    for (const auto& e : taken) out.push_back(e.first);
    return out;
}

std::vector<PhotoId> Catalog::query(const query::Filter& filter, const query::Sort& sort) const {
    return query_keeping(filter, sort, {}, filter);
}

std::vector<PhotoId> Catalog::query_keeping(const query::Filter& filter, const query::Sort& sort,
                                            const std::unordered_set<PhotoId>& held,
                                            const query::Filter& keep) const {
    const Shown shown(*this, filter, held, keep);
    const auto& list = indexes().photo_list(photos_);
    // Sort keys are taken from each record while the walk has it at hand.
    query::detail::SortKeys keys(sort, list.size());
    const FilterFetch fetch(shown.prepared());
    walk(
        list,
        [&](PhotoId id, const model::Photo& p) {
            if (shown(id, p)) keys.add(p);
        },
        [&](const model::Photo& p, std::size_t steps) {
            fetch(p, steps);
            if (steps == AHEAD) {
                keys.fetch_texts(p);
            } else {
                keys.fetch_record(p);
            }
        });
    std::vector<PhotoId> out;
    out.reserve(keys.size());
    for (std::uint32_t k : keys.arrangement()) out.push_back(keys.id(k));
    return out;
}

std::size_t Catalog::count(const query::Filter& filter) const {
    const seam::Prepared prepared = seam::prepare(filter);
    std::size_t n = 0;
    walk(
        indexes().photo_list(photos_),
        [&](PhotoId, const model::Photo& p) {
            if (seam::matches_in(filter, p, *this, prepared)) ++n;
        },
        FilterFetch(prepared));
    return n;
}

std::vector<PhotoId> Catalog::follow(const std::vector<PhotoId>& previous, const std::vector<PhotoId>& touched,
                                     const query::Filter& filter, PhotoOrder order,
                                     const query::Filter* keep) const {
    const auto is_touched = [&](PhotoId id) { return std::binary_search(touched.begin(), touched.end(), id); };
    std::unordered_set<PhotoId> was_visible;
    std::vector<PhotoId> result;
    result.reserve(previous.size() + touched.size());
    for (PhotoId id : previous) {
        if (is_touched(id)) {
            was_visible.insert(id);
        } else {
            result.push_back(id);
        }
    }
    const seam::Prepared prepared = seam::prepare(filter);
    std::optional<seam::Prepared> keep_prepared;
    if (keep) keep_prepared = seam::prepare(*keep);
    for (PhotoId t : touched) {
        const model::Photo* photo = find_photo(t);
        if (!photo) continue;
        const bool in = seam::matches_in(filter, *photo, *this, prepared) ||
                        (keep && was_visible.contains(t) && seam::matches_in(*keep, *photo, *this, *keep_prepared));
        if (!in) continue;
        // The first place whose photo does not sort strictly before t's; a photo gone
        // from the catalog counts as not before it.
        auto at = std::partition_point(result.begin(), result.end(), [&](PhotoId e) {
            const model::Photo* other = find_photo(e);
            return other && order(*other, *photo) < 0;
        });
        result.insert(at, t);
    }
    return result;
}

}  // namespace zorva::catalog
