// The browser's visible list, computed once per change of view or catalog, and the
// photos a command works on.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "zorva/catalog/rules/evaluate.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"

namespace zorva::engine {

// Each newly built VisibleCache takes the next number here, so lists built at different times
// carry different generations, across sessions too. Relaxed order is enough because only the
// uniqueness of the number matters; it publishes no other data.
std::atomic<std::uint64_t> VISIBLE_GEN{1};

namespace {

using Kind = view::LibrarySource::Kind;
using catalog::query::Filter;

// The wrapper and the quotes keep an absent value apart from a text that spells the same word:
// nothing gives `None`, the text None gives `Some("None")`. Cache keys are built from this, so two
// states must not share a text.
std::string optional_text(const std::optional<std::string>& text) {
    return text ? "Some(" + json::quoted(*text) + ")" : std::string("None");
}

std::string browse_text(const std::optional<view::Browse>& browse) {
    return browse ? "Some(" + view::debug_text(*browse) + ")" : std::string("None");
}

// Null when the source names no album, so callers test the result before using it.
const catalog::model::Album* album_of(const catalog::Catalog& c, const view::LibrarySource& source) {
    const auto id = source.album_id();
    return id ? c.album(*id) : nullptr;
}

// Album photos in the album's own order, photos it does not list last.
void order_as_album(std::vector<PhotoId>& list, const catalog::model::Album& album, bool ascending) {
    // try_emplace keeps the first place of a photo that the album lists twice.
    std::unordered_map<PhotoId, std::size_t> position;
    for (std::size_t i = 0; i < album.photos.size(); ++i) position.try_emplace(album.photos[i], i);
    // Unlisted photos all get the place one past the end. They tie there, and the stable sort
    // leaves them in the order the query gave them.
    const auto place = [&](PhotoId id) {
        const auto it = position.find(id);
        return it == position.end() ? album.photos.size() : it->second;
    };
    std::stable_sort(list.begin(), list.end(), [&](PhotoId a, PhotoId b) { return place(a) < place(b); });
    // The whole list is turned round, unlisted photos included. For album 7, 3 and list 3, 7, 9,
    // ascending gives 7, 3, 9 and descending gives 9, 3, 7.
    if (!ascending) std::reverse(list.begin(), list.end());
}

// Sorts by import time descending, then file name ascending, then id, so the order is total and
// repeatable. Times are compared as text. A photo the catalog cannot find counts as having an
// empty time and so sorts after those that have one.
void order_newest_import_first(std::vector<PhotoId>& list, const catalog::Catalog& c) {
    static const std::string none;
    const auto imported = [&](const catalog::model::Photo* p) -> const std::string& { return p ? p->imported : none; };
    const auto name = [&](const catalog::model::Photo* p) -> const std::string& { return p ? p->file_name : none; };
    // Each photo is looked up once here rather than again in every comparison.
    std::vector<std::pair<PhotoId, const catalog::model::Photo*>> rows;
    rows.reserve(list.size());
    for (PhotoId id : list) rows.emplace_back(id, c.find_photo(id));
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        if (const int i = imported(a.second).compare(imported(b.second)); i != 0) return i > 0;
        if (const auto n = catalog::query::cmp_name(name(a.second), name(b.second)); n != 0) return n < 0;
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) list[i] = rows[i].first;
}

}  // namespace

// Turns the source and the filter bar into one catalog filter. The two folder kinds need more than
// the source itself holds: their chosen folder lives in the view state, so it is filled in
// afterwards.
Filter Session::view_filter(const view::LibrarySource& source, const Filter& bar) const {
    auto filter = source.to_filter(bar, library.catalog);
    if (source.kind == Kind::LibraryFolder) filter.library_folder = library.view.library_folder.value_or(".");
    if (source.kind == Kind::Folder) {
        // With nothing browsed, the folder becomes an empty string and subfolders false, which
        // replaces whatever to_filter set.
        filter.folder = library.view.browse ? library.view.browse->path : std::string();
        filter.subfolders = library.view.browse && library.view.browse->subfolders;
    }
    return filter;
}

