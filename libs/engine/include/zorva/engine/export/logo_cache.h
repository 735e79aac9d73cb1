#pragma once
// Decoded logo pictures by path and the file's modification time, bounded by the bytes of
// their pixels: the least recently used go first, and the one just read always stays. Files
// are read and decoded outside the lock, so a thread asking for one logo never waits for the
// decode of another; threads asking for the same logo while it is read wait for that read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "zorva/preview/lru.h"
#include "zorva/raster/image.h"

namespace zorva::engine::export_ {

// Bytes of decoded logos the process keeps.
inline constexpr std::size_t LOGO_CACHE_BUDGET = std::size_t{128} << 20;

class LogoCache {
public:
    using Picture = std::shared_ptr<const raster::Rgba8Image>;
    using Reader = std::function<std::expected<raster::Rgba8Image, std::string>(const std::string& path)>;

    LogoCache(std::size_t budget, Reader read);
    LogoCache(const LogoCache&) = delete;
    LogoCache& operator=(const LogoCache&) = delete;

    // None when the file is missing or cannot be read or decoded (which is tried again on the
    // next call).
    Picture get(const std::string& path);
    // (entries, bytes)
    std::pair<std::size_t, std::size_t> usage() const;

private:
    struct Stamp {
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        Picture picture;
    };
    struct Reading {
        Stamp stamp;
        std::shared_future<Picture> done;
    };

    Reader read_;
    mutable std::mutex lock_;
    preview::lru::Lru<std::string, Entry> entries_;
    std::map<std::string, Reading> reading_;
};

}  // namespace zorva::engine::export_
