#include <algorithm>
#include <optional>

#include "core/filter_seam.h"
#include "query/prepared_texts.h"
#include "query/sort_keys.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/model/photo_id_set.h"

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

// The record filed under the id, found in the id-ordered list: where the ids run without
// gaps up to it, at once.
const model::Photo* listed_photo(const index::PhotoList& list, PhotoId id) {
    if (list.empty() || id < list.front().first) return nullptr;
    const std::uint64_t guess = id.value - list.front().first.value;
    if (guess < list.size() && list[guess].first == id) return list[guess].second;
    const auto it = std::lower_bound(list.begin(), list.end(), id, [](const Entry& e, PhotoId x) { return e.first < x; });
    return it != list.end() && it->first == id ? it->second : nullptr;
}

// A touched photo that belongs in the followed list, and where it stood among the photos
// kept (none when it was not in the list).
struct Coming {
    PhotoId id;
    const model::Photo* photo;
    std::size_t was_at;
    std::size_t place = 0;  // the kept photo it goes before (the count kept: the end)
};
constexpr std::size_t NOT_SHOWN = static_cast<std::size_t>(-1);

// A previous result brought up to date in one pass: the touched photos taken out, then
// those that belong in it merged in where one by one insertion would put each: before the
// first photo that does not sort strictly before it (a photo gone from the catalog counts as
// not before it). A photo whose place is still right (between its old neighbours) costs two
// comparisons; the others are put in order (`arrange`) and found by galloping. Linear in
// the list, whatever the batch.
// The records compared lie far apart in memory: `fetch(photo, texts)` asks for what the order
// reads of a photo some comparisons ahead, the record first, the texts it points to later.
template <class Arrange, class Fetch>
std::vector<PhotoId> follow_in(const Catalog& catalog, const index::PhotoList& list,
                               const std::vector<PhotoId>& previous, const std::vector<PhotoId>& touched,
                               const query::Filter& filter, PhotoOrder order, const query::Filter* keep,
                               Arrange&& arrange, Fetch&& fetch) {
    const model::PhotoIdSet marks(touched);
    std::vector<std::size_t> was_at(touched.size(), NOT_SHOWN);
    std::vector<PhotoId> kept;
    kept.reserve(previous.size());
    for (const PhotoId id : previous) {
        if (!marks.contains(id)) {
            kept.push_back(id);
            continue;
        }
        const auto t = static_cast<std::size_t>(std::lower_bound(touched.begin(), touched.end(), id) - touched.begin());
        if (was_at[t] == NOT_SHOWN) was_at[t] = kept.size();
    }

    const seam::Prepared prepared = seam::prepare(filter);
    std::optional<seam::Prepared> keep_prepared;
    if (keep) keep_prepared = seam::prepare(*keep);
    std::vector<Coming> coming;
    for (std::size_t i = 0; i < touched.size(); ++i) {
        const model::Photo* photo = listed_photo(list, touched[i]);
        if (!photo) continue;
        if (seam::matches_in(filter, *photo, catalog, prepared) ||
            (keep && was_at[i] != NOT_SHOWN && seam::matches_in(*keep, *photo, catalog, *keep_prepared)))
            coming.push_back({touched[i], photo, was_at[i]});
    }
    if (coming.empty()) return kept;

    const std::size_t n = kept.size();
    const auto before = [&](std::size_t i, const model::Photo& photo) {
        const model::Photo* other = listed_photo(list, kept[i]);
        return other && order(*other, photo) < 0;
    };
    // The photo and its old neighbours, which its place is checked against first.
    const auto compared = [&](const Coming& c, bool texts) {
        fetch(*c.photo, texts);
        if (c.was_at == NOT_SHOWN) return;
        if (c.was_at > 0)
            if (const model::Photo* p = listed_photo(list, kept[c.was_at - 1])) fetch(*p, texts);
        if (c.was_at < n)
            if (const model::Photo* p = listed_photo(list, kept[c.was_at])) fetch(*p, texts);
    };
    constexpr std::size_t RECORDS_AHEAD = 16, TEXTS_AHEAD = 8;
    std::vector<Coming> placed, moved;
    placed.reserve(coming.size());
    for (std::size_t k = 0; k < coming.size(); ++k) {
        if (k + RECORDS_AHEAD < coming.size()) compared(coming[k + RECORDS_AHEAD], false);
        if (k + TEXTS_AHEAD < coming.size()) compared(coming[k + TEXTS_AHEAD], true);
        Coming c = coming[k];
        const std::size_t w = c.was_at;
        if (w != NOT_SHOWN && (w == 0 || before(w - 1, *c.photo)) && (w == n || !before(w, *c.photo))) {
            c.place = w;
            placed.push_back(c);
        } else {
            moved.push_back(c);
        }
    }
    // The others in order, each found by galloping from where the one before it went, then
    // halving between the last two probes.
    arrange(moved);
    std::size_t at = 0;
    for (Coming& c : moved) {
        std::size_t low = at, probe = at, step = 1;
        while (probe < n && before(probe, *c.photo)) {
            low = probe + 1;
            probe = at + step;
            step *= 2;
        }
        std::size_t high = std::min(probe, n);
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (before(mid, *c.photo)) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        c.place = at = low;
        placed.push_back(c);
    }
    // Photos bound for one place go in their own order, ties as one by one insertion would
    // leave them: the latest id first.
    std::sort(placed.begin(), placed.end(), [&](const Coming& x, const Coming& y) {
        if (x.place != y.place) return x.place < y.place;
        const auto o = order(*x.photo, *y.photo);
        return o < 0 || (o == 0 && x.id > y.id);
    });

    std::vector<PhotoId> result;
    result.reserve(n + placed.size());
    at = 0;
    for (const Coming& c : placed) {
        result.insert(result.end(), kept.begin() + static_cast<std::ptrdiff_t>(at),
                      kept.begin() + static_cast<std::ptrdiff_t>(c.place));
        result.push_back(c.id);
        at = c.place;
    }
    result.insert(result.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
    return result;
}

}  // namespace

