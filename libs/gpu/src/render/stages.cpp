/*
 * Keeps the buffers of finished render stages on the GPU, so that a later render of the same image
 * can start from them. An entry is found by the identity of its source image together with a
 * sample key, and the oldest entries go once there are more than MAX_ENTRIES. Uploaded source
 * images are held apart from the entries: one in each GpuStages and one for the whole process.
 * Entries, own source and shared source each have their own mutex, and no function holds two of
 * them at once.
 */
#include "zorva/gpu/render/stages.h"

#include <algorithm>
#include <set>

namespace zorva::gpu::render {

namespace {

// The one copy of a large source; the weak reference never keeps the image alive. Kept to the
// end of the process, like the device its buffer belongs to.
struct SharedSource {
    std::mutex lock;
    // The image is watched but the buffer is owned, so the buffer stays allocated after its image
    // has died, until another source replaces it or release_shared_source is called.
    std::optional<std::pair<std::weak_ptr<const raster::RgbImage>, SharedBuf>> held;
};
SharedSource& SHARED_SOURCE() {
    static SharedSource* const s = new SharedSource;
    return *s;
}

// Each distinct buffer once.
class Tally {
public:
    void add(const ctx::Buf* b) {
        // len() counts 4-byte elements, so a buffer of 1000 elements adds 4000 bytes. A null or
        // already seen buffer adds nothing.
        if (b && seen_.insert(b).second) total_ += 4 * std::uint64_t{b->len()};
    }
    void add(const SharedBuf& b) { add(b.get()); }
    template <class K, class T>
    void add(const pipeline::local::Slot<K, T>& slot) {
        if (!slot || !slot->second) return;
        if constexpr (std::is_same_v<T, DarkBuf>)
            add(&slot->second->plane);
        else
            add(slot->second.get());
    }
    std::uint64_t total() const { return total_; }

private:
    std::set<const ctx::Buf*> seen_;
    std::uint64_t total_ = 0;
};

}  // namespace

// Passes the pixels on as one flat run of floats, which relies on a pixel being exactly three
// floats beginning with r. Two pixels give a span of 6 floats; an empty image gives a null span of
// length 0.
ctx::Buf upload_image(const ctx::Gpu& gpu, const raster::RgbImage& image) {
    const auto& px = image.pixels();
    return gpu.upload(std::span<const float>(px.empty() ? nullptr : &px.data()->r, 3 * px.size()));
}

std::uint64_t GpuStages::bytes() const {
    // One tally spans the entries and the source, so a buffer that several entries share is
    // counted once.
    Tally tally;
    {
        const std::lock_guard g(entries_lock_);
        for (const Entry& e : entries_) {
            tally.add(e.sampled);
            tally.add(e.linear);
            tally.add(e.planes.log_l);
            tally.add(e.planes.base);
            tally.add(e.planes.clarity);
            tally.add(e.planes.texture);
            tally.add(e.planes.sharpen);
            tally.add(e.planes.dark);
        }
    }
    const std::lock_guard g(source_lock_);
    if (source_) tally.add(source_->second);
    return tally.total();
}

void GpuStages::clear() {
    // Declared outside the locked block, so the buffers are released only after entries_lock_ is
    // free again.
    std::vector<Entry> dropped;
    {
        const std::lock_guard g(entries_lock_);
        dropped.swap(entries_);
    }
    // Must stand before the guard: locals die in reverse order, so the mutex is unlocked before
    // the image and its buffer are let go.
    std::optional<std::pair<pipeline::Shared<raster::RgbImage>, SharedBuf>> source;
    const std::lock_guard g(source_lock_);
    source.swap(source_);
}

// Returns a copy, which a later store or clear cannot pull away from the caller.
std::optional<Entry> GpuStages::lookup(const pipeline::Shared<raster::RgbImage>& source, std::uint64_t sample_key) const {
    const std::lock_guard g(entries_lock_);
    for (const Entry& e : entries_)
        if (e.source == source && e.sample_key == sample_key) return e;
    return std::nullopt;
}

void GpuStages::store(Entry entry) {
    // Collects replaced and evicted entries, and outlives the guard below so that they are
    // destroyed after the unlock.
    std::vector<Entry> dropped;
    const std::lock_guard g(entries_lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->source == entry.source && it->sample_key == entry.sample_key) {
            dropped.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    entries_.push_back(std::move(entry));
    while (entries_.size() > MAX_ENTRIES) {
        dropped.push_back(std::move(entries_.front()));
        entries_.erase(entries_.begin());
    }
}

std::size_t GpuStages::size() const {
    const std::lock_guard g(entries_lock_);
    return entries_.size();
}

SharedBuf GpuStages::source_copy(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source) {
    const std::lock_guard g(source_lock_);
    if (source_ && source_->first == source) return source_->second;
    // Drops this cache's hold on the old buffer before the upload, so that it does not keep two
    // sources in device memory at once. The lock is held throughout, so callers wanting the same
    // image wait and share one upload.
    source_.reset();
    auto buf = std::make_shared<const ctx::Buf>(upload_image(gpu, *source));
    source_.emplace(source, buf);
    return buf;
}

SharedBuf shared_source_copy(const ctx::Gpu& gpu, const pipeline::Shared<raster::RgbImage>& source) {
    auto& s = SHARED_SOURCE();
    const std::lock_guard g(s.lock);
    // Comparing through the weak pointer, not a raw address, keeps a new image at a dead one's
    // address from matching.
    if (s.held && s.held->first.lock() == source) return s.held->second;
    s.held.reset();
    auto buf = std::make_shared<const ctx::Buf>(upload_image(gpu, *source));
    s.held.emplace(source, buf);
    return buf;
}

std::uint64_t shared_source_bytes() {
    auto& s = SHARED_SOURCE();
    const std::lock_guard g(s.lock);
    return s.held && s.held->second ? 4 * std::uint64_t{s.held->second->len()} : 0;
}

void release_shared_source() {
    std::optional<std::pair<std::weak_ptr<const raster::RgbImage>, SharedBuf>> dropped;
    auto& s = SHARED_SOURCE();
    const std::lock_guard g(s.lock);
    dropped.swap(s.held);
}

}  // namespace zorva::gpu::render
