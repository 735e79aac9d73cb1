#pragma once
// The session's means of seeing photos, which outlast any one library: the loaders of photo
// files, the check of which files can be reached, the demo scenes, and the shared preview
// cache that render jobs fill (memory only until a library's thumbnail folder is attached).
// The preview cache shares one byte budget with the open library's decoded sources
// (SourceCache), enforced by recency across both. Used on the UI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/engine/files/failed_files.h"
#include "zorva/engine/session/memory_report.h"
#include "zorva/engine/render/source_ref.h"
#include "zorva/engine/render/sources.h"

namespace zorva::preview {
class PreviewCache;
}

namespace zorva::engine {

class MediaCache {
public:
    // Memory budget of the preview cache: min(budget / 8, 128 MiB) before a library attaches
    // its disk cache, min(cache budget / 4, 128 MiB) after.
    static constexpr std::uint64_t PREVIEW_MEMORY_CAP = std::uint64_t{128} << 20;

    // Reads the memory budget (computing the default on first use).
    MediaCache();
    MediaCache(MediaCache&&) noexcept;
    MediaCache& operator=(MediaCache&&) noexcept;
    ~MediaCache();

    // The longest side a fresh load gets at the thumbnail and preview levels.
    static constexpr std::uint64_t THUMBNAIL_SIDE = 512;
    static constexpr std::uint64_t PREVIEW_SIDE = 2560;
    // A new memory budget: the cache budget, the sources' thumbnails and the preview cache's
    // memory follow, then the budget is enforced.
    void set_memory_budget(std::uint64_t budget, SourceCache& sources);
    // Evicts by recency across the sources and the preview cache's memory until everything
    // fits the cache budget or nothing more can go.
    void enforce_budget(SourceCache& sources);
    // What a library's sources keep of thumbnails: min(cache budget, SourceCache::THUMBNAIL_CAP).
    std::uint64_t thumbnail_bytes() const;

    Availability& availability() { return availability_; }
    const Availability& availability() const { return availability_; }
    // Shared with the render jobs, which keep using a cache the session has replaced.
    const std::shared_ptr<preview::PreviewCache>& preview_cache() const { return preview_; }
    // Bytes that cached sources and the preview cache's memory may use together: half the
    // memory budget.
    std::uint64_t cache_budget() const { return cache_budget_; }

    // Retires the current preview cache, so that jobs still holding it store nothing more,
    // and installs one with a disk cache in `folder` of `disk_bytes`.
    void attach_disk_cache(const std::filesystem::path& folder, std::uint64_t disk_bytes);
    // Only the disk budget changes when the disk cache already lives in `folder`; otherwise
    // as attach_disk_cache.
    void set_disk_cache_bytes(const std::filesystem::path& folder, std::uint64_t disk_bytes);

    // Where a photo's pixels come from: a file through the installed loaders (none: it
    // cannot be decoded), or a demo scene painted at max_side.
    SourceRef origin_ref(const catalog::model::Source& origin, std::uint64_t max_side);
    // The photo's source at a level: cached in `sources` when allowed and there, a thumbnail
    // fitted from a cached preview, the library's smart preview while the file is offline,
    // else the origin (with the smart preview to fall back on, and the denoised picture when
    // it has one).
    SourceRef source_ref_with(SourceCache& sources, const catalog::model::Photo& photo, Level level, bool use_cache);

    // How photo files are read (Session::with_fs installs the real ones); until then file
    // origins have no decoder.
    std::shared_ptr<const files::PlainLoader> plain_loader;
    std::shared_ptr<const files::Prober> prober;
    std::shared_ptr<const files::PreviewLoader> preview_loader;
    std::shared_ptr<const files::PairLoader> pair_loader;
    // Whole files, for exports that copy or convert the original.
    std::shared_ptr<const files::FileReader> file_reader;
    // Files whose loading failed, answered from here until they change; the jobs' workers
    // share it.
    std::shared_ptr<files::FailedFiles> failed_files = std::make_shared<files::FailedFiles>();

private:
    Availability availability_;
    std::uint64_t cache_budget_;
    std::shared_ptr<preview::PreviewCache> preview_;
    // Filled on first use.
    std::optional<std::vector<scenes::Scene>> demo_scenes_;
};

}  // namespace zorva::engine
