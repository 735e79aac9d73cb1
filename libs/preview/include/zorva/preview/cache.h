// The preview cache: finished display renders (RGBA8) by Hash128 in a bounded least-recently-used
// memory level over an optional disk thumbnail cache. A generation number, read when a job is
// built and passed back when it runs, keeps results of jobs started before a clear, or for a
// retired cache, from ever being stored. No lock of the cache is held while the disk is read
// or written (decoding and encoding included): a disk write is called off at its placing when
// its generation has passed, so clearing and retiring never wait for disk work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "zorva/preview/channel.h"
#include "zorva/preview/disk.h"
#include "zorva/preview/hash.h"
#include "zorva/preview/lru.h"
#include "zorva/raster/image.h"

namespace zorva::preview {

using SharedImage = std::shared_ptr<const raster::Rgba8Image>;

// Deferred disk writes wait for the writer thread up to this many bytes of image cost.
inline constexpr std::uint64_t PENDING_LIMIT = 134'217'728;
// The generation a retired cache reports.
inline constexpr std::uint64_t RETIRED = ~std::uint64_t{0};

// width x height x 4 + 64 bytes.
std::size_t image_cost(const raster::Rgba8Image& image);

// Whether a deferred write of `cost` may join `pending` bytes of waiting writes (the sum,
// saturating, at most PENDING_LIMIT).
bool fits_backlog(std::uint64_t pending, std::uint64_t cost) noexcept;

// The generation after `g`: one more, wrapping from RETIRED - 1 to 0.
std::uint64_t next_generation(std::uint64_t g) noexcept;

// Always held by shared_ptr; made by the factories.
class PreviewCache {
    struct Key {};

public:
    static std::shared_ptr<PreviewCache> memory(std::size_t budget);
    static std::shared_ptr<PreviewCache> with_disk(std::size_t budget, std::filesystem::path folder,
                                                   std::uint64_t disk_budget);
    static std::shared_ptr<PreviewCache> create(std::size_t budget, std::shared_ptr<disk::DiskCache> disk);

    PreviewCache(Key, std::size_t budget, std::shared_ptr<disk::DiskCache> disk);
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;
    // Waits for the deferred writes still queued (at most PENDING_LIMIT bytes of them, none
    // once retired), so that no writer thread outlives the cache.
    ~PreviewCache();

    // The current generation, or RETIRED.
    std::uint64_t generation() const;

    SharedImage get(const Hash128& key);
    // Memory first, then disk (a disk hit enters memory); none when `generation` is not current.
    SharedImage get_at(std::uint64_t generation, const Hash128& key);
    // Writes to disk now, on the calling thread, then to memory.
    void put_at(std::uint64_t generation, const Hash128& key, SharedImage image);
    // Memory now; the disk write goes to the "zorva-preview-write" thread, in put order.
    void put_deferred_at(std::uint64_t generation, const Hash128& key, SharedImage image);

    // Next generation (wrapping before RETIRED to 0), memory emptied, and the disk folder
    // emptied in the background (its old files are no longer found from now on).
    void clear();
    // The same with the disk folder left as it is: its thumbnails are found again.
    void clear_memory();
    // No generation any more, memory emptied, disk untouched; no disk write of the cache is
    // placed after it returns. Final.
    void retire();

    // (entries, bytes)
    std::pair<std::size_t, std::size_t> mem_usage() const;
    std::optional<std::uint64_t> oldest_tick() const;
    std::optional<std::size_t> evict_oldest();
    void set_mem_budget(std::size_t bytes);
    std::size_t mem_budget() const;

    const std::shared_ptr<disk::DiskCache>& disk() const noexcept { return disk_; }
    // Cost of the deferred writes not yet finished.
    std::uint64_t pending() const noexcept { return pending_->load(); }

private:
    struct Write {
        Hash128 key;
        std::size_t cost = 0;
        SharedImage image;
        std::uint64_t generation = 0;
    };

    using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;
    // The writer thread keeps no reference to the cache, only what a write needs.
    static void write_behind(std::shared_ptr<disk::DiskCache> disk, Counter live, Counter pending,
                             channel::Receiver<Write> requests);
    static void write_live(disk::DiskCache& disk, const Counter& live, std::uint64_t generation, const Hash128& key,
                           const raster::Rgba8Image& image);
    // Whether `generation` is the live one, without the generation lock (a disk write asks
    // while it holds the disk's placing lock).
    bool live(std::uint64_t generation) const noexcept;
    void write_to_disk(std::uint64_t generation, const Hash128& key, const raster::Rgba8Image& image);
    void clear_with_disk(bool disk_too);

    std::shared_ptr<disk::DiskCache> disk_;
    mutable std::shared_mutex generation_lock_;
    std::optional<std::uint64_t> generation_{0};
    // generation_, or RETIRED; changed under the generation lock.
    Counter live_;
    mutable std::mutex lru_lock_;
    lru::Lru<Hash128, SharedImage> lru_;
    Counter pending_;
    std::mutex writer_lock_;
    channel::Sender<Write> writer_;
    std::jthread writer_thread_;
};

}  // namespace zorva::preview
