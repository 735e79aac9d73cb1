// The process-wide cache of painted demo scenes and the painting behind it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "demo/render_pool.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session/memory.h"

namespace zorva::engine::demo {
namespace {

using detail::SlotState;

// One picture being painted or painted; shared by the cache and the requests using it.
struct SceneSlot {
    std::mutex mutex;
    SlotState state = SlotState::Empty;
    Picture picture;              // while Ready
    std::uint64_t generation = 0;  // one more each time a painting starts
    std::size_t waiters = 0;
    // The stop flags of the requests wanting the painting in flight, its painter's first.
    std::vector<const StopFlags*> asking;
    std::condition_variable changed;

    // A share of the picture when the slot is Ready (the caller holds the mutex).
    Picture ready() const { return state == SlotState::Ready ? picture : nullptr; }
    // Whether every request wanting the painting took it back (the caller holds the mutex).
    bool unwanted() const {
        return std::all_of(asking.begin(), asking.end(), [](const StopFlags* s) { return s->set(); });
    }
};

// How long a waiter with stop flags sleeps between looks at them.
constexpr auto FLAG_LOOK = std::chrono::milliseconds(20);

struct Entry {
    std::uint64_t last_used = 0;
    std::shared_ptr<SceneSlot> slot;
    std::size_t max_side = 0;
    std::uint32_t seed = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    scenes::SceneKind kind = scenes::SceneKind::MountainLake;
};

struct SceneCache {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t tick = 0;
};

SceneCache& cache() {
    // Never destroyed: a request on another thread may outlive the end of main.
    static SceneCache* const c = new SceneCache;
    return *c;
}

constexpr std::uint64_t BYTES_PER_PIXEL = 12;

std::shared_ptr<SceneSlot> find_slot(const scenes::Scene& scene, std::size_t max_side) {
    SceneCache& c = cache();
    std::lock_guard lock(c.mutex);
    ++c.tick;
    for (Entry& e : c.entries) {
        if (e.seed == scene.seed && e.width == scene.width && e.height == scene.height && e.kind == scene.kind &&
            e.max_side == max_side) {
            e.last_used = c.tick;
            return e.slot;
        }
    }
    auto slot = std::make_shared<SceneSlot>();
    c.entries.push_back(Entry{c.tick, slot, max_side, scene.seed, scene.width, scene.height, scene.kind});
    return slot;
}

struct Painted {
    std::optional<raster::RgbImage> picture;  // none: failed or stopped
    bool stopped = false;
};

// Painting, on the render pool unless this thread is itself running a pool's task; no
// picture when the painting failed (an exception of any kind, a failed allocation included)
// or `stop` ended it.
Painted generate(const scenes::Scene& scene, std::size_t max_side, detail::Painter paint, const scenes::paint::Stop& stop) {
    try {
        std::optional<raster::RgbImage> picture;
        if (inside_pool_task()) {
            picture = paint(scene, max_side, true, stop);
        } else if (oneapi::tbb::task_arena* pool = render_pool()) {
            // Isolated: a thread waiting for its own painting takes none of another's pieces,
            // so a background painting never holds up one the loupe is waiting for.
            pool->execute(
                [&] { oneapi::tbb::this_task_arena::isolate([&] { picture = paint(scene, max_side, false, stop); }); });
        } else {
            picture = paint(scene, max_side, true, stop);
        }
        const bool stopped = !picture;
        return Painted{std::move(picture), stopped};
    } catch (...) {
        return Painted{};
    }
}

std::uint64_t ready_bytes(const Entry& e) {
    std::lock_guard lock(e.slot->mutex);
    const Picture p = e.slot->ready();
    if (!p) return 0;
    const auto pixels = static_cast<std::uint64_t>(p->pixel_count());
    return pixels > std::numeric_limits<std::uint64_t>::max() / BYTES_PER_PIXEL ? std::numeric_limits<std::uint64_t>::max()
                                                                               : pixels * BYTES_PER_PIXEL;
}

// Drops the least recently used finished pictures until those left fit in half the budget.
void trim() {
    const std::uint64_t limit = memory::budget() / 2;
    SceneCache& c = cache();
    std::lock_guard lock(c.mutex);
    for (;;) {
        std::uint64_t total = 0;
        std::optional<std::size_t> oldest;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const std::uint64_t bytes = ready_bytes(c.entries[i]);
            if (bytes == 0) continue;
            total = bytes > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                              : total + bytes;
            if (!oldest || c.entries[i].last_used < c.entries[*oldest].last_used) oldest = i;
        }
        if (total <= limit || !oldest) return;
        c.entries[*oldest] = std::move(c.entries.back());
        c.entries.pop_back();
    }
}

// Waits for the painting in flight (the caller holds the lock). True when it is worth
// looking at the slot again: a painting stopped for want of askers, which this request
// still wants; else `result` is the picture, or null with `withdrawn` telling why.
bool wait_for_painting(SceneSlot& slot, std::unique_lock<std::mutex>& lock, const StopFlags& stop, Picture& result,
                       bool& withdrawn) {
    const std::uint64_t g = slot.generation;
    const auto over = [&] { return slot.state != SlotState::Rendering || slot.generation != g; };
    ++slot.waiters;
    slot.asking.push_back(&stop);
    if (stop.job || stop.program) {
        while (!over() && !stop.set()) slot.changed.wait_for(lock, FLAG_LOOK);
    } else {
        slot.changed.wait(lock, over);
    }
    std::erase(slot.asking, &stop);
    --slot.waiters;
    if (slot.state == SlotState::Ready && slot.generation == g) {
        result = slot.picture;
        return false;
    }
    withdrawn = stop.set();
    return !withdrawn && slot.state == SlotState::Empty;
}

std::expected<Picture, base::ErrorCause> request(const scenes::Scene& scene, std::size_t max_side,
                                                detail::Painter paint, const StopFlags& stop) {
    const std::shared_ptr<SceneSlot> slot = find_slot(scene, max_side);
    Picture result;
    bool withdrawn = false;
    {
        std::unique_lock lock(slot->mutex);
        for (bool again = true; again;) {
            again = false;
            switch (slot->state) {
                case SlotState::Ready:
                    result = slot->picture;
                    break;
                case SlotState::Rendering:
                    again = wait_for_painting(*slot, lock, stop, result, withdrawn);
                    break;
                case SlotState::Empty:
                case SlotState::Failed: {
                    if (stop.set()) {
                        withdrawn = true;
                        break;
                    }
                    const std::uint64_t g = ++slot->generation;
                    slot->state = SlotState::Rendering;
                    slot->asking.assign(1, &stop);
                    lock.unlock();
                    Painted painted = generate(scene, max_side, paint, [&slot] {
                        std::lock_guard look(slot->mutex);
                        return slot->unwanted();
                    });
                    Picture picture;
                    if (painted.picture) {
                        try {
                            picture = std::make_shared<const raster::RgbImage>(std::move(*painted.picture));
                        } catch (...) {
                        }
                    }
                    lock.lock();
                    slot->asking.clear();
                    // A stopped painting leaves the slot as if it never started.
                    slot->state = picture ? SlotState::Ready : painted.stopped ? SlotState::Empty : SlotState::Failed;
                    slot->picture = picture;
                    if (picture && slot->generation == g) result = picture;
                    withdrawn = painted.stopped;
                    slot->changed.notify_all();
                    break;
                }
            }
        }
    }
    trim();
    if (withdrawn) return std::unexpected(base::ErrorCause{base::ErrorKind::Cancelled, std::string(NO_LONGER_WANTED)});
    // Only a painter that threw gets here: a fault of this program, or memory refused.
    if (!result) return std::unexpected(base::ErrorCause{base::ErrorKind::Internal, std::string(GENERATION_FAILED)});
    return result;
}

// Set by a test program only; null paints the scene.
std::atomic<detail::Painter> chosen_painter{nullptr};

}  // namespace

