/*
 * Serves decoded logos and logo sizes by path, each good only while the file's modification time
 * stays the same. get answers from the cache, joins a read that is under way or starts one and
 * shares its result through a future; size keeps header results in a map of its own. One mutex
 * guards the three containers and is not held while a file is read.
 */
#include "zorva/watermark/logo_cache.h"

#include <sys/stat.h>

namespace zorva::watermark {

namespace {

// Sizes of so many files are kept; past that the list starts again.
constexpr std::size_t KNOWN_SIZES = 256;

// None stands for the logo's own size, which covers any box, while a box doesn't cover none. 200 x
// 100 covers 100 x 50 but not 50 x 120.
bool within(std::optional<LogoSize> outer, std::optional<LogoSize> inner) {
    if (!outer) return true;
    return inner && outer->width >= inner->width && outer->height >= inner->height;
}

}  // namespace

bool LogoCache::Entry::covers(std::optional<LogoSize> fit) const {
    // A picture smaller than the box it was made for is at the logo's own size.
    if (made_for && picture && picture->width() < made_for->width && picture->height() < made_for->height) return true;
    return within(made_for, fit);
}

LogoCache::LogoCache(std::size_t budget, Reader read, Header header)
    : read_(std::move(read)), header_(std::move(header)), entries_(budget) {}

LogoCache::Picture LogoCache::get(const std::string& path, std::optional<LogoSize> fit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    // Taken before the read, so a file rewritten during it is read again on the next call.
    const Stamp stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    std::promise<Picture> promise;
    {
        std::unique_lock hold(lock_);
        if (const Entry* found = entries_.get(path); found && found->stamp == stamp && found->covers(fit))
            return found->picture;
        if (const auto it = reading_.find(path); it != reading_.end() && it->second.stamp == stamp &&
                                                 within(it->second.fit, fit)) {
            // Copied under the lock, because the entry may be erased or replaced once it is
            // released.
            const auto done = it->second.done;
            hold.unlock();
            return done.get();
        }
        // This may replace a read of another size or time; its waiters hold their own copy of the
        // future.
        reading_.insert_or_assign(path, Reading{stamp, fit, promise.get_future().share()});
    }
    Picture picture;
    const auto finish = [&] {
        {
            std::lock_guard hold(lock_);
            // Another call may have put its own read here, which must stay.
            if (const auto it = reading_.find(path); it != reading_.end() && it->second.stamp == stamp &&
                                                     it->second.fit == fit)
                reading_.erase(it);
            // A read of a larger size that ended first is kept.
            const Entry made{stamp, picture, fit};
            const Entry* kept = entries_.get(path);
            // If 800 x 400 was stored while this call read 200 x 100, the larger picture stays.
            const bool larger_kept = kept && kept->stamp == stamp && kept->covers(fit) && !made.covers(kept->made_for);
            if (picture && !larger_kept)
                entries_.insert(path, made, picture->width() * picture->height() * 4 + path.size() + 128);
        }
        promise.set_value(picture);
    };
    try {
        if (auto read = read_(path, fit)) picture = std::make_shared<const raster::Rgba8Image>(std::move(*read));
    } catch (...) {
        // Releases the waiters, who get a null picture, and clears the entry before the error goes
        // on to this caller.
        finish();
        throw;
    }
    finish();
    return picture;
}

std::expected<LogoSize, base::ErrorCause> LogoCache::size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return header_(path);
    const Stamp stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    {
        std::lock_guard hold(lock_);
        if (const auto it = sizes_.find(path); it != sizes_.end() && it->second.stamp == stamp) return it->second.size;
    }
    auto read = header_(path);
    std::lock_guard hold(lock_);
    if (sizes_.size() >= KNOWN_SIZES) sizes_.clear();
    // A failed read is kept too, until the file's time changes.
    sizes_.insert_or_assign(path, Known{stamp, read});
    return read;
}

std::pair<std::size_t, std::size_t> LogoCache::usage() const {
    std::lock_guard hold(lock_);
    return {entries_.len(), entries_.used()};
}

}  // namespace zorva::watermark
