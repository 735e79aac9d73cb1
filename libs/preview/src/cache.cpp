/*
 * Keeps previews in a memory LRU in front of an optional disk cache, and ties both to a generation
 * number, so that work begun before a clear cannot bring its result back after it. A lookup tries
 * memory, then disk, and copies a disk hit into memory; a store goes to both, on the caller's
 * thread or through one writer thread started on first need. The number is held twice: generation_
 * guards the memory map under generation_lock_, and the atomic live_ lets disk writes check it
 * without that lock. Where both locks are held, generation_lock_ is taken before lru_lock_.
 */
#include "zorva/preview/cache.h"

#include <limits>
#include <thread>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"

namespace zorva::preview {

namespace {
constexpr std::string_view TARGET = "zorva_preview";
}  // namespace

// Four bytes a pixel and a flat 64: a 100 x 50 image costs 20,064, and an empty one still 64.
std::size_t image_cost(const raster::Rgba8Image& image) { return image.width() * image.height() * 4 + 64; }

bool fits_backlog(std::uint64_t pending, std::uint64_t cost) noexcept {
    // The first test keeps the sum from wrapping: with a cost of 10, a pending count above the
    // maximum less 10 is refused before anything is added.
    return pending <= std::numeric_limits<std::uint64_t>::max() - cost && pending + cost <= PENDING_LIMIT;
}

// Wraps to 0 one step early, from RETIRED - 1, so no live generation ever equals RETIRED.
std::uint64_t next_generation(std::uint64_t g) noexcept { return g >= RETIRED - 1 ? 0 : g + 1; }

std::shared_ptr<PreviewCache> PreviewCache::memory(std::size_t budget) { return create(budget, nullptr); }

std::shared_ptr<PreviewCache> PreviewCache::with_disk(std::size_t budget, std::filesystem::path folder,
                                                      std::uint64_t disk_budget) {
    return create(budget, std::make_shared<disk::DiskCache>(std::move(folder), disk_budget));
}

std::shared_ptr<PreviewCache> PreviewCache::create(std::size_t budget, std::shared_ptr<disk::DiskCache> disk) {
    return std::make_shared<PreviewCache>(Key{}, budget, std::move(disk));
}

PreviewCache::PreviewCache(Key, std::size_t budget, std::shared_ptr<disk::DiskCache> disk)
    : disk_(std::move(disk)),
      live_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      lru_(budget),
      pending_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

PreviewCache::~PreviewCache() {
    {
        std::lock_guard writer(writer_lock_);
        // The sender must go before the join: the writer's loop ends only when recv gives nothing.
        writer_.reset();
    }
    if (writer_thread_.joinable()) writer_thread_.join();
}

std::uint64_t PreviewCache::generation() const {
    std::shared_lock guard(generation_lock_);
    return generation_.value_or(RETIRED);
}

SharedImage PreviewCache::get(const Hash128& key) { return get_at(generation(), key); }

bool PreviewCache::live(std::uint64_t generation) const noexcept {
    // RETIRED is refused by name because live_ itself holds it after retire, and a plain
    // comparison would then match.
    return generation != RETIRED && live_->load(std::memory_order_acquire) == generation;
}

// Static, with all it needs passed in, so the writer thread can run it without the cache object.
// The generation is asked twice: here, to spare a stale image the encoding, and again by the disk
// cache when it places the file, to catch a clear in between.
void PreviewCache::write_live(disk::DiskCache& disk, const Counter& live, std::uint64_t generation, const Hash128& key,
                              const raster::Rgba8Image& image) {
    const auto still_live = [&live, generation] {
        return generation != RETIRED && live->load(std::memory_order_acquire) == generation;
    };
    if (still_live()) disk.put(key, image, still_live);
}

void PreviewCache::write_to_disk(std::uint64_t generation, const Hash128& key, const raster::Rgba8Image& image) {
    if (disk_) write_live(*disk_, live_, generation, key, image);
}

SharedImage PreviewCache::get_at(std::uint64_t generation, const Hash128& key) {
    {
        std::shared_lock guard(generation_lock_);
        if (!generation_ || *generation_ != generation) return nullptr;
        // An exclusive lock even for a lookup, since a hit changes the recency order.
        std::lock_guard lru(lru_lock_);
        if (const SharedImage* hit = lru_.get(key)) return *hit;
    }
    if (!disk_) return nullptr;
    // Read with neither lock held, so a slow file holds up no clear. If generation 4 is cleared to
    // 5 meanwhile, the image read for 4 is dropped below.
    auto image = disk_->get(key);
    if (!image) return nullptr;
    const std::size_t cost = image_cost(*image);
    auto shared = std::make_shared<const raster::Rgba8Image>(std::move(*image));
    std::shared_lock guard(generation_lock_);
    // A clear while the file was read: it was of the generation before.
    if (!generation_ || *generation_ != generation) return nullptr;
    std::lock_guard lru(lru_lock_);
    lru_.insert(key, shared, cost);
    return shared;
}

void PreviewCache::put_at(std::uint64_t generation, const Hash128& key, SharedImage image) {
    if (!image) return;
    // The disk write runs on the calling thread before any lock is taken, so the generation is
    // compared afresh for the memory insert.
    write_to_disk(generation, key, *image);
    const std::size_t cost = image_cost(*image);
    std::shared_lock guard(generation_lock_);
    if (!generation_ || *generation_ != generation) return;
    std::lock_guard lru(lru_lock_);
    lru_.insert(key, std::move(image), cost);
}

// Memory comes first, so the image can be found before its file exists; a stale generation returns
// before anything is queued.
void PreviewCache::put_deferred_at(std::uint64_t generation, const Hash128& key, SharedImage image) {
    if (!image) return;
    const std::size_t cost = image_cost(*image);
    {
        std::shared_lock guard(generation_lock_);
        if (!generation_ || *generation_ != generation) return;
        std::lock_guard lru(lru_lock_);
        lru_.insert(key, image, cost);
    }
    if (!disk_) return;
    if (!fits_backlog(pending_->load(), cost)) {
        base::log::debug(TARGET, "preview cache: disk writes are behind; this one is skipped (the image stays in memory)");
        return;
    }
    std::lock_guard writer(writer_lock_);
    if (!writer_) {
        auto [tx, rx] = channel::make<Write>();
        try {
            // The thread gets its own shared pointers and never the cache itself.
            writer_thread_ = base::spawn_named(
                "zorva-preview-write", [disk = disk_, live = live_, pending = pending_, rx = std::move(rx)]() mutable {
                    write_behind(std::move(disk), std::move(live), std::move(pending), std::move(rx));
                });
        } catch (const std::exception&) {
            base::log::warn(TARGET, "preview cache: could not start the writer thread");
            return;
        }
        // Set only once the thread has started, so after a failed start the next call tries again.
        writer_ = std::move(tx);
    }
    // Counted before sending: the writer subtracts the cost when done, and could otherwise take
    // the unsigned count below zero.
    pending_->fetch_add(cost);
    if (!writer_.send(Write{key, cost, std::move(image), generation})) {
        pending_->fetch_sub(cost);
        writer_.reset();
    }
}

void PreviewCache::write_behind(std::shared_ptr<disk::DiskCache> disk, Counter live, Counter pending,
                                channel::Receiver<Write> requests) {
    while (auto request = requests.recv()) {
        write_live(*disk, live, request->generation, request->key, *request->image);
        // Subtracted only after the write, so the image being written still counts as backlog; a
        // stale request gives its cost back too.
        pending->fetch_sub(request->cost);
    }
}

void PreviewCache::clear() { clear_with_disk(true); }

void PreviewCache::clear_memory() { clear_with_disk(false); }

void PreviewCache::clear_with_disk(bool disk_too) {
    std::unique_lock guard(generation_lock_);
    if (!generation_) return;
    // The exclusive lock means no store sits between its generation check and its insert. The
    // number moves on for a memory-only clear as well, so writes still queued for the old
    // generation are called off.
    generation_ = next_generation(*generation_);
    live_->store(*generation_, std::memory_order_release);
    {
        std::lock_guard lru(lru_lock_);
        lru_.clear();
    }
    // Still under the lock: no job of the new generation reads the disk before its old files
    // are hidden. A write of the old one placed before this is among them; one placed after
    // is called off.
    if (disk_too && disk_) disk_->clear_in_background();
}

void PreviewCache::retire() {
    {
        std::unique_lock guard(generation_lock_);
        generation_.reset();
        live_->store(RETIRED, std::memory_order_release);
        std::lock_guard lru(lru_lock_);
        lru_.clear();
    }
    // Placings asked about from now on are refused through live_; this waits for one that was
    // already allowed.
    if (disk_) disk_->wait_for_placing();
}

std::pair<std::size_t, std::size_t> PreviewCache::mem_usage() const {
    std::lock_guard lru(lru_lock_);
    return {lru_.len(), lru_.used()};
}

std::optional<std::uint64_t> PreviewCache::oldest_tick() const {
    std::lock_guard lru(lru_lock_);
    return lru_.oldest_tick();
}

// Locks separately from oldest_tick, so an entry used between the two calls is no longer the
// oldest and another one goes.
std::optional<std::size_t> PreviewCache::evict_oldest() {
    std::lock_guard lru(lru_lock_);
    return lru_.evict_oldest();
}

void PreviewCache::set_mem_budget(std::size_t bytes) {
    std::lock_guard lru(lru_lock_);
    // A smaller budget evicts at once, though the last entry stays even when it alone exceeds it.
    lru_.set_budget(bytes);
}

std::size_t PreviewCache::mem_budget() const {
    std::lock_guard lru(lru_lock_);
    return lru_.budget();
}

}  // namespace zorva::preview
