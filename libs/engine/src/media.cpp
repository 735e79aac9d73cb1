#include "zorva/engine/media.h"

#include <algorithm>

#include "zorva/engine/memory.h"
#include "zorva/preview/cache.h"

namespace zorva::engine {

MediaCache::MediaCache()
    : preview_(preview::PreviewCache::memory(
          static_cast<std::size_t>(std::min(memory::budget() / 8, PREVIEW_MEMORY_CAP)))) {}

MediaCache::MediaCache(MediaCache&&) noexcept = default;
MediaCache& MediaCache::operator=(MediaCache&&) noexcept = default;
MediaCache::~MediaCache() = default;

}  // namespace zorva::engine
