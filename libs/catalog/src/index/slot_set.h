#pragma once
// A set of small numbers (the query index's slots, one per photo), held as a sorted list
// while it is sparse and as a bit per slot once the list would take more room than the bits.
// Either form takes an insertion or a removal without touching more than a short list: the
// common values live in bits, the rare ones in lists no longer than a few thousand entries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::catalog::index::detail {

class SlotSet {
public:
    void insert(std::uint32_t slot);
    // insert() for a slot above every member.
    void append(std::uint32_t slot);
    // append() for each of these slots, ascending and above every member.
    void append_all(std::span<const std::uint32_t> slots);
    // append_all() for the members of `other`, each `offset` higher.
    void append_shifted(const SlotSet& other, std::uint32_t offset);
    // Makes the members the slots of these bits (one word per 64 slots), in place of any held.
    void assign_bits(std::span<const std::uint64_t> words);
    void erase(std::uint32_t slot);
    bool contains(std::uint32_t slot) const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool dense() const { return dense_; }
    // Any member (the set is not empty).
    std::uint32_t first() const;

    // Every member in ascending order.
    template <class F>
    void for_each(F&& f) const {
        if (!dense_) {
            for (const std::uint32_t s : list_) f(s);
            return;
        }
        for (std::size_t w = 0; w < bits_.size(); ++w)
            for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1)
                f(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
    }
    // Sets the members' bits in `bits` (one word per 64 slots, long enough).
    void mark(std::vector<std::uint64_t>& bits) const;
    const std::vector<std::uint64_t>& words() const { return bits_; }

    std::size_t memory_bytes() const;

private:
    void make_dense();
    void to_bits();
    void to_list();

    std::vector<std::uint32_t> list_;
    std::vector<std::uint64_t> bits_;
    std::size_t count_ = 0;
    bool dense_ = false;
};

}  // namespace zorva::catalog::index::detail