// The returned reference points into the cached list and lasts only until a later call replaces
// the cache; use visible_shared to keep a list longer.
const std::vector<PhotoId>& Session::visible() {
    const auto& source = library.view.source;
    // Every view setting that can change the list must be in this key. One left out would let an
    // old list be served after that setting changed.
    std::string key = view::debug_text(source) + "|" + json::to_text(library.view.filter) + "|" +
                      json::to_text(library.view.sort) + "|" + browse_text(library.view.browse) + "|" +
                      optional_text(library.view.library_folder);
    const auto* album = album_of(library.catalog, source);
    const bool smart = source.kind == Kind::Picks || (album && album->smart);
    // Copied before the Missing counter is added, so a new availability count does not discard the
    // held photos. A smart album's rules are included, because a snapshot taken under other rules
    // must not be held on to.
    const std::string hold_key = key + "|" + (album && album->smart ? json::to_text(*album->smart) : std::string());
    if (source.kind == Kind::Missing) {
        // Availability can change while the catalog stamp stays the same, so its change count has
        // to be part of the key.
        if (auto changes = media.availability().background_changes()) key += "|" + std::to_string(*changes);
    }

    const auto stamp = library.catalog.stamp();
    if (library.view.cached && library.view.cached->stamp == stamp && library.view.cached->key == key)
        return *library.view.cached->list;

    // Opened before the filter is built and kept to the end of the function, so the work below
    // runs under a single reading of the clock.
    const catalog::rules::NowScope now_scope(now());
    const Filter vf = view_filter(source, library.view.filter);
    const bool bar_empty = library.view.filter == Filter{};

    // What a held photo must still satisfy to stay when it no longer matches the view. Smart
    // sources keep what the All source admits; otherwise the source without the filter bar
    // decides. A plain source with an empty bar needs no such filter.
    std::optional<Filter> keep;
    if (library.view.hold) {
        if (smart) {
            keep = view::LibrarySource::of(Kind::All).to_filter(Filter{}, library.catalog);
        } else if (!bar_empty) {
            if (source.kind == Kind::RecentlyAdded) {
                keep = Filter{};
                // The cutoff is taken from the filter already built, so held and matching photos
                // are measured against the same limit.
                keep->imported_from = vf.imported_from;
            } else {
                keep = view_filter(source, Filter{});
            }
        }
    }

    // An album's own order applies only to a non-smart album with an empty filter bar and capture
    // date as sort key. Any other key is taken as the order wanted.
    const bool album_in_own_order = source.kind == Kind::Album && !(album && album->smart) &&
                                    library.view.sort.key == catalog::query::SortKey::CaptureDate && bar_empty;
    const bool ordered_later = source.kind == Kind::RecentlyAdded || source.kind == Kind::Missing || album_in_own_order;
    const auto time_dependent_albums = [&] {
        return std::any_of(library.catalog.albums().begin(), library.catalog.albums().end(),
                           [](const auto& entry) { return entry.second.smart && entry.second.smart->depends_on_now(); });
    };
    // An incremental update sees only logged catalog changes. Membership that depends on the clock
    // can change with nothing logged, directly or through a smart album the filter tests, so those
    // views are queried in full.
    const bool full_required =
        ordered_later || vf.depends_on_now() || (!vf.albums_tested().empty() && time_dependent_albums());

    auto snapshot = std::move(library.view.held);
    // Moving from an optional leaves it engaged, so it is emptied explicitly; otherwise a hollow
    // snapshot would remain.
    library.view.held.reset();
    if (snapshot && snapshot->key != hold_key) snapshot.reset();

    const Filter* keep_filter = keep ? &*keep : nullptr;
    std::optional<std::vector<PhotoId>> list;
    if (snapshot && !full_required) {
        // The list is updated in one pass whenever the change log can say what changed.
        if (const auto changed = library.catalog.touched_since(snapshot->stamp)) {
            list = library.catalog.follow(*snapshot->ids, *changed, vf, library.view.sort, keep_filter);
            ++library.view.followed;
        }
    }
    if (!list) {
        ++library.view.worked_out;
        // With a hold and a snapshot of the same view, the photos shown before are offered to the
        // query again, and `keep` decides which of them stay.
        if (keep && snapshot) {
            const std::unordered_set<PhotoId> held(snapshot->ids->begin(), snapshot->ids->end());
            list = library.catalog.query_keeping(vf, library.view.sort, held, *keep);
        } else {
            list = library.catalog.query(vf, library.view.sort);
        }
    }
    // The snapshot and the list shown share one vector unless the source orders its own.
    auto computed = std::make_shared<const std::vector<PhotoId>>(std::move(*list));
    // Sources ordered later are always queried in full, so their snapshot is of use only while
    // photos are being held.
    if (keep || !ordered_later) library.view.held = HeldSnapshot{hold_key, library.catalog.stamp(), computed};

    // An empty library folder falls back to All, but only if the folder holds nothing without the
    // filter bar. If it has 5 photos and the bar hides them all, in_folder is 5 and the empty list
    // stays. The recursion goes one level deep, since the source is then no longer LibraryFolder.
    if (computed->empty() && source.kind == Kind::LibraryFolder) {
        std::size_t in_folder = 0;
        if (library.view.library_folder) {
            Filter only_folder;
            only_folder.library_folder = library.view.library_folder;
            in_folder = library.catalog.count(only_folder);
        }
        if (in_folder == 0) {
            library.view.source = view::LibrarySource::of(Kind::All);
            library.view.library_folder.reset();
            return visible();
        }
    }

    const bool stacked = source.kind != Kind::RecentlyDeleted && !library.catalog.stacks().empty();
    const bool newest_first = source.kind == Kind::RecentlyAdded && computed->size() >= 2;
    auto shown = computed;
    std::size_t photos = computed->size();
    // The vector is copied only when something must reorder or thin it; otherwise the cache and
    // the snapshot go on sharing one.
    if (album_in_own_order || newest_first || source.kind == Kind::Missing || stacked) {
        auto ordered = *computed;
        if (album_in_own_order && album) order_as_album(ordered, *album, library.view.sort.ascending);
        if (newest_first) order_newest_import_first(ordered, library.catalog);
        if (source.kind == Kind::Missing) {
            std::erase_if(ordered, [&](PhotoId id) {
                const auto* photo = library.catalog.find_photo(id);
                if (!photo || photo->deleted || photo->local) return true;
                const auto* file = photo->source.as_file();
                // Only a definite no keeps a photo in the list; one whose answer is not known yet
                // is left out.
                return !file || media.availability().exists(file->path) != Availability::Answer::no;
            });
        }
        // Counted before the stacks are arranged, so the number does not depend on what the
        // arrangement does to the list's length.
        photos = ordered.size();
        if (stacked) ordered = library.catalog.arrange_stacks(ordered);
        shown = std::make_shared<const std::vector<PhotoId>>(std::move(ordered));
    }

    // Uses the stamp read at the start, the same one the cache test compares.
    library.view.cached =
        VisibleCache{std::move(shown), VISIBLE_GEN.fetch_add(1, std::memory_order_relaxed), stamp, std::move(key), photos};
    return *library.view.cached->list;
}

