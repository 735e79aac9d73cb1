/*
 * Keeps decoded sources in three stores, one per level: thumbnails bounded by bytes, previews and
 * fulls bounded by entry count. Using a preview or full renews its tick, and ticks are compared
 * across the stores to find the oldest entry. To shrink the cache, oldest_evictable names the
 * store with the oldest removable entry and evict_oldest removes from it; both rest on the same
 * two helpers, which hold back the newest preview and the on-screen full. Settings hashes and
 * denoise salts are answered here too.
 */
#include "zorva/engine/render/sources.h"

#include <algorithm>
#include <numeric>

#include "zorva/develop/document.h"
#include "zorva/engine/session/memory.h"
#include "zorva/preview/hash.h"

namespace zorva::engine {

namespace {

using catalog::model::PhotoId;

template <class Entries>
std::uint64_t bytes_of(const Entries& entries) {
    return std::accumulate(entries.begin(), entries.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const auto& e) { return sum + e.source.cost(); });
}

// The entry with the smallest tick among those `take` accepts.
template <class Entries, class Take>
auto oldest(Entries& entries, Take take) {
    // end() means the list is empty or take accepted nothing. The strict < keeps the first of
    // equal ticks.
    auto best = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (take(*it) && (best == entries.end() || it->tick < best->tick)) best = it;
    return best;
}

}  // namespace

SourceCache::SourceCache() : SourceCache(std::min(memory::budget() / 2, THUMBNAIL_CAP)) {}

SourceCache::SourceCache(std::uint64_t thumbnail_bytes) : thumbnails_(static_cast<std::size_t>(thumbnail_bytes)) {}

std::optional<DecodedSource> SourceCache::get_source(PhotoId photo, Level level) {
    if (level == Level::Thumbnail) {
        if (const DecodedSource* hit = thumbnails_.get(photo)) return *hit;
        return std::nullopt;
    }
    auto& list = level == Level::Preview ? previews_ : fulls_;
    const auto it = std::ranges::find(list, photo, &Entry::photo);
    if (it == list.end()) return std::nullopt;
    // A hit counts as use and postpones eviction; for this list peek_source leaves the tick alone.
    it->tick = preview::lru::next_tick();
    return it->source;
}

bool SourceCache::has_source(PhotoId photo, Level level) const { return peek_source(photo, level) != nullptr; }

// For previews and fulls the pointer aims into a vector, so an insert or erase in that list can
// leave it dangling.
const DecodedSource* SourceCache::peek_source(PhotoId photo, Level level) const {
    if (level == Level::Thumbnail) return thumbnails_.peek(photo);
    const auto& list = level == Level::Preview ? previews_ : fulls_;
    const auto it = std::ranges::find(list, photo, &Entry::photo);
    return it == list.end() ? nullptr : &it->source;
}

void SourceCache::insert_source(PhotoId photo, Level level, DecodedSource source) {
    if (level == Level::Thumbnail) {
        // The cost is read before the move; within a single call the argument order is unspecified
        // and the source could already be emptied.
        const std::size_t cost = source.cost();
        thumbnails_.insert(photo, std::move(source), cost);
        return;
    }
    const std::uint64_t tick = preview::lru::next_tick();
    auto& list = level == Level::Preview ? previews_ : fulls_;
    const std::size_t capacity = level == Level::Preview ? preview_limit() : full_capacity_;
    // The photo's earlier entry goes first, so a photo has at most one entry per list and
    // replacing it pushes out no other: with A and B in a list of 2, inserting B again keeps A.
    std::erase_if(list, [&](const Entry& e) { return e.photo == photo; });
    list.push_back({photo, std::move(source), tick});
    while (list.size() > capacity) list.erase(oldest(list, [](const Entry&) { return true; }));
}

void SourceCache::forget(PhotoId photo) {
    thumbnails_.remove(photo);
    std::erase_if(previews_, [&](const Entry& e) { return e.photo == photo; });
    std::erase_if(fulls_, [&](const Entry& e) { return e.photo == photo; });
}

void SourceCache::clear_sources() {
    settings_hashes = {};
    previews_.clear();
    fulls_.clear();
    thumbnails_ = decltype(thumbnails_)(thumbnails_.budget());
}

void SourceCache::set_full_capacity(std::size_t n) {
    // At least 1, so a newly inserted full survives the trimming loop in insert_source.
    full_capacity_ = std::max<std::size_t>(n, 1);
    while (fulls_.size() > full_capacity_) fulls_.erase(oldest(fulls_, [](const Entry&) { return true; }));
}

void SourceCache::set_thumbnail_bytes(std::uint64_t bytes) { thumbnails_.set_budget(static_cast<std::size_t>(bytes)); }

