/*
 * Divides one memory budget between the source cache and the rendered previews, and chooses where
 * a photo's picture comes from. enforce_budget evicts from whichever cache holds the older entry
 * until both fit cache_budget_. source_ref_with tries the cached sources first, then a smart
 * preview or the original, and returns a SourceRef that says which was chosen.
 */
#include "zorva/engine/files/media.h"

#include <algorithm>

#include "zorva/engine/session/memory.h"
#include "zorva/engine/library/smart.h"
#include "zorva/preview/cache.h"

namespace zorva::engine {

// Both caches together get half of the engine's budget, and the previews at most an eighth of the
// whole: of 8 GiB that is 4 GiB and 1 GiB, the latter cut to PREVIEW_MEMORY_CAP if that is lower.
MediaCache::MediaCache()
    : cache_budget_(memory::budget() / 2),
      preview_(preview::PreviewCache::memory(
          static_cast<std::size_t>(std::min(memory::budget() / 8, PREVIEW_MEMORY_CAP)))) {}

MediaCache::MediaCache(MediaCache&&) noexcept = default;
MediaCache& MediaCache::operator=(MediaCache&&) noexcept = default;
MediaCache::~MediaCache() = default;

void MediaCache::attach_disk_cache(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    preview_->retire();
    // cache_budget_ is already half of the whole, so a quarter of it is the same eighth the
    // constructor gives.
    preview_ = preview::PreviewCache::with_disk(static_cast<std::size_t>(std::min(cache_budget_ / 4, PREVIEW_MEMORY_CAP)),
                                                folder, disk_bytes);
}

void MediaCache::set_disk_cache_bytes(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    // For the same folder only the disk limit changes and the cache object stays; another folder,
    // or no disk cache yet, means a new one.
    if (const auto& disk = preview_->disk(); disk && disk->root() == folder) {
        disk->set_budget(disk_bytes);
        return;
    }
    attach_disk_cache(folder, disk_bytes);
}

std::uint64_t MediaCache::thumbnail_bytes() const { return std::min(cache_budget_, SourceCache::THUMBNAIL_CAP); }

void MediaCache::set_memory_budget(std::uint64_t budget, SourceCache& sources) {
    // Set before the calls below: thumbnail_bytes() and enforce_budget() both read it.
    cache_budget_ = budget / 2;
    sources.set_thumbnail_bytes(thumbnail_bytes());
    preview_->set_mem_budget(static_cast<std::size_t>(std::min(budget / 8, PREVIEW_MEMORY_CAP)));
    enforce_budget(sources);
}

void MediaCache::enforce_budget(SourceCache& sources) {
    std::uint64_t used = sources.counted_bytes() + preview_->mem_usage().second;
    while (used > cache_budget_) {
        // Ties go to the sources.
        const auto source = sources.oldest_evictable();
        const auto rendered = preview_->oldest_tick();
        std::uint64_t freed = 0;
        if (source && (!rendered || source->first <= *rendered)) {
            freed = sources.evict_oldest(source->second);
        } else if (rendered) {
            const auto evicted = preview_->evict_oldest();
            if (!evicted) return;
            freed = *evicted;
        } else {
            return;
        }
        // An eviction that frees nothing ends the loop, which could otherwise spin without getting
        // below the budget.
        if (freed == 0) return;
        // The counts are unsigned, so a freed amount above what is left stops at zero instead of
        // wrapping round.
        used = used > freed ? used - freed : 0;
    }
}

SourceRef MediaCache::origin_ref(const catalog::model::Source& origin, std::uint64_t max_side) {
    if (const auto* file = origin.as_file())
        return {SourceRef::File{.path = file->path, .max_side = max_side, .loader = plain_loader, .failed = failed_files}};
    const std::uint32_t number = origin.as_demo() ? origin.as_demo()->scene : 0;
    if (!demo_scenes_) demo_scenes_ = scenes::demo_library();
    for (const scenes::Scene& scene : *demo_scenes_)
        if (scene.number == number) return {SourceRef::Demo{scene, max_side}};
    // No decoder: loading fails and names the scene.
    return {SourceRef::File{.path = "demo:" + std::to_string(number), .max_side = max_side}};
}

SourceRef MediaCache::source_ref_with(SourceCache& sources, const catalog::model::Photo& photo, Level level,
                                      bool use_cache) {
    if (use_cache) {
        if (auto cached = sources.get_source(photo.id, level)) return {SourceRef::Cached{std::move(*cached)}};
        // A thumbnail is cut from a cached preview rather than read again, unless the photo
        // has a denoised picture, which the preview may not carry.
        if (level == Level::Thumbnail && !sources.denoise_index.spec(photo.id))
            if (auto preview = sources.get_source(photo.id, Level::Preview))
                return {SourceRef::Fitted{std::move(*preview), THUMBNAIL_SIDE}};
    }

    std::uint64_t max_side = level == Level::Thumbnail ? THUMBNAIL_SIDE
                             : level == Level::Preview ? PREVIEW_SIDE
                                                       : files::FULL_SIZE;
    // A demo scene at full size is bounded by the photo's longer side: 6000 by 4000 gives 6000,
    // and 0 by 0 gives 1.
    if (level == Level::Full && photo.source.as_demo())
        max_side = std::max<std::uint64_t>(std::max(photo.width, photo.height), 1);

    SourceRef out;
    const auto* file = photo.source.as_file();
    if (file && sources.smart_previews_dir) {
        const auto& folder = *sources.smart_previews_dir;
        const auto sharded = smart::sharded_file_path(folder, photo);
        // Only a definite yes picks the sharded path; any other answer falls back to the flat one.
        const auto smart_path = availability_.exists(sharded.string()) == Availability::Answer::yes
                                    ? sharded
                                    : smart::flat_file_path(folder, photo);
        // The smart preview replaces the original only when the original is known to be gone and
        // the preview known to exist. On any other answer the original is referred to, with
        // smart_path carried along.
        if (availability_.exists(file->path) == Availability::Answer::no &&
            availability_.exists(smart_path.string()) == Availability::Answer::yes)
            return {SourceRef::Smart{smart_path.string()}};
        out = origin_ref(photo.source, max_side);
        // std::get cannot throw here: origin_ref returns a File for every source that has a file.
        std::get<SourceRef::File>(out.value).smart_path = smart_path.string();
    } else {
        out = origin_ref(photo.source, max_side);
    }

    if (auto* f = std::get_if<SourceRef::File>(&out.value)) f->looks = sources.looks;
    if (auto* f = std::get_if<SourceRef::File>(&out.value); f && pair_loader)
        if (const auto* spec = sources.denoise_index.spec(photo.id)) {
            f->spec = *spec;
            f->pair_loader = pair_loader;
        }
    return out;
}

}  // namespace zorva::engine
