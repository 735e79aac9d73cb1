// The process-wide cache of painted demo scenes and the painting behind it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "demo/render_pool.h"
#include "zorva/engine/demo.h"
#include "zorva/engine/memory.h"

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
    std::condition_variable changed;

    // A share of the picture when the slot is Ready (the caller holds the mutex).
    Picture ready() const { return state == SlotState::Ready ? picture : nullptr; }
};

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

// Painting, on the render pool unless this thread is itself running a pool's task; none
// when the painting failed (an exception of any kind, a failed allocation included).
std::optional<raster::RgbImage> generate(const scenes::Scene& scene, std::size_t max_side, detail::Painter paint) {
    try {
        if (inside_pool_task()) return paint(scene, max_side, true);
        if (oneapi::tbb::task_arena* pool = render_pool()) {
            raster::RgbImage picture;
            // Isolated: a thread waiting for its own painting takes none of another's pieces,
            // so a background painting never holds up one the loupe is waiting for.
            pool->execute([&] { oneapi::tbb::this_task_arena::isolate([&] { picture = paint(scene, max_side, false); }); });
            return picture;
        }
        return paint(scene, max_side, true);
    } catch (...) {
        return std::nullopt;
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

std::expected<Picture, std::string> request(const scenes::Scene& scene, std::size_t max_side, detail::Painter paint) {
    const std::shared_ptr<SceneSlot> slot = find_slot(scene, max_side);
    Picture result;
    {
        std::unique_lock lock(slot->mutex);
        switch (slot->state) {
            case SlotState::Ready:
                result = slot->picture;
                break;
            case SlotState::Rendering: {
                const std::uint64_t g = slot->generation;
                ++slot->waiters;
                slot->changed.wait(lock, [&] { return slot->state != SlotState::Rendering || slot->generation != g; });
                --slot->waiters;
                if (slot->state == SlotState::Ready && slot->generation == g) result = slot->picture;
                break;
            }
            case SlotState::Empty:
            case SlotState::Failed: {
                const std::uint64_t g = ++slot->generation;
                slot->state = SlotState::Rendering;
                lock.unlock();
                std::optional<raster::RgbImage> painted = generate(scene, max_side, paint);
                Picture picture;
                if (painted) {
                    try {
                        picture = std::make_shared<const raster::RgbImage>(std::move(*painted));
                    } catch (...) {
                    }
                }
                lock.lock();
                slot->state = picture ? SlotState::Ready : SlotState::Failed;
                slot->picture = picture;
                if (picture && slot->generation == g) result = picture;
                lock.unlock();
                slot->changed.notify_all();
                break;
            }
        }
    }
    trim();
    if (!result) return std::unexpected(std::string(GENERATION_FAILED));
    return result;
}

// Set by a test program only; null paints the scene.
std::atomic<detail::Painter> chosen_painter{nullptr};

}  // namespace

std::expected<Picture, std::string> scene_pixels(const scenes::Scene& scene, std::size_t max_side) {
    const detail::Painter chosen = chosen_painter.load(std::memory_order_acquire);
    return request(scene, max_side, chosen ? chosen : detail::paint_scene);
}

namespace detail {

raster::RgbImage paint_scene(const scenes::Scene& scene, std::size_t max_side, bool serial) {
    return serial ? scene.render_fit_serial(max_side) : scene.render_fit(max_side);
}

void paint_with(Painter paint) { chosen_painter.store(paint, std::memory_order_release); }

std::expected<Picture, std::string> scene_pixels_with(const scenes::Scene& scene, std::size_t max_side, Painter paint) {
    return request(scene, max_side, paint);
}

std::vector<EntryView> cache_entries() {
    SceneCache& c = cache();
    std::lock_guard lock(c.mutex);
    std::vector<EntryView> out;
    for (const Entry& e : c.entries) {
        std::lock_guard slot_lock(e.slot->mutex);
        out.push_back(EntryView{e.seed, e.max_side, e.slot->state, e.slot->waiters});
    }
    return out;
}

}  // namespace detail

}  // namespace zorva::engine::demo
