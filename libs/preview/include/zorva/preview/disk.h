// The disk thumbnail cache: rendered thumbnails and previews as JPEG files in one folder,
// named by their Hash128 key, kept within a size budget. It never reports an error: a file-system
// failure is a miss, a skipped write, a skipped deletion or an untagged folder. Symbolic links
// are never followed below the root.
//
// Folder layout: CACHEDIR.TAG and, once an older folder was adopted, the empty .zorva-thumbs at
// the root; subfolders named by the first two digits of the keys' text; in them <key>.bnthumb
// (current), <key>.jpg (written by earlier versions) and <key>.tmpThreadId<n> (a write under way).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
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
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    const std::filesystem::path& root() const noexcept { return root_; }
    std::uint64_t budget() const noexcept { return budget_.load(std::memory_order_relaxed); }
    // Prunes nothing by itself.
    void set_budget(std::uint64_t bytes) noexcept { budget_.store(bytes, std::memory_order_relaxed); }

    // root / first two digits of the key's text / text + "." + extension.
    std::filesystem::path named(const Hash128& key, std::string_view extension) const;

    // Reads the thumbnail (converting a legacy file); an undecodable file is deleted.
    std::optional<raster::Rgba8Image> get(const Hash128& key);
    // Stores the image (alpha dropped); nothing is reported.
    void put(const Hash128& key, const raster::Rgba8Image& image);

    // Bytes in cache files: the tally, counted by one scan the first time it is needed.
    std::uint64_t size();
    // Deletes every cache file; subfolders, the tag and the marker stay.
    void clear();
    // Deletes cache files, files not read since this value was made first and the oldest first
    // within each group, until at most 80 percent of the budget is left.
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
    std::optional<raster::Rgba8Image> read(const Hash128& key);
    std::uint64_t tally_locked();
    void forget_freed(std::uint64_t freed);
    bool holds_only_the_cache() const;

    std::filesystem::path root_;
    std::atomic<std::uint64_t> budget_;
    // Never held together with touched_lock_.
    std::mutex size_lock_;
    std::optional<std::uint64_t> size_;
    std::atomic<std::uint64_t> hits_{0}, misses_{0}, writes_{0};
    std::mutex touched_lock_;
    std::unordered_set<Hash128> touched_;
};

}  // namespace zorva::preview::disk
