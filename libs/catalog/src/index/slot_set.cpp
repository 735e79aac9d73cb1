/*
 * Holds a set of slots as a sorted list or as bits, with `dense_` telling which form is in use and
 * `count_` kept by hand in both. Edits work on the current form and then test whether the other
 * has become worthwhile; to_bits() and to_list() do the change. The appending methods trust their
 * caller that new slots lie above the members, and check neither order nor repeats.
 */
#include "index/slot_set.h"

#include <algorithm>

namespace zorva::catalog::index::detail {
namespace {

// A list becomes bits once it holds more slots than a 32nd of the bits' range (its four bytes a
// member then outweigh the range's bits), and a list again below half of that, so that a set
// near the line does not change form at every edit.
constexpr std::size_t MIN_DENSE = 512;

// For a range of 100000, a list turns into bits at 3125 members, and bits turn back into a list at
// 1562 or fewer.
bool worth_bits(std::size_t count, std::size_t range) { return count >= MIN_DENSE && count * 32 >= range; }
bool worth_list(std::size_t count, std::size_t range) { return count < MIN_DENSE / 2 || count * 64 < range; }

}  // namespace

void SlotSet::insert(std::uint32_t slot) {
    if (dense_) {
        const std::size_t w = slot / 64;
        // Grows an eighth past the need so that rising slots do not resize each time: slot 6400 is
        // in word 100, and 113 words are made.
        if (w >= bits_.size()) bits_.resize(w + 1 + w / 8, 0);
        const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
        if (!(bits_[w] & bit)) {
            bits_[w] |= bit;
            ++count_;
        }
        return;
    }
    const auto it = std::lower_bound(list_.begin(), list_.end(), slot);
    if (it != list_.end() && *it == slot) return;
    list_.insert(it, slot);
    ++count_;
    if (worth_bits(count_, static_cast<std::size_t>(list_.back()) + 1)) to_bits();
}

// The count rises without a look at what is there, so a slot already held would be counted twice.
void SlotSet::append(std::uint32_t slot) {
    if (dense_) {
        const std::size_t w = slot / 64;
        if (w >= bits_.size()) bits_.resize(w + 1 + w / 8, 0);
        bits_[w] |= std::uint64_t{1} << (slot % 64);
    } else {
        list_.push_back(slot);
    }
    ++count_;
    if (!dense_ && worth_bits(count_, static_cast<std::size_t>(slot) + 1)) to_bits();
}

void SlotSet::append_all(std::span<const std::uint32_t> slots) {
    if (slots.empty()) return;
    // The form is chosen from the size after adding, so a large batch never passes through the
    // list.
    if (!dense_ && !worth_bits(count_ + slots.size(), static_cast<std::size_t>(slots.back()) + 1)) {
        list_.insert(list_.end(), slots.begin(), slots.end());
        count_ += slots.size();
        return;
    }
    // Many at once: straight into the bits, made room for once.
    make_dense();
    const std::size_t w = slots.back() / 64;
    if (w >= bits_.size()) bits_.resize(w + 1 + w / 8, 0);
    for (const std::uint32_t s : slots) bits_[s / 64] |= std::uint64_t{1} << (s % 64);
    count_ += slots.size();
}

void SlotSet::append_shifted(const SlotSet& other, std::uint32_t offset) {
    if (other.empty()) return;
    if (!other.dense_) {
        std::vector<std::uint32_t> slots(other.list_);
        for (auto& slot : slots) slot += offset;
        append_all(slots);
        return;
    }
    make_dense();
    // An offset of 70 is one word and 6 bits: member 63 leaves the top of its word and lands as
    // bit 5 of word 2, which is slot 133.
    const std::size_t at = offset / 64, shift = offset % 64;
    // One word more than the other set has takes the bits carried out of its last word.
    const std::size_t words = at + other.bits_.size() + 1;
    if (bits_.size() < words) bits_.resize(words + words / 8, 0);
    for (std::size_t w = 0; w < other.bits_.size(); ++w) {
        const std::uint64_t word = other.bits_[w];
        bits_[at + w] |= word << shift;
        // Shifting a 64-bit word by 64 is undefined, so an offset of whole words carries nothing.
        if (shift != 0) bits_[at + w + 1] |= word >> (64 - shift);
    }
    count_ += other.count_;
    if (worth_list(count_, bits_.size() * 64)) to_list();
}

void SlotSet::assign_bits(std::span<const std::uint64_t> words) {
    // to_list() adds to the list as it stands, so old members have to go first.
    list_.clear();
    bits_.assign(words.begin(), words.end());
    dense_ = true;
    count_ = 0;
    for (const std::uint64_t w : bits_) count_ += static_cast<std::size_t>(__builtin_popcountll(w));
    if (worth_list(count_, bits_.size() * 64)) to_list();
}

void SlotSet::erase(std::uint32_t slot) {
    if (dense_) {
        const std::size_t w = slot / 64;
        if (w >= bits_.size()) return;
        const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
        if (bits_[w] & bit) {
            bits_[w] &= ~bit;
            --count_;
            // The words do not shrink as members go, so the range measured here is that of the
            // words held, not of the highest member left.
            if (worth_list(count_, bits_.size() * 64)) to_list();
        }
        return;
    }
    const auto it = std::lower_bound(list_.begin(), list_.end(), slot);
    if (it == list_.end() || *it != slot) return;
    list_.erase(it);
    --count_;
    if (list_.empty()) list_.shrink_to_fit();
}

bool SlotSet::contains(std::uint32_t slot) const {
    if (dense_) {
        const std::size_t w = slot / 64;
        return w < bits_.size() && (bits_[w] >> (slot % 64)) & 1u;
    }
    return std::binary_search(list_.begin(), list_.end(), slot);
}

std::uint32_t SlotSet::first() const {
    if (!dense_) return list_.front();
    for (std::size_t w = 0; w < bits_.size(); ++w)
        if (bits_[w]) return static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits_[w])));
    return 0;
}

