// The disk thumbnail cache: rendered thumbnails and previews as JPEG files in one folder,
// named by their Hash128 key, kept within a size budget. It never reports an error: a file-system
// failure is a miss, a skipped write, a skipped deletion or an untagged folder. Symbolic links
// are never followed below the root.
//
// Folder layout: CACHEDIR.TAG and, once an older folder was adopted, the empty .zorva-thumbs at
// the root; subfolders named by the first two digits of the keys' text; in them <key>.bnthumb
// (current), <key>.jpg (written by earlier versions), <key>.tmpThreadId<n> (an earlier version's
// write under way, counted and pruned as a thumbnail) and the writers' own temporary names
// (".zorva-{pid}-{n}.tmp", no cache file: the sweep of those a killed process left is the
// library's).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "zorva/preview/hash.h"
#include "zorva/raster/image.h"

namespace zorva::preview::disk {

struct CacheFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;  // the start of 1970 when unreadable
};

class DiskCache {
public:
    // Touches nothing on disk.
    DiskCache(std::filesystem::path root, std::uint64_t budget);
    // Waits for a clearing on the cache's own thread to finish, so that no thread of the cache
    // outlives it (nor the process, which may end right after).
    ~DiskCache();
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    const std::filesystem::path& root() const noexcept { return root_; }
    std::uint64_t budget() const noexcept { return budget_.load(std::memory_order_relaxed); }
    // Prunes nothing by itself.
    void set_budget(std::uint64_t bytes) noexcept { budget_.store(bytes, std::memory_order_relaxed); }

    // root / first two digits of the key's text / text + "." + extension.
    std::filesystem::path named(const Hash128& key, std::string_view extension) const;

    // Reads the thumbnail (converting a legacy file); an undecodable file is deleted. While a
    // clearing runs, only what was stored since it began is found.
    std::optional<raster::Rgba8Image> get(const Hash128& key);
    // Stores the image (alpha dropped); nothing is reported. The encoding and the writing of
    // the temporary file take no lock, so writers run side by side; only the placing of the
    // file (the rename and the tally) is one at a time, and `still_wanted`, asked then, may
    // call the write off.
    void put(const Hash128& key, const raster::Rgba8Image& image, const std::function<bool()>& still_wanted = {});

    // Bytes in cache files: the tally, counted by one scan the first time it is needed.
    std::uint64_t size();
    // Deletes every cache file; subfolders, the tag and the marker stay.
    void clear();
    // The same in the background: from now on the files there were are neither found nor
    // counted, and what is stored from now on is kept (and pruned to the budget as ever, so
    // writers never pile up more than the budget while old files go). A clearing asked for
    // while one runs makes it look again once it is through.
    void clear_in_background();
    // Where background clearings run: by default on a thread of the cache's own, which the
    // cache waits for when it goes. The deletion keeps only a shared state and the root, so a
    // runner's may outlive the cache.
    using Runner = std::function<void(std::function<void()> deletion)>;
    void run_clearings_with(Runner runner) { runner_ = std::move(runner); }
    // Whether a background clearing is still deleting.
    bool clearing() const;
    // False while a background clearing still deletes; otherwise joins the cache's own thread
    // that ran it. A process that ends without destroying the cache (the program's quit) calls
    // it last, so the deletion is through and no finished thread is left unjoined.
    bool end_clearing();
    // Returns once no write that was being placed when it was called still is.
    void wait_for_placing() const;
    // Deletes cache files, files not read since this value was made first and the oldest first
    // within each group, until at most 80 percent of the budget is left. While a clearing
    // runs, only the files stored since it began are weighed (it deletes the others).
    void prune();

    // The root is a folder holding neither CACHEDIR.TAG nor .zorva-thumbs.
    bool needs_tidying() const;
    // Adopts an older folder: renames legacy thumbnails, writes the marker, and tags the folder
    // when it holds nothing but the cache. `stop` is asked before each step; `progress` gets
    // (done, total) legacy files. Gives the number of renames.
    std::size_t take_over_old(const std::function<bool()>& stop,
                              const std::function<void(std::size_t, std::size_t)>& progress);

    std::vector<CacheFile> scan() const;
    // None when `stop` answered true.
    std::optional<std::vector<CacheFile>> scan_until(const std::function<bool()>& stop) const;

    static bool is_cache_file(std::string_view subfolder, std::string_view name);
    // The file stem read as a hexadecimal number.
    static std::optional<Hash128> key_of(const std::filesystem::path& path);
    // Baseline JFIF JPEG of the red, green and blue channels, quality 90, chroma 2 x 2; none for a
    // side of 0 or above 65535 (the JPEG library itself stops at 65500).
    static std::optional<std::vector<std::uint8_t>> encode_jpeg(const raster::Rgba8Image& image);
    // 8-bit RGB widened to RGBA with alpha 255; none when undecodable or a side exceeds 16,384.
    static std::optional<raster::Rgba8Image> decode_jpeg(std::span<const std::uint8_t> bytes);
    // A read re-stamps a file last modified more than seven days before now (not exactly seven
    // days, not in the future).
    static bool needs_restamp(std::chrono::system_clock::time_point modified, std::chrono::system_clock::time_point now);

    std::uint64_t hits() const noexcept { return hits_.load(std::memory_order_relaxed); }
    std::uint64_t misses() const noexcept { return misses_.load(std::memory_order_relaxed); }
    std::uint64_t writes() const noexcept { return writes_.load(std::memory_order_relaxed); }

private:
    // What writers, readers and a background clearing share; the clearing keeps it alive
    // when it outlives the cache.
    struct Placing {
        // The size lock: held while a file is placed or deleted, never while one is encoded,
        // written or read. Never held together with touched_lock_.
        mutable std::mutex lock;
        std::optional<std::uint64_t> size;
        bool clearing = false;
        bool clear_again = false;
        // While clearing: the keys placed since it began, which it keeps.
        std::unordered_set<Hash128> fresh;
    };

    std::optional<raster::Rgba8Image> read(const Hash128& key);
    std::uint64_t tally_locked();
    void forget_freed(std::uint64_t freed);
    bool holds_only_the_cache() const;
    static void sweep(const std::shared_ptr<Placing>& placing, const std::filesystem::path& root);

    std::filesystem::path root_;
    std::atomic<std::uint64_t> budget_;
    std::shared_ptr<Placing> placing_ = std::make_shared<Placing>();
    Runner runner_;
    std::mutex clearer_lock_;
    std::jthread clearer_;
    std::atomic<std::uint64_t> hits_{0}, misses_{0}, writes_{0};
    std::mutex touched_lock_;
    std::unordered_set<Hash128> touched_;
};

}  // namespace zorva::preview::disk