std::expected<Picture, base::ErrorCause> scene_pixels(const scenes::Scene& scene, std::size_t max_side, StopFlags stop) {
    const detail::Painter chosen = chosen_painter.load(std::memory_order_acquire);
    return request(scene, max_side, chosen ? chosen : detail::paint_scene, stop);
}

namespace detail {

std::optional<raster::RgbImage> paint_scene(const scenes::Scene& scene, std::size_t max_side, bool serial,
                                            const scenes::paint::Stop& stop) {
    return scene.render_fit_unless(max_side, serial, stop);
}

void paint_with(Painter paint) { chosen_painter.store(paint, std::memory_order_release); }

std::expected<Picture, base::ErrorCause> scene_pixels_with(const scenes::Scene& scene, std::size_t max_side,
                                                          Painter paint, StopFlags stop) {
    return request(scene, max_side, paint, stop);
}

std::vector<EntryView> cache_entries() {
    SceneCache& c = cache();
    std::lock_guard lock(c.mutex);
    std::vector<EntryView> out;
    for (const Entry& e : c.entries) {
        std::lock_guard slot_lock(e.slot->mutex);
        out.push_back(EntryView{e.seed, e.max_side, e.slot->state, e.slot->waiters, e.slot->asking.size()});
    }
    return out;
}

}  // namespace detail

}  // namespace zorva::engine::demo
