#pragma once
// The session's store of what photos look like once loaded. For now: the check of which
// photo files can be reached, the folder of the open library's smart previews, and the
// shared preview cache that render jobs fill (memory only until a library's thumbnail
// folder is attached). The decoded photo sources come with the photo loaders.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/availability.h"

namespace zorva::preview {
class PreviewCache;
}

namespace zorva::engine::files {
struct PlainLoader;
struct PairLoader;
struct Prober;
struct PreviewLoader;
}  // namespace zorva::engine::files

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

    // Drops what is cached of the photo, after its file or content changed. Nothing is
    // held per photo until the photo loaders come.
    void forget(catalog::model::PhotoId) {}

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

    // The open library's smart previews: "Smart Previews" in its folder, or its own setting.
    std::optional<std::filesystem::path> smart_previews_dir;

    // How photo files are read (Session::with_fs installs the real ones); until then file
    // origins have no decoder.
    std::shared_ptr<const files::PlainLoader> plain_loader;
    std::shared_ptr<const files::Prober> prober;
    std::shared_ptr<const files::PreviewLoader> preview_loader;
    std::shared_ptr<const files::PairLoader> pair_loader;

private:
    Availability availability_;
    std::uint64_t cache_budget_;
    std::shared_ptr<preview::PreviewCache> preview_;
};

}  // namespace zorva::engine
