#pragma once
// The open library's decoded sources: each photo's linear picture at three sizes (thumbnail,
// preview, full), kept by recency, with the job builder's memo of settings hashes, the photos
// that have an AI-denoised picture and the folder of the library's smart previews. Photo ids
// are the library's own, so the whole cache goes with its library. The byte budget it shares
// with the preview cache is enforced by the media cache (MediaCache::enforce_budget). Used on
// the UI thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/session/memory_report.h"
#include "zorva/preview/lru.h"

namespace zorva::develop::settings {
struct DevelopSettings;
using SettingsHandle = std::shared_ptr<const DevelopSettings>;
}  // namespace zorva::develop::settings

namespace zorva::engine {

// The photos that have an AI-denoised picture, filled by the denoise feature.
struct DenoiseIndex {
    std::map<catalog::model::PhotoId, files::DenoiseSpec> specs;

    // Ascending.
    std::vector<catalog::model::PhotoId> ids() const;
    const files::DenoiseSpec* spec(catalog::model::PhotoId photo) const;
};

class SourceCache {
public:
    // Thumbnails together may take min(budget / 2, 384 MiB) before the budget reaches them.
    static constexpr std::uint64_t THUMBNAIL_CAP = std::uint64_t{384} << 20;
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

    // The stores in the order that wins a tie of recency when one must give up an entry.
    enum class Store : std::uint8_t { Thumbnails, Previews, Fulls };

    // Thumbnails within min(memory budget / 2, THUMBNAIL_CAP).
    SourceCache();
    explicit SourceCache(std::uint64_t thumbnail_bytes);

    // A copy of the cached source (pictures shared), marked as just used; only `level` is
    // searched.
    std::optional<DecodedSource> get_source(catalog::model::PhotoId, Level);
    // Leaves recency alone.
    bool has_source(catalog::model::PhotoId, Level) const;
    const DecodedSource* peek_source(catalog::model::PhotoId, Level) const;
    // Caches the source and drops what the level's capacity no longer holds; the byte budget
    // is the caller's to enforce.
    void insert_source(catalog::model::PhotoId, Level, DecodedSource source);
    // Drops the photo's sources at every level, after its file or content changed.
    void forget(catalog::model::PhotoId);
    // Drops every source and the settings memo (to load them all again); the folder and the
    // denoise index stay.
    void clear_sources();
    // The on-screen photo's full-size sources are neither counted against the budget nor
    // evicted by it.
    void set_on_screen(std::optional<catalog::model::PhotoId> photo) { on_screen_ = photo; }
    std::optional<catalog::model::PhotoId> on_screen() const { return on_screen_; }
    // At least 1; drops the least recently used fulls beyond it.
    void set_full_capacity(std::size_t n);
    // 0 means the default of 4.
    void set_preview_capacity(std::size_t n) { preview_capacity_ = n; }
    void set_thumbnail_bytes(std::uint64_t bytes);
    Usage usage() const;
    // 0 without a denoised picture in use; otherwise odd, from the denoised picture's key.
    std::uint64_t denoise_salt(catalog::model::PhotoId photo, const develop::settings::DevelopSettings& settings) const;

    // What counts against the byte budget: every source but the on-screen photo's fulls.
    std::uint64_t counted_bytes() const;
    // The least recently used entry the budget may take (never the newest preview nor the
    // on-screen photo's fulls): its recency tick and store.
    std::optional<std::pair<std::uint64_t, Store>> oldest_evictable() const;
    // Drops that store's oldest evictable entry; the bytes it freed.
    std::uint64_t evict_oldest(Store store);

    SettingsHashes settings_hashes;
    DenoiseIndex denoise_index;
    // Each raw's starting colour, shared with the loads of its sources (keyed by the file as
    // it is, so a changed file fits again).
    std::shared_ptr<files::LookMemo> looks = std::make_shared<files::LookMemo>();
    // The library's smart previews: "Smart Previews" in its folder, or its own setting.
    std::optional<std::filesystem::path> smart_previews_dir;

private:
    struct Entry {
        catalog::model::PhotoId photo;
        DecodedSource source;
        std::uint64_t tick;
    };
    struct PhotoHash {
        std::size_t operator()(catalog::model::PhotoId id) const noexcept {
            return std::hash<std::uint64_t>{}(id.value);
        }
    };

    std::size_t preview_limit() const { return preview_capacity_ == 0 ? DEFAULT_PREVIEWS : preview_capacity_; }
    std::vector<Entry>::const_iterator evictable_preview() const;
    std::vector<Entry>::const_iterator evictable_full() const;

    preview::lru::Lru<catalog::model::PhotoId, DecodedSource, PhotoHash> thumbnails_;
    std::vector<Entry> previews_;
    std::vector<Entry> fulls_;
    std::optional<catalog::model::PhotoId> on_screen_;
    std::size_t full_capacity_ = 1;
    std::size_t preview_capacity_ = 0;
};

}  // namespace zorva::engine
