#pragma once
// A process-wide cache of the last N results of a costly per-picture analysis, by key
// (64-bit by default; any type with ==), oldest first; lookups do not reorder. The lock is held for the lookup and for the append, never while
// computing: two threads missing the same key both compute and both append.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace zorva::pipeline {

template <class V, std::size_t N, class K = std::uint64_t>
class RecentCache {
public:
    template <class Compute>
    V get_or_compute(const K& key, Compute&& compute) {
        {
            std::lock_guard lock(mutex_);
            const auto it =
                std::find_if(entries_.begin(), entries_.end(), [&key](const auto& e) { return e.first == key; });
            if (it != entries_.end()) return it->second;
        }
        computations_.fetch_add(1, std::memory_order_relaxed);
        V value = compute();
        std::lock_guard lock(mutex_);
        entries_.emplace_back(key, value);
        if (entries_.size() > N) entries_.erase(entries_.begin());
        return value;
    }

    // How many values were computed rather than found.
    std::uint64_t computations() const { return computations_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::vector<std::pair<K, V>> entries_;
    std::atomic<std::uint64_t> computations_{0};
};

}  // namespace zorva::pipeline