SourceCache::Usage SourceCache::usage() const {
    return {{thumbnails_.len(), thumbnails_.used()},
            {previews_.size(), bytes_of(previews_)},
            {fulls_.size(), bytes_of(fulls_)}};
}

std::uint64_t SourceCache::counted_bytes() const {
    // The on-screen full is left out because evictable_full never offers it; its bytes can't be
    // won back by evicting.
    std::uint64_t exempt = 0;
    for (const Entry& e : fulls_)
        if (e.photo == on_screen_) exempt += e.source.cost();
    const std::uint64_t all = thumbnails_.used() + bytes_of(previews_) + bytes_of(fulls_);
    return all > exempt ? all - exempt : 0;
}

std::vector<SourceCache::Entry>::const_iterator SourceCache::evictable_preview() const {
    std::optional<std::uint64_t> newest;
    for (const Entry& e : previews_) newest = std::max(newest.value_or(0), e.tick);
    // With ticks 4, 9 and 6 this picks 4. A single preview is the newest, so nothing is offered.
    return oldest(previews_, [&](const Entry& e) { return e.tick != newest; });
}

std::vector<SourceCache::Entry>::const_iterator SourceCache::evictable_full() const {
    return oldest(fulls_, [&](const Entry& e) { return e.photo != on_screen_; });
}

std::optional<std::pair<std::uint64_t, SourceCache::Store>> SourceCache::oldest_evictable() const {
    // Ties go to the earlier store.
    std::optional<std::pair<std::uint64_t, Store>> pick;
    const auto offer = [&](std::optional<std::uint64_t> tick, Store store) {
        if (tick && (!pick || std::pair{*tick, store} < *pick)) pick = std::pair{*tick, store};
    };
    offer(thumbnails_.oldest_tick(), Store::Thumbnails);
    const auto preview = evictable_preview();
    offer(preview != previews_.end() ? std::optional{preview->tick} : std::nullopt, Store::Previews);
    const auto full = evictable_full();
    offer(full != fulls_.end() ? std::optional{full->tick} : std::nullopt, Store::Fulls);
    return pick;
}

std::uint64_t SourceCache::evict_oldest(Store store) {
    switch (store) {
    case Store::Thumbnails: return thumbnails_.evict_oldest().value_or(0);
    case Store::Previews: {
        const auto it = evictable_preview();
        if (it == previews_.end()) return 0;
        const std::uint64_t freed = it->source.cost();
        previews_.erase(it);
        return freed;
    }
    case Store::Fulls: {
        const auto it = evictable_full();
        if (it == fulls_.end()) return 0;
        const std::uint64_t freed = it->source.cost();
        fulls_.erase(it);
        return freed;
    }
    }
    return 0;
}

std::uint64_t SourceCache::denoise_salt(PhotoId photo, const develop::settings::DevelopSettings& settings) const {
    const auto* spec = denoise_index.spec(photo);
    if (!spec || !(settings.denoise_amount() > 0)) return 0;
    // 0 stands for no denoising, so the lowest bit is forced on to keep a real key's salt from
    // being 0: a word of 6 becomes 7.
    return preview::hash::Hasher128().str(spec->key).finish().words[0] | 1;
}

std::vector<PhotoId> DenoiseIndex::ids() const {
    std::vector<PhotoId> out;
    out.reserve(specs.size());
    for (const auto& [photo, spec] : specs) out.push_back(photo);
    return out;
}

const files::DenoiseSpec* DenoiseIndex::spec(PhotoId photo) const {
    const auto it = specs.find(photo);
    return it == specs.end() ? nullptr : &it->second;
}

// The hash is reused only while the same settings object is alive. The weak reference doesn't keep
// it alive, and once it has expired lock() gives null, so new settings can't be mistaken for the
// old. settings must not be null.
std::uint64_t SourceCache::SettingsHashes::hash_of(PhotoId photo, const develop::settings::SettingsHandle& settings) {
    const auto it = by_photo.find(photo);
    if (it != by_photo.end())
        if (const auto held = it->second.settings.lock(); held && held == settings) return it->second.hash;
    const std::uint64_t hash = settings->hash64();
    // The photo is already in order, so only its value changes; pushing it again would list it
    // twice.
    if (it != by_photo.end()) {
        it->second = {settings, hash};
        return hash;
    }
    // The photo added first leaves first, however recently it was asked for.
    if (by_photo.size() >= LIMIT && !order.empty()) {
        by_photo.erase(order.front());
        order.pop_front();
    }
    order.push_back(photo);
    by_photo[photo] = {settings, hash};
    return hash;
}

}  // namespace zorva::engine
