/*
 * Keeps decoded logos in memory by path and modification time, within a budget. get returns a
 * cached picture, waits for a read of the same version already under way, or reads the file itself
 * without holding the lock. A changed file is read anew.
 */
#include "zorva/engine/export/logo_cache.h"

#include <sys/stat.h>

namespace zorva::engine::export_ {

LogoCache::LogoCache(std::size_t budget, Reader read) : read_(std::move(read)), entries_(budget) {}

LogoCache::Picture LogoCache::get(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    const Stamp stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    std::promise<Picture> promise;
    {
        std::unique_lock hold(lock_);
        if (const Entry* found = entries_.get(path); found && found->stamp == stamp) return found->picture;
        if (const auto it = reading_.find(path); it != reading_.end() && it->second.stamp == stamp) {
            const auto done = it->second.done;
            // The reader takes this lock in `finish` before it sets the promise, so waiting with
            // it held would deadlock.
            hold.unlock();
            return done.get();
        }
        reading_.insert_or_assign(path, Reading{stamp, promise.get_future().share()});
    }
    Picture picture;
    const auto finish = [&] {
        {
            std::lock_guard hold(lock_);
            if (const auto it = reading_.find(path); it != reading_.end() && it->second.stamp == stamp)
                reading_.erase(it);
            // A failed read is not stored, so a later call tries again. A 1000 x 500 logo costs
            // 2000000 bytes plus its path and 128.
            if (picture)
                entries_.insert(path, Entry{stamp, picture}, picture->width() * picture->height() * 4 + path.size() + 128);
        }
        promise.set_value(picture);
    };
    try {
        if (auto read = read_(path)) picture = std::make_shared<const raster::Rgba8Image>(std::move(*read));
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return picture;
}

std::pair<std::size_t, std::size_t> LogoCache::usage() const {
    std::lock_guard hold(lock_);
    return {entries_.len(), entries_.used()};
}

}  // namespace zorva::engine::export_