std::vector<PhotoId> Catalog::query(const query::Filter& filter, PhotoOrder order) const {
    return query_keeping(filter, order, {}, filter);
}

std::vector<Entry> Catalog::matching(const query::Filter& filter, const std::unordered_set<PhotoId>& held,
                                     const query::Filter& keep) const {
    if (const auto* ready = ready_index()) return ready->matching(filter, query::CatalogReader(*this), held, keep);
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
    if (const auto* ready = ready_index()) return ready->query(filter, sort, query::CatalogReader(*this), held, keep);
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
    if (const auto* ready = ready_index()) return ready->count(filter, query::CatalogReader(*this));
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
    return follow_in(*this, indexes().photo_list(photos_), previous, touched, filter, order, keep,
                     [&](std::vector<Coming>& coming) {
                         // Ties as one by one insertion would leave them: the latest id first.
                         std::sort(coming.begin(), coming.end(), [&](const Coming& a, const Coming& b) {
                             const auto c = order(*a.photo, *b.photo);
                             return c < 0 || (c == 0 && a.id > b.id);
                         });
                     },
                     [](const model::Photo& p, bool texts) {
                         if (!texts) __builtin_prefetch(&p);
                     });
}

std::vector<PhotoId> Catalog::follow(const std::vector<PhotoId>& previous, const std::vector<PhotoId>& touched,
                                     const query::Filter& filter, const query::Sort& sort,
                                     const query::Filter* keep) const {
    const auto order = [&](const model::Photo& a, const model::Photo& b) { return std::weak_ordering(sort.order(a, b)); };
    return follow_in(*this, indexes().photo_list(photos_), previous, touched, filter, order, keep,
                     [&](std::vector<Coming>& coming) {
                         // No two photos tie in the browser's sort.
                         std::vector<const model::Photo*> photos;
                         photos.reserve(coming.size());
                         for (const auto& c : coming) photos.push_back(c.photo);
                         const auto at = sort.arrangement(photos);
                         std::vector<Coming> sorted;
                         sorted.reserve(coming.size());
                         for (const std::size_t i : at) sorted.push_back(coming[i]);
                         coming = std::move(sorted);
                     },
                     [reads = query::detail::SortKeys(sort, 0)](const model::Photo& p, bool texts) {
                         if (texts) {
                             reads.fetch_texts(p);
                         } else {
                             reads.fetch_record(p);
                         }
                     });
}

}  // namespace zorva::catalog
