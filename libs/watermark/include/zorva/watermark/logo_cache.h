#pragma once
// Decoded logo pictures by path and the file's modification time, bounded by the bytes of
// their pixels: the least recently used go first, and the one just read always stays. A logo
// is decoded to cover the size it is drawn at (a larger file shrinks as it is decoded) and
// decoded again only when a larger size is asked; its own width and height come from its
// header alone. Files are read and decoded outside the lock, so a thread asking for one logo
// never waits for the decode of another; threads asking for the same logo while it is read
// wait for that read when it covers their size.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "zorva/base/error.h"
#include "zorva/preview/lru.h"
#include "zorva/raster/image.h"

namespace zorva::watermark {

// Bytes of decoded logos the process keeps.
inline constexpr std::size_t LOGO_CACHE_BUDGET = std::size_t{128} << 20;

// A width and height in pixels.
struct LogoSize {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const LogoSize&, const LogoSize&) = default;
};

class LogoCache {
public:
    using Picture = std::shared_ptr<const raster::Rgba8Image>;
    // The file decoded to fit within the box (none: at its own size).
    using Reader =
        std::function<std::expected<raster::Rgba8Image, base::ErrorCause>(const std::string& path, std::optional<LogoSize> fit)>;
    // The file's own size from its header.
    using Header = std::function<std::expected<LogoSize, base::ErrorCause>(const std::string& path)>;

    LogoCache(std::size_t budget, Reader read, Header header);
    LogoCache(const LogoCache&) = delete;
    LogoCache& operator=(const LogoCache&) = delete;

    // None when the file is missing or cannot be read or decoded (which is tried again on the
    // next call). With `fit`, a picture no smaller than the box allows (or the logo's own size
    // when that is smaller).
    Picture get(const std::string& path, std::optional<LogoSize> fit = std::nullopt);
    // The logo's own size, or why it cannot be read.
    std::expected<LogoSize, base::ErrorCause> size(const std::string& path);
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
        std::optional<LogoSize> made_for;  // none: at the logo's own size
        bool covers(std::optional<LogoSize> fit) const;
    };
    struct Reading {
        Stamp stamp;
        std::optional<LogoSize> fit;
        std::shared_future<Picture> done;
    };
    struct Known {
        Stamp stamp;
        std::expected<LogoSize, base::ErrorCause> size;
    };

    Reader read_;
    Header header_;
    mutable std::mutex lock_;
    preview::lru::Lru<std::string, Entry> entries_;
    std::map<std::string, Reading> reading_;
    std::map<std::string, Known> sizes_;
};

}  // namespace zorva::watermark
