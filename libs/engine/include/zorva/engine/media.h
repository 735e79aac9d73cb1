#pragma once
// The session's store of what photos look like once loaded: the check of which photo
// files can be reached, and the shared preview cache that render jobs fill (memory only
// until a library's thumbnail folder is attached).

#include <memory>

#include "zorva/engine/availability.h"

namespace zorva::preview {
class PreviewCache;
}

namespace zorva::engine {

class MediaCache {
public:
    // Memory budget of the preview cache before a library attaches its disk cache.
    static constexpr std::uint64_t PREVIEW_MEMORY_CAP = std::uint64_t{128} << 20;

    // Reads the memory budget (computing the default on first use).
    MediaCache();
    MediaCache(MediaCache&&) noexcept;
    MediaCache& operator=(MediaCache&&) noexcept;
    ~MediaCache();

    Availability& availability() { return availability_; }
    const Availability& availability() const { return availability_; }
    // Shared with the render jobs, which keep using a cache the session has replaced.
    const std::shared_ptr<preview::PreviewCache>& preview_cache() const { return preview_; }

private:
    Availability availability_;
    std::shared_ptr<preview::PreviewCache> preview_;
};

}  // namespace zorva::engine
