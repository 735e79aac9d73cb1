// A least-recently-used map bounded by the summed cost of its entries, and the one recency
// counter that every such cache of the program stamps from, so that ticks of different caches
// compare directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace zorva::preview::lru {

// Starts at 1; each stamp takes the current value and increments it.
extern std::atomic<std::uint64_t> TICK;

inline std::uint64_t next_tick() noexcept { return TICK.fetch_add(1, std::memory_order_relaxed); }

template <class K, class V, class Hash = std::hash<K>>
class Lru {
public:
    explicit Lru(std::size_t budget) : budget_(budget) {}

    // Marks the entry as the most recently used.
    V* get(const K& key) {
        if (map_.empty()) return nullptr;
        const auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        const std::uint64_t tick = next_tick();
        auto node = order_.extract(it->second.tick);
        node.key() = tick;
        order_.insert(std::move(node));
        it->second.tick = tick;
        return &it->second.value;
    }

    // Adds or replaces, then evicts the least recently used entries while over budget; the
    // entry just inserted always stays, even when it alone exceeds the budget.
    void insert(K key, V value, std::size_t cost) {
        if (const auto it = map_.find(key); it != map_.end()) {
            order_.erase(it->second.tick);
            used_ -= it->second.cost;
            map_.erase(it);
        }
        const std::uint64_t tick = next_tick();
        order_.emplace(tick, key);
        map_.insert_or_assign(std::move(key), Item{std::move(value), cost, tick});
        used_ += cost;
        shrink();
    }

    // Drops the entry, giving its cost; recency of the others is untouched.
    std::optional<std::size_t> remove(const K& key) {
        const auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        const std::size_t cost = it->second.cost;
        order_.erase(it->second.tick);
        used_ -= cost;
        map_.erase(it);
        return cost;
    }

    // Whether the entry is there, without marking it as used.
    bool contains(const K& key) const { return map_.contains(key); }
    // The entry, without marking it as used.
    const V* peek(const K& key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second.value;
    }

    std::size_t len() const noexcept { return map_.size(); }
    std::size_t used() const noexcept { return used_; }
    std::size_t budget() const noexcept { return budget_; }

    std::optional<std::uint64_t> oldest_tick() const {
        if (order_.empty()) return std::nullopt;
        return order_.begin()->first;
    }

    // Removes the least recently used entry and gives its cost.
    std::optional<std::size_t> evict_oldest() {
        if (order_.empty()) return std::nullopt;
        const auto first = order_.begin();
        const auto it = map_.find(first->second);
        const std::size_t cost = it->second.cost;
        used_ -= cost;
        map_.erase(it);
        order_.erase(first);
        return cost;
    }

    void set_budget(std::size_t budget) {
        budget_ = budget;
        shrink();
    }

    void clear() noexcept {
        map_.clear();
        order_.clear();
        used_ = 0;
    }

private:
    struct Item {
        V value;
        std::size_t cost;
        std::uint64_t tick;
    };

    void shrink() {
        while (used_ > budget_ && map_.size() > 1) evict_oldest();
    }

    std::unordered_map<K, Item, Hash> map_;
    std::map<std::uint64_t, K> order_;
    std::size_t used_ = 0;
    std::size_t budget_;
};

}  // namespace zorva::preview::lru
