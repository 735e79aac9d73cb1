#pragma once
// Tidying a thumbnail cache left by an older layout: its thumbnails are taken over under
// their current names, on a thread of its own ("bn-thumbs-tidy") with a row in the
// activity list ("Tidying the thumbnail cache") that the user can cancel.
//
// Written against what the task needs of the preview cache: `generation()`, and `disk()`
// giving the disk cache (or null) with `take_over_old(stop, progress)` and `root()`.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "zorva/base/thread_name.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/guard.h"

namespace zorva::engine::library {

inline constexpr std::string_view THUMBS_TIDY_KIND = "cache";
inline constexpr std::string_view THUMBS_TIDY_LABEL = "Tidying the thumbnail cache";

namespace detail {
void log_taken_over(std::size_t count, const std::filesystem::path& folder);
}  // namespace detail

// The task's work. Stops early when the flag is set or the cache is retired; what was not
// taken over by then stays as it is. The row, the share of the cache and the flag go when
// it returns.
template <class Cache>
void tidy_thumbnail_cache(TaskGuard row, std::shared_ptr<Cache> cache, CancelFlag cancel) {
    const auto disk = cache->disk();
    if (!disk) return;
    const auto stop = [&] {
        return cancel->load(std::memory_order_relaxed) ||
               cache->generation() == std::numeric_limits<std::uint64_t>::max();
    };
    const auto progress = [&](std::size_t done, std::size_t total) { row.progress(done, total); };
    const std::size_t taken = disk->take_over_old(stop, progress);
    detail::log_taken_over(taken, disk->root());
}

// Starts the task on its own thread, detached.
template <class Cache>
void start_thumbnail_tidying(const Activity& activity, std::shared_ptr<Cache> cache) {
    auto row = activity.start(THUMBS_TIDY_KIND, THUMBS_TIDY_LABEL, Cancel::new_flag());
    auto cancel = row.cancel_flag();
    base::spawn_named("bn-thumbs-tidy", [row = std::move(row), cache = std::move(cache),
                                         cancel = std::move(cancel)]() mutable {
        (void)guard::guarded("thumbnail cache tidying", [&] {
            tidy_thumbnail_cache(std::move(row), std::move(cache), std::move(cancel));
        });
    }).detach();
}

}  // namespace zorva::engine::library
