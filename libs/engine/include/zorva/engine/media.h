#pragma once
// The session's store of what photos look like once loaded: decoded sources at three sizes,
// the check of which photo files can be reached, the folder of the open library's smart
// previews, and the shared preview cache that render jobs fill (memory only until a
// library's thumbnail folder is attached). All of it shares one byte budget, enforced by
// recency across the stores. Used on the UI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/availability.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/decoded_source.h"
#include "zorva/engine/files/failed_files.h"
#include "zorva/engine/memory_report.h"
#include "zorva/engine/source_ref.h"
#include "zorva/preview/lru.h"

namespace zorva::develop::settings {
struct DevelopSettings;
using SettingsHandle = std::shared_ptr<const DevelopSettings>;
}  // namespace zorva::develop::settings

namespace zorva::preview {
class PreviewCache;
}

namespace zorva::engine {

// The photos that have an AI-denoised picture, filled by the denoise feature.
struct DenoiseIndex {
    std::map<catalog::model::PhotoId, files::DenoiseSpec> specs;

    // Ascending.
    std::vector<catalog::model::PhotoId> ids() const;
    const files::DenoiseSpec* spec(catalog::model::PhotoId photo) const;
};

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

    // Thumbnails together may take min(budget / 2, 384 MiB) before the budget reaches them.
    static constexpr std::uint64_t THUMBNAIL_CAP = std::uint64_t{384} << 20;
    // The longest side a fresh load gets at the thumbnail and preview levels.
    static constexpr std::uint64_t THUMBNAIL_SIDE = 512;
    static constexpr std::uint64_t PREVIEW_SIDE = 2560;
    // How many previews are kept when the capacity is 0.
    static constexpr std::size_t DEFAULT_PREVIEWS = 4;

    // The job builder's memo of each photo's settings hash, bounded in insertion order.
    struct SettingsHashes {
        static constexpr std::size_t LIMIT = 1024;
        struct Memo {
            // Which settings object the hash was taken of: a replaced object misses.
            std::weak_ptr<const develop::settings::DevelopSettings> settings;
            std::uint64_t hash = 0;
        };
        std::deque<catalog::model::PhotoId> order;
        std::map<catalog::model::PhotoId, Memo> by_photo;

        // The hash of these very settings of the photo: remembered, or computed and kept
        // (the oldest photo's entry going when LIMIT photos are kept).
        std::uint64_t hash_of(catalog::model::PhotoId photo, const develop::settings::SettingsHandle& settings);
    };

    struct Usage {
        memory::Usage thumbnails;
        memory::Usage previews;
        memory::Usage fulls;
    };

    // A copy of the cached source (pictures shared), marked as just used; only `level` is
    // searched.
    std::optional<DecodedSource> get_source(catalog::model::PhotoId, Level);
    // Leaves recency alone.
    bool has_source(catalog::model::PhotoId, Level) const;
    const DecodedSource* peek_source(catalog::model::PhotoId, Level) const;
    // Caches the source, drops what the level's capacity no longer holds, then enforces the
    // budget.
    void insert_source(catalog::model::PhotoId, Level, DecodedSource source);
    // Drops the photo's sources at every level, after its file or content changed.
    void forget(catalog::model::PhotoId);
    // Drops every source (a library opens); the preview cache stays.
    void clear_sources();
    // The on-screen photo's full-size sources are neither counted against the budget nor
    // evicted by it.
    void set_on_screen(std::optional<catalog::model::PhotoId> photo);
    std::optional<catalog::model::PhotoId> on_screen() const { return on_screen_; }
    // At least 1; drops the least recently used fulls beyond it.
    void set_full_capacity(std::size_t n);
    // 0 means the default of 4.
    void set_preview_capacity(std::size_t n) { preview_capacity_ = n; }
    // A new memory budget: the cache budget, the thumbnails' and the preview cache's memory
    // follow, then the budget is enforced.
    void set_memory_budget(std::uint64_t budget);
    // Evicts by recency across the stores until everything fits the cache budget or
    // nothing more can go.
    void enforce_budget();
    Usage usage() const;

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

    SettingsHashes settings_hashes;

    // The open library's smart previews: "Smart Previews" in its folder, or its own setting.
    std::optional<std::filesystem::path> smart_previews_dir;

    DenoiseIndex denoise_index;

    // Where a photo's pixels come from: a file through the installed loaders (none: it
    // cannot be decoded), or a demo scene painted at max_side.
    SourceRef origin_ref(const catalog::model::Source& origin, std::uint64_t max_side);
    // The photo's source at a level: cached when allowed and there, a thumbnail fitted from
    // a cached preview, the smart preview while the file is offline, else the origin (with
    // the smart preview to fall back on, and the denoised picture when it has one).
    SourceRef source_ref_with(const catalog::model::Photo& photo, Level level, bool use_cache);
    // 0 without a denoised picture in use; otherwise odd, from the denoised picture's key.
    std::uint64_t denoise_salt(catalog::model::PhotoId photo, const develop::settings::DevelopSettings& settings) const;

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
    struct Entry {
        catalog::model::PhotoId photo;
        DecodedSource source;
        std::uint64_t tick;
    };
    struct PhotoHash {
        std::size_t operator()(catalog::model::PhotoId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
    };

    std::size_t preview_limit() const { return preview_capacity_ == 0 ? DEFAULT_PREVIEWS : preview_capacity_; }

    Availability availability_;
    std::uint64_t cache_budget_;
    std::shared_ptr<preview::PreviewCache> preview_;
    std::optional<catalog::model::PhotoId> on_screen_;
    preview::lru::Lru<catalog::model::PhotoId, DecodedSource, PhotoHash> thumbnails_;
    std::vector<Entry> previews_;
    std::vector<Entry> fulls_;
    std::size_t full_capacity_ = 1;
    std::size_t preview_capacity_ = 0;
    // Filled on first use.
    std::optional<std::vector<scenes::Scene>> demo_scenes_;
};

}  // namespace zorva::engine
