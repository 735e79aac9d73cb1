/*
 * Builds the query index, puts it in service and keeps it in step with the photos. A job indexes a
 * held copy of the record list; its result is taken up by ready_index when the catalog has not
 * changed since, or by take_up_index, which first applies the changes in the change log. Once
 * live, index_noted keeps what was indexed before a change, and index_catch_up applies the before
 * and after pairs. The `live` flag tells which state holds.
 */
#include <algorithm>

#include "core/live_index.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"

// Keeping the query index with the records: built off the session's thread, taken up once
// finished, then told of every photo an operation changes.

namespace zorva::catalog {

namespace {

// The pointers are borrowed from the map and hold good while it keeps these records.
std::vector<std::pair<PhotoId, const model::Photo*>> listed(const std::map<PhotoId, PhotoPtr>& photos) {
    std::vector<std::pair<PhotoId, const model::Photo*>> out;
    out.reserve(photos.size());
    for (const auto& [id, p] : photos) out.emplace_back(id, p.get());
    return out;
}

}  // namespace

void Catalog::build_query_index() {
    auto& h = *live_index_;
    // A job still running shares ownership of its build, so it can finish; its result is simply
    // not looked at.
    h.build.reset();
    h.pending.clear();
    h.index = index::QueryIndex::build(listed(photos_));
    // The release pairs with the acquire in ready_index, so a reader that sees true also sees the
    // whole index.
    h.live.store(true, std::memory_order_release);
}

// The old index is dropped at once, so there is none to query until the new build is taken up.
std::move_only_function<Catalog::IndexBuilt()> Catalog::query_index_job() {
    auto& h = *live_index_;
    h.live.store(false, std::memory_order_relaxed);
    h.index.reset();
    h.pending.clear();
    auto build = std::make_shared<index::IndexBuild>();
    build->stamp = stamp();
    // Copies the pointers, not the photos, and so keeps the records alive for the job. Coming from
    // a map they are in id order, which the binary search in take_up_index needs.
    build->records.assign(photos_.begin(), photos_.end());
    h.build = build;
    return [build = std::move(build)] {
        std::vector<std::pair<PhotoId, const model::Photo*>> list;
        list.reserve(build->records.size());
        for (const auto& [id, p] : build->records) list.emplace_back(id, p.get());
        auto built = index::QueryIndex::build(list);
        // The figures are taken before the move below empties `built`. The indexing itself ran
        // without the lock, so a reader waits for no more than the handover.
        const IndexBuilt told{built.size(), built.memory_bytes()};
        const std::lock_guard lock(build->mutex);
        build->built = std::move(built);
        return told;
    };
}

void Catalog::start_query_index(IndexBuildRunner run) {
    live_index_->runner = std::move(run);
    // One that cannot start leaves the catalog walking, as it does before any build.
    if (!live_index_->runner(query_index_job())) live_index_->build.reset();
}

bool Catalog::query_index_ready() const { return ready_index() != nullptr; }

const index::QueryIndex* Catalog::query_index() const { return ready_index(); }

const index::QueryIndex* Catalog::ready_index() const {
    if (!live_index_) return nullptr;
    auto& h = *live_index_;
    if (h.live.load(std::memory_order_acquire)) return &*h.index;
    const std::lock_guard lock(h.mutex);
    // Asked again under the lock, as another reader may have taken the index up while this one
    // waited.
    if (h.live.load(std::memory_order_relaxed)) return &*h.index;
    if (!h.build) return nullptr;
    const std::lock_guard built(h.build->mutex);
    // Taken up here only when nothing changed since the build began; else by the next change.
    if (!h.build->built || h.build->stamp != stamp()) return nullptr;
    // The build itself stays in place, emptied; take_up_index drops it on its next call.
    h.index = std::move(h.build->built);
    h.build->built.reset();
    h.live.store(true, std::memory_order_release);
    return &*h.index;
}

void Catalog::take_up_index() {
    auto& h = *live_index_;
    if (!h.build) return;
    if (h.live.load(std::memory_order_relaxed)) {
        h.build.reset();  // taken up by a reader
        return;
    }
    std::unique_lock lock(h.build->mutex);
    if (!h.build->built) return;  // still building
    auto built = std::move(*h.build->built);
    const ViewStamp at = h.build->stamp;
    // Moved to a local so that the old records outlive the apply below, whose `was` pointers lead
    // into them.
    const auto records = std::move(h.build->records);
    lock.unlock();
    // The lock is released first, because this may destroy the build together with its mutex.
    h.build.reset();
    // What changed meanwhile, from the records the build read to those kept now.
    const auto touched = touched_since(at);
    // The log no longer reaches back to the build's stamp, so the finished index cannot be brought
    // up to date and is made again.
    if (!touched) {
        index::rebuild(*this, h);
        return;
    }
    std::vector<std::pair<const model::Photo*, const model::Photo*>> changes;
    for (const PhotoId id : *touched) {
        const auto it = std::lower_bound(records.begin(), records.end(), id,
                                         [](const auto& r, PhotoId x) { return r.first < x; });
        // Null for a photo that was not there when the build began.
        const model::Photo* was = it != records.end() && it->first == id ? it->second.get() : nullptr;
        changes.emplace_back(was, find_photo(id));
    }
    built.apply(changes);
    h.index = std::move(built);
    h.live.store(true, std::memory_order_release);
}

void Catalog::index_noted(PhotoId id, const model::Photo* before) {
    if (!live_index_ || !live_index_->live.load(std::memory_order_relaxed)) return;
    auto& pending = live_index_->pending;
    // The first note wins, because it matches what the index holds. If one operation takes a
    // rating from 2 to 3 and then to 5, the 2 is kept and the catch-up applies 2 to 5.
    if (pending.contains(id)) return;
    // A copy, since the record itself may be changed or gone by the time of the catch-up.
    pending.emplace(id, before ? std::optional<model::Photo>(index::indexed_part(*before)) : std::nullopt);
}

void Catalog::index_repointed(PhotoId id, const model::Photo* record) {
    if (live_index_ && live_index_->live.load(std::memory_order_relaxed)) live_index_->index->repoint(id, record);
}

void Catalog::index_catch_up() {
    if (!live_index_) return;
    auto& h = *live_index_;
    if (h.pending.empty() || !h.live.load(std::memory_order_relaxed)) return;
    std::vector<std::pair<const model::Photo*, const model::Photo*>> changes;
    changes.reserve(h.pending.size());
    // Pairs what was indexed with the record as it stands now, so this belongs after the
    // operation's last change.
    for (const auto& [id, before] : h.pending) changes.emplace_back(before ? &*before : nullptr, find_photo(id));
    h.index->apply(changes);
    h.pending.clear();
}

}  // namespace zorva::catalog