// The call fills or refreshes the cache, so `cached` can be dereferenced after it.
std::size_t Session::visible_photos() {
    visible();
    return library.view.cached->photos;
}

std::vector<PhotoId> Session::visible_cloned() { return visible(); }

// The shared pointer keeps this list alive after the cache moves on, and the generation tells the
// holder whether a newer one has replaced it.
std::pair<std::uint64_t, std::shared_ptr<const std::vector<PhotoId>>> Session::visible_shared() {
    visible();
    return {library.view.cached->generation, library.view.cached->list};
}

// Leaves selection and active photo alone while the active one is visible. Otherwise both move to
// the first photo shown, or are cleared when the list is empty.
const std::vector<PhotoId>& Session::keep_active_in_view() {
    const auto& list = visible();
    if (library.view.active && std::find(list.begin(), list.end(), *library.view.active) != list.end()) return list;
    if (list.empty()) {
        library.view.selection.clear();
        library.view.active.reset();
    } else {
        library.view.selection = {list.front()};
        library.view.active = list.front();
    }
    return list;
}

// How many photos the source has without the filter bar. Missing has no total, because its list
// depends on file checks that a catalog count does not make.
std::optional<std::size_t> Session::source_total() {
    const auto& source = library.view.source;
    if (source.kind == Kind::Missing) return std::nullopt;
    // With an empty bar and no hold, the snapshot is the source's unfiltered list, so its size
    // saves a count. The stamp is compared because visible() does not store a snapshot for every
    // source.
    if (library.view.filter == Filter{} && !library.view.hold) {
        visible();
        if (library.view.held && library.view.held->stamp == library.catalog.stamp())
            return library.view.held->ids->size();
    }
    // Built after visible(), which may have switched the source to All; `source` is a reference
    // and follows the switch. Sort and filter are left out because they do not affect this count.
    std::string key = view::debug_text(source) + "|" + browse_text(library.view.browse) + "|" +
                      optional_text(library.view.library_folder);
    const auto stamp = library.catalog.stamp();
    if (library.view.total && library.view.total->key == key && library.view.total->stamp == stamp)
        return library.view.total->count;
    const auto count = library.catalog.count(view_filter(source, Filter{}));
    library.view.total = SourceTotal{stamp, std::move(key), count};
    return count;
}

// Picks the photos in order of precedence: the list read by photo_ids, then a single `id`, then
// the selection. A null `id` counts as absent, while one that is not a whole number is an error
// and never falls back to the selection.
std::expected<std::vector<PhotoId>, EngineError> Session::targets(const nlohmann::json& params) const {
    const auto bad = [](std::string_view name) {
        return std::unexpected(EngineError::BadParams{"", "`" + std::string(name) + "` must be photo ids (whole numbers)"});
    };
    if (params.is_object()) {
        auto ids = cmd::photo_ids(params, library.catalog.photos().size());
        if (!ids) return std::unexpected(cmd::bad("", std::move(ids.error())));
        if (*ids) return std::move(**ids);
        if (const auto id = params.find("id"); id != params.end() && !id->is_null()) {
            const auto one = cmd::whole_number(*id);
            if (!one) return bad("id");
            return std::vector{PhotoId{*one}};
        }
    }
    return selected();
}

std::array<double, 4> Session::face_view(PhotoId, std::array<double, 4> box) const {
    // No face index yet: no face has a view rectangle of its own.
    return box;
}

}  // namespace zorva::engine
