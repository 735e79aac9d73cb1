#pragma once
// The stage cache of one view: the sampled image, the noise-reduced image and the prepared
// planes of its recent renders, so that the next render of the same photo in that view skips
// them. Images are shared, never copied; an entry's source is held only for its identity.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <vector>

#include "zorva/pipeline/local/prepare.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {

struct CacheEntry {
    local::Planes planes;  // filled by prepare; they carry their nr_key and linear_key
    Shared<raster::RgbImage> source;  // compared by identity only
    Shared<raster::RgbImage> sampled;
    std::uint64_t sample_key = 0;
    std::uint64_t nr_key = 0;
    Shared<raster::RgbImage> nr;
};

class StageCache {
public:
    // The display slots make theirs with a limit of 2.
    explicit StageCache(std::size_t limit = 2) : limit_(limit) {}

    // A copy of the first entry with this sample key made from this very source image.
    std::optional<CacheEntry> lookup(std::uint64_t sample_key, const Shared<raster::RgbImage>& source) const;
    // Replaces the entry of the same key and source (or appends), then drops the oldest
    // entries beyond the limit.
    void store(CacheEntry entry);
    // Bytes of the distinct stage images the entries hold (sources and extension not counted).
    std::uint64_t bytes() const;
    // Drops every entry, then the extension.
    void clear();
    std::size_t limit() const noexcept { return limit_; }
    std::size_t size() const;

    // The shared T of the extension slot, made (replacing another type's value) when missing.
    template <class T>
    std::shared_ptr<T> extension() {
        const std::lock_guard lock(ext_mutex_);
        if (!ext_ || ext_type_ != std::type_index(typeid(T))) {
            ext_ = std::make_shared<T>();
            ext_type_ = std::type_index(typeid(T));
        }
        return std::static_pointer_cast<T>(ext_);
    }
    // The shared T of the extension slot when it holds one; never makes one.
    template <class T>
    std::shared_ptr<T> peek_extension() const {
        const std::lock_guard lock(ext_mutex_);
        if (!ext_ || ext_type_ != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(ext_);
    }

private:
    // Two independent locks, never held together nor while a stage computes.
    mutable std::mutex ext_mutex_;
    std::shared_ptr<void> ext_;
    std::type_index ext_type_{typeid(void)};
    mutable std::mutex entries_mutex_;
    std::vector<CacheEntry> entries_;  // oldest first
    std::size_t limit_;
};

}  // namespace zorva::pipeline
