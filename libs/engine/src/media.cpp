#include "zorva/engine/media.h"

#include <algorithm>

#include "zorva/engine/memory.h"
#include "zorva/preview/cache.h"

namespace zorva::engine {

MediaCache::MediaCache()
    : cache_budget_(memory::budget() / 2),
      preview_(preview::PreviewCache::memory(
          static_cast<std::size_t>(std::min(memory::budget() / 8, PREVIEW_MEMORY_CAP)))) {}

MediaCache::MediaCache(MediaCache&&) noexcept = default;
MediaCache& MediaCache::operator=(MediaCache&&) noexcept = default;
MediaCache::~MediaCache() = default;

void MediaCache::attach_disk_cache(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    preview_->retire();
    preview_ = preview::PreviewCache::with_disk(static_cast<std::size_t>(std::min(cache_budget_ / 4, PREVIEW_MEMORY_CAP)),
                                                folder, disk_bytes);
}

void MediaCache::set_disk_cache_bytes(const std::filesystem::path& folder, std::uint64_t disk_bytes) {
    if (const auto& disk = preview_->disk(); disk && disk->root() == folder) {
        disk->set_budget(disk_bytes);
        return;
    }
    attach_disk_cache(folder, disk_bytes);
}

}  // namespace zorva::engine