void SlotSet::mark(std::vector<std::uint64_t>& bits) const {
    if (dense_) {
        // Spare words past the last member may make this set longer than `bits`, hence the shorter
        // length. The list form has no such limit and needs `bits` to reach its last member.
        const std::size_t n = std::min(bits.size(), bits_.size());
        for (std::size_t w = 0; w < n; ++w) bits[w] |= bits_[w];
        return;
    }
    for (const std::uint32_t s : list_) bits[s / 64] |= std::uint64_t{1} << (s % 64);
}

std::size_t SlotSet::memory_bytes() const {
    return list_.capacity() * sizeof(std::uint32_t) + bits_.capacity() * sizeof(std::uint64_t);
}

void SlotSet::make_dense() {
    if (dense_) return;
    // to_bits() reads the last member, so an empty list just switches form.
    if (list_.empty()) {
        dense_ = true;
    } else {
        to_bits();
    }
}

void SlotSet::to_bits() {
    const std::size_t range = static_cast<std::size_t>(list_.back()) + 1;
    // Rounds up to whole words and adds an eighth: a last member of 16383 needs 256 words and gets
    // 288.
    bits_.assign((range + 63) / 64 + (range + 63) / 64 / 8, 0);
    for (const std::uint32_t s : list_) bits_[s / 64] |= std::uint64_t{1} << (s % 64);
    list_.clear();
    list_.shrink_to_fit();
    dense_ = true;
}

void SlotSet::to_list() {
    list_.reserve(count_);
    // for_each() picks the form by `dense_`, so the flag may change only after the bits have been
    // read.
    for_each([&](std::uint32_t s) { list_.push_back(s); });
    bits_.clear();
    bits_.shrink_to_fit();
    dense_ = false;
}

}  // namespace zorva::catalog::index::detail
