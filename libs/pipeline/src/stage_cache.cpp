/*
 * Keeps a bounded list of entries, found by sample key and source together, with the oldest stored
 * at the front. Storing replaces a match and then drops from the front; a lookup does not renew an
 * entry. The entries and the separate ext_ slot each have their own mutex, and the two are never
 * held together. Removed data moves into locals that outlive the lock, so freeing large images
 * does not hold up other threads.
 */
#include "zorva/pipeline/stage_cache.h"

#include <algorithm>
#include <unordered_set>

namespace zorva::pipeline {

std::optional<CacheEntry> StageCache::lookup(std::uint64_t sample_key, const Shared<raster::RgbImage>& source) const {
    const std::lock_guard lock(entries_mutex_);
    for (const CacheEntry& e : entries_)
        if (e.sample_key == sample_key && e.source == source) return e;
    return std::nullopt;
}

void StageCache::store(CacheEntry entry) {
    // The entries dropped here are released after the lock.
    std::vector<CacheEntry> dropped;
    {
        const std::lock_guard lock(entries_mutex_);
        const auto same = [&](const CacheEntry& e) { return e.sample_key == entry.sample_key && e.source == entry.source; };
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (same(*it)) {
                dropped.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        entries_.push_back(std::move(entry));
        // With a limit of 0 the entry just added is dropped as well.
        while (entries_.size() > limit_) {
            dropped.push_back(std::move(entries_.front()));
            entries_.erase(entries_.begin());
        }
    }
}

std::uint64_t StageCache::bytes() const {
    const std::lock_guard lock(entries_mutex_);
    std::unordered_set<const void*> seen;
    std::uint64_t total = 0;
    // Entries can share an image, so each address counts once. A pixel takes 12 bytes for three
    // floats and 4 for one.
    const auto count = [&](const auto& image, std::uint64_t per_pixel) {
        if (image && seen.insert(image.get()).second) total += image->pixel_count() * per_pixel;
    };
    for (const CacheEntry& e : entries_) {
        count(e.sampled, 12);
        count(e.nr, 12);
        const local::Planes& p = e.planes;
        count(p.log_l, 4);
        if (p.base) count(p.base->second, 4);
        for (const auto* slot : {&p.clarity, &p.texture, &p.sharpen})
            if (*slot) count((*slot)->second, 4);
        // Here the pixels sit in a plane inside the pointed-to object, so the count helper does
        // not fit, but the same set prevents double counting.
        if (p.dark && p.dark->second && seen.insert(p.dark->second.get()).second)
            total += p.dark->second->plane.pixel_count() * 4;
        // The blurred chromaticity holds three floats per pixel.
        if (p.chroma) count(p.chroma->second, 12);
    }
    return total;
}

void StageCache::clear() {
    std::vector<CacheEntry> dropped;
    {
        const std::lock_guard lock(entries_mutex_);
        dropped.swap(entries_);
    }
    std::shared_ptr<void> ext;
    {
        // Pointer and type tag change under one lock, so no other holder of it sees a tag that
        // does not match the pointer.
        const std::lock_guard lock(ext_mutex_);
        ext.swap(ext_);
        ext_type_ = std::type_index(typeid(void));
    }
}

std::size_t StageCache::size() const {
    const std::lock_guard lock(entries_mutex_);
    return entries_.size();
}

}  // namespace zorva::pipeline
