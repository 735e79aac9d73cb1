/*
 * Keeps decoded photo sources at three levels, thumbnail, preview and full, beside a cache of
 * rendered previews, and holds them all under one memory budget. Each insert stamps a tick or
 * hands the source to the thumbnail store, then enforce_budget evicts the oldest entries across
 * the stores until the total fits. When a picture is needed, source_ref_with picks where it comes
 * from: the cache first, then a smart preview or the original. The full-size source of the photo
 * on screen is left out of the budget. Settings hashes and denoise salts are worked out here too.
 */
#include "zorva/engine/media.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "zorva/develop/document.h"
#include "zorva/engine/memory.h"
#include "zorva/engine/smart.h"
#include "zorva/preview/cache.h"

namespace zorva::engine {

MediaCache::MediaCache()
    : cache_budget_(memory::budget() / 2),
      preview_(preview::PreviewCache::memory(
          static_cast<std::size_t>(std::min(memory::budget() / 8, PREVIEW_MEMORY_CAP)))),
      thumbnails_(static_cast<std::size_t>(std::min(memory::budget() / 2, THUMBNAIL_CAP))) {}

MediaCache::MediaCache(MediaCache&&) noexcept = default;
MediaCache& MediaCache::operator=(MediaCache&&) noexcept = default;
MediaCache::~MediaCache() = default;

// The old preview cache is retired before it is replaced. cache_budget_ is already half the whole
// budget, so a quarter of it is the same eighth the constructor gives.
void MediaCache::attach_disk_cache(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    preview_->retire();
    preview_ = preview::PreviewCache::with_disk(static_cast<std::size_t>(std::min(cache_budget_ / 4, PREVIEW_MEMORY_CAP)),
                                                folder, disk_bytes);
}

void MediaCache::set_disk_cache_bytes(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    // With the same folder only the limit changes, and the cache in use, with what it holds in
    // memory, is kept.
    if (const auto& disk = preview_->disk(); disk && disk->root() == folder) {
        disk->set_budget(disk_bytes);
        return;
    }
    attach_disk_cache(folder, disk_bytes);
}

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
    // Returns end() when nothing is accepted, so callers with a filter must test for that before
    // using it. Equal ticks keep the earlier entry.
    auto best = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (take(*it) && (best == entries.end() || it->tick < best->tick)) best = it;
    return best;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::optional<DecodedSource> MediaCache::get_source(PhotoId photo, Level level) {
    if (level == Level::Thumbnail) {
        if (const DecodedSource* hit = thumbnails_.get(photo)) return *hit;
        return std::nullopt;
    }
    auto& list = level == Level::Preview ? previews_ : fulls_;
    const auto it = std::ranges::find(list, photo, &Entry::photo);
    if (it == list.end()) return std::nullopt;
    // Using a source makes it the newest of its list, so eviction reaches it last.
    it->tick = preview::lru::next_tick();
    return it->source;
}

bool MediaCache::has_source(PhotoId photo, Level level) const { return peek_source(photo, level) != nullptr; }

// Leaves the ticks of previews and fulls alone, so a mere look doesn't keep an entry alive. The
// pointer leads into the cache and may dangle after the next insert, forget or eviction.
const DecodedSource* MediaCache::peek_source(PhotoId photo, Level level) const {
    if (level == Level::Thumbnail) return thumbnails_.peek(photo);
    const auto& list = level == Level::Preview ? previews_ : fulls_;
    const auto it = std::ranges::find(list, photo, &Entry::photo);
    return it == list.end() ? nullptr : &it->source;
}

void MediaCache::insert_source(PhotoId photo, Level level, DecodedSource source) {
    if (level == Level::Thumbnail) {
        const std::size_t cost = source.cost();
        thumbnails_.insert(photo, std::move(source), cost);
    } else {
        const std::uint64_t tick = preview::lru::next_tick();
        auto& list = level == Level::Preview ? previews_ : fulls_;
        const std::size_t capacity = level == Level::Preview ? preview_limit() : full_capacity_;
        // The photo's old copy goes first, so replacing it neither leaves a duplicate nor pushes
        // another photo out of a full list.
        std::erase_if(list, [&](const Entry& e) { return e.photo == photo; });
        list.push_back({photo, std::move(source), tick});
        while (list.size() > capacity) list.erase(oldest(list, [](const Entry&) { return true; }));
    }
    enforce_budget();
}

// Covers the decoded sources only; rendered previews in preview_ and the settings hashes stay.
void MediaCache::forget(PhotoId photo) {
    thumbnails_.remove(photo);
    std::erase_if(previews_, [&](const Entry& e) { return e.photo == photo; });
    std::erase_if(fulls_, [&](const Entry& e) { return e.photo == photo; });
}

void MediaCache::clear_sources() {
    settings_hashes = {};
    previews_.clear();
    fulls_.clear();
    // A fresh store replaces the old one under the same limit the constructor set, as
    // cache_budget_ is already halved.
    thumbnails_ = decltype(thumbnails_)(static_cast<std::size_t>(std::min(cache_budget_, THUMBNAIL_CAP)));
}

void MediaCache::set_on_screen(std::optional<PhotoId> photo) {
    if (photo == on_screen_) return;
    on_screen_ = photo;
    // The photo that left the screen has lost its exemption, so its full-size source now counts
    // and may put the total over the budget.
    enforce_budget();
}

void MediaCache::set_full_capacity(std::size_t n) {
    // At least one full-size source is kept, even for 0. This limit goes by ticks alone; being on
    // screen protects a photo only from the byte budget.
    full_capacity_ = std::max<std::size_t>(n, 1);
    while (fulls_.size() > full_capacity_) fulls_.erase(oldest(fulls_, [](const Entry&) { return true; }));
}

// Takes the whole budget, not the caches' half. From 1,600 MB the caches together get 800, with up
// to 800 for thumbnails and 200 for rendered previews before the caps; the shares overlap, and
// enforce_budget holds the sum.
void MediaCache::set_memory_budget(std::uint64_t budget) {
    cache_budget_ = budget / 2;
    thumbnails_.set_budget(static_cast<std::size_t>(std::min(budget / 2, THUMBNAIL_CAP)));
    preview_->set_mem_budget(static_cast<std::size_t>(std::min(budget / 8, PREVIEW_MEMORY_CAP)));
    enforce_budget();
}

// With thumbnails at 30, previews at 40, fulls at 60, of which 50 are on screen, and rendered
// previews at 10, used is 140 - 50 = 90, and a budget of 100 evicts nothing.
void MediaCache::enforce_budget() {
    std::uint64_t exempt = 0;
    for (const Entry& e : fulls_)
        if (e.photo == on_screen_) exempt += e.source.cost();
    std::uint64_t used = saturating_sub(
        thumbnails_.used() + bytes_of(previews_) + bytes_of(fulls_) + preview_->mem_usage().second, exempt);

    enum Store { Thumbnails, Previews, Fulls, Rendered };
    while (used > cache_budget_) {
        // The newest preview is never offered, so a single preview survives even a budget it
        // exceeds.
        std::optional<std::uint64_t> newest_preview;
        for (const Entry& e : previews_) newest_preview = std::max(newest_preview.value_or(0), e.tick);
        const auto preview = oldest(previews_, [&](const Entry& e) { return e.tick != newest_preview; });
        const auto full = oldest(fulls_, [&](const Entry& e) { return e.photo != on_screen_; });

        // Ties go to the earlier store.
        std::optional<std::pair<std::uint64_t, Store>> pick;
        // Pairs compare by tick first and by place in the enum second, so reordering Store would
        // change which store loses a tie.
        const auto offer = [&](std::optional<std::uint64_t> tick, Store store) {
            if (tick && (!pick || std::pair{*tick, store} < *pick)) pick = std::pair{*tick, store};
        };
        offer(thumbnails_.oldest_tick(), Thumbnails);
        offer(preview != previews_.end() ? std::optional{preview->tick} : std::nullopt, Previews);
        offer(full != fulls_.end() ? std::optional{full->tick} : std::nullopt, Fulls);
        offer(preview_->oldest_tick(), Rendered);
        // Only protected entries are left, so the total may stay above the budget.
        if (!pick) return;

        std::uint64_t freed = 0;
        switch (pick->second) {
        case Thumbnails: freed = thumbnails_.evict_oldest().value_or(0); break;
        case Previews:
            // The cost is read before the erase, which ends the iterator's life.
            freed = preview->source.cost();
            previews_.erase(preview);
            break;
        case Fulls:
            freed = full->source.cost();
            fulls_.erase(full);
            break;
        case Rendered: {
            const auto evicted = preview_->evict_oldest();
            if (!evicted) return;
            freed = *evicted;
            break;
        }
        }
        // Without progress the loop could go on forever, so an eviction that frees nothing ends
        // it.
        if (freed == 0) return;
        used = saturating_sub(used, freed);
    }
}

// Full-size bytes include the photo on screen, and rendered previews are left out, so the sum
// differs from the total enforce_budget works with.
MediaCache::Usage MediaCache::usage() const {
    return {{thumbnails_.len(), thumbnails_.used()},
            {previews_.size(), bytes_of(previews_)},
            {fulls_.size(), bytes_of(fulls_)}};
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

// The hash is reused only while the stored handle is alive and is the very one passed in; equal
// settings behind another handle are hashed again. settings must not be null.
std::uint64_t MediaCache::SettingsHashes::hash_of(PhotoId photo, const develop::settings::SettingsHandle& settings) {
    const auto it = by_photo.find(photo);
    if (it != by_photo.end())
        if (const auto held = it->second.settings.lock(); held && held == settings) return it->second.hash;
    const std::uint64_t hash = settings->hash64();
    if (it != by_photo.end()) {
        // The photo keeps its place in order, so a full table drops the entry added first, not the
        // one used least recently.
        it->second = {settings, hash};
        return hash;
    }
    // order and by_photo hold the same photos, so one must not be changed without the other.
    if (by_photo.size() >= LIMIT && !order.empty()) {
        by_photo.erase(order.front());
        order.pop_front();
    }
    order.push_back(photo);
    by_photo[photo] = {settings, hash};
    return hash;
}

SourceRef MediaCache::origin_ref(const catalog::model::Source& origin, std::uint64_t max_side) {
    if (const auto* file = origin.as_file())
        return {SourceRef::File{.path = file->path, .max_side = max_side, .loader = plain_loader, .failed = failed_files}};
    const std::uint32_t number = origin.as_demo() ? origin.as_demo()->scene : 0;
    // Built on the first demo photo and kept for later ones.
    if (!demo_scenes_) demo_scenes_ = scenes::demo_library();
    for (const scenes::Scene& scene : *demo_scenes_)
        if (scene.number == number) return {SourceRef::Demo{scene, max_side}};
    // No decoder: loading fails and names the scene.
    return {SourceRef::File{.path = "demo:" + std::to_string(number), .max_side = max_side}};
}

// Tries the cached source, then for a thumbnail the cached preview, then a smart preview if the
// original is gone, and last the original. With use_cache off it goes straight to the files.
SourceRef MediaCache::source_ref_with(const catalog::model::Photo& photo, Level level, bool use_cache) {
    if (use_cache) {
        if (auto cached = get_source(photo.id, level)) return {SourceRef::Cached{std::move(*cached)}};
        // A thumbnail is cut from a cached preview rather than read again, unless the photo
        // has a denoised picture, which the preview may not carry.
        if (level == Level::Thumbnail && !denoise_index.spec(photo.id))
            if (auto preview = get_source(photo.id, Level::Preview))
                return {SourceRef::Fitted{std::move(*preview), THUMBNAIL_SIDE}};
    }

    std::uint64_t max_side = level == Level::Thumbnail ? THUMBNAIL_SIDE
                             : level == Level::Preview ? PREVIEW_SIDE
                                                       : files::FULL_SIZE;
    // A demo scene at full level is asked for at the photo's longer side, so 6,000 by 4,000 gives
    // 6,000; the 1 covers a photo with no size recorded.
    if (level == Level::Full && photo.source.as_demo())
        max_side = std::max<std::uint64_t>(std::max(photo.width, photo.height), 1);

    SourceRef out;
    const auto* file = photo.source.as_file();
    if (file && smart_previews_dir) {
        // The sharded path is used only if it is known to exist; otherwise the flat one is taken,
        // whether or not it exists.
        const auto sharded = smart::sharded_file_path(*smart_previews_dir, photo);
        const auto smart_path = availability_.exists(sharded.string()) == Availability::Answer::yes
                                    ? sharded
                                    : smart::flat_file_path(*smart_previews_dir, photo);
        // The original must answer no and the smart preview yes. In other cases the original is
        // used and carries the smart path with it.
        if (availability_.exists(file->path) == Availability::Answer::no &&
            availability_.exists(smart_path.string()) == Availability::Answer::yes)
            return {SourceRef::Smart{smart_path.string()}};
        out = origin_ref(photo.source, max_side);
        // This get can't throw: file is set, and origin_ref returns a File for such a source.
        std::get<SourceRef::File>(out.value).smart_path = smart_path.string();
    } else {
        out = origin_ref(photo.source, max_side);
    }

    if (auto* f = std::get_if<SourceRef::File>(&out.value); f && pair_loader)
        if (const auto* spec = denoise_index.spec(photo.id)) {
            f->spec = *spec;
            f->pair_loader = pair_loader;
        }
    return out;
}

// Returns 0 when the photo has no denoised picture or the amount is not above zero.
std::uint64_t MediaCache::denoise_salt(PhotoId photo, const develop::settings::DevelopSettings& settings) const {
    const auto* spec = denoise_index.spec(photo);
    if (!spec || !(settings.denoise_amount() > 0)) return 0;
    // Setting the lowest bit keeps a real salt from ever being 0: a hash word of 6 becomes 7, and
    // 0 becomes 1.
    return preview::hash::Hasher128().str(spec->key).finish().words[0] | 1;
}

}  // namespace zorva::engine
