#include <algorithm>
#include <optional>

#include "core/access.h"
#include "core/live_index.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"

// Keeping the query index with the records: built off the session's thread, taken up once
// finished, then told of every photo an operation changes.

namespace zorva::catalog {

namespace {

std::vector<std::pair<PhotoId, const model::Photo*>> listed(const std::map<PhotoId, PhotoPtr>& photos) {
    std::vector<std::pair<PhotoId, const model::Photo*>> out;
    out.reserve(photos.size());
    for (const auto& [id, p] : photos) out.emplace_back(id, p.get());
    return out;
}

using Records = std::vector<std::pair<PhotoId, PhotoPtr>>;

// The index joined from parts made of the records `was`, brought to the records `now` (both in
// id order); none when there are no parts or they do not make up `was`.
std::optional<index::QueryIndex> joined(std::vector<index::IndexPart> parts, const Records& was, const Records& now) {
    if (parts.empty()) return std::nullopt;
    std::vector<std::pair<PhotoId, const model::Photo*>> list;
    list.reserve(was.size());
    for (const auto& [id, p] : was) list.emplace_back(id, p.get());
    auto index = index::QueryIndex::join(std::move(parts), list);
    if (!index) return std::nullopt;
    std::vector<std::pair<const model::Photo*, const model::Photo*>> changes;
    auto a = was.begin();
    auto b = now.begin();
    while (a != was.end() || b != now.end()) {
        if (b == now.end() || (a != was.end() && a->first < b->first)) {
            changes.emplace_back(a++->second.get(), nullptr);
        } else if (a == was.end() || b->first < a->first) {
            changes.emplace_back(nullptr, b++->second.get());
        } else {
            if (a->second != b->second) changes.emplace_back(a->second.get(), b->second.get());
            ++a;
            ++b;
        }
    }
    if (!changes.empty()) index->apply(changes);
    return index;
}

}  // namespace

void Catalog::build_query_index() {
    auto& h = *live_index_;
    h.build.reset();
    h.pending.clear();
    h.parts.clear();
    h.parts_records.clear();
    h.index = index::QueryIndex::build(listed(photos_));
    h.live.store(true, std::memory_order_release);
}

std::move_only_function<Catalog::IndexBuilt()> Catalog::query_index_job() {
    auto& h = *live_index_;
    h.live.store(false, std::memory_order_relaxed);
    h.index.reset();
    h.pending.clear();
    auto build = std::make_shared<index::IndexBuild>();
    build->stamp = stamp();
    build->records.assign(photos_.begin(), photos_.end());
    h.build = build;
    // Parts kept from the open are joined, then told what changed since they were made.
    auto parts = std::make_shared<std::vector<index::IndexPart>>(std::move(h.parts));
    auto parts_records = std::make_shared<std::vector<std::pair<PhotoId, PhotoPtr>>>(std::move(h.parts_records));
    h.parts.clear();
    h.parts_records.clear();
    return [build = std::move(build), parts = std::move(parts), parts_records = std::move(parts_records)] {
        std::vector<std::pair<PhotoId, const model::Photo*>> list;
        list.reserve(build->records.size());
        for (const auto& [id, p] : build->records) list.emplace_back(id, p.get());
        auto built = joined(std::move(*parts), *parts_records, build->records);
        if (!built) built = index::QueryIndex::build(list);
        const IndexBuilt told{built->size(), built->memory_bytes()};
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

bool CatalogAccess::keep_index_parts(std::vector<index::IndexPart> parts, std::span<const model::Photo* const> records) {
    if (records.size() != c.photos_.size()) return false;
    std::size_t i = 0;
    for (const auto& [id, p] : c.photos_)
        if (p.get() != records[i++]) return false;
    auto& h = *c.live_index_;
    h.parts = std::move(parts);
    h.parts_records.assign(c.photos_.begin(), c.photos_.end());
    return true;
}

bool Catalog::query_index_ready() const { return ready_index() != nullptr; }

const index::QueryIndex* Catalog::query_index() const { return ready_index(); }

const index::QueryIndex* Catalog::ready_index() const {
    if (!live_index_) return nullptr;
    auto& h = *live_index_;
    if (h.live.load(std::memory_order_acquire)) return &*h.index;
    const std::lock_guard lock(h.mutex);
    if (h.live.load(std::memory_order_relaxed)) return &*h.index;
    if (!h.build) return nullptr;
    const std::lock_guard built(h.build->mutex);
    // Taken up here only when nothing changed since the build began; else by the next change.
    if (!h.build->built || h.build->stamp != stamp()) return nullptr;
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
    const auto records = std::move(h.build->records);
    lock.unlock();
    h.build.reset();
    // What changed meanwhile, from the records the build read to those kept now.
    const auto touched = touched_since(at);
    if (!touched) {
        index::rebuild(*this, h);
        return;
    }
    std::vector<std::pair<const model::Photo*, const model::Photo*>> changes;
    for (const PhotoId id : *touched) {
        const auto it = std::lower_bound(records.begin(), records.end(), id,
                                         [](const auto& r, PhotoId x) { return r.first < x; });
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
    if (pending.contains(id)) return;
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
    for (const auto& [id, before] : h.pending) changes.emplace_back(before ? &*before : nullptr, find_photo(id));
    h.index->apply(changes);
    h.pending.clear();
}

}  // namespace zorva::catalog
