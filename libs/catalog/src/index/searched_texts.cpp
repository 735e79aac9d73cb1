/*
 * Keeps the texts in heap blocks and hands out views into them, with `live_` counting the bytes in
 * use and `held_` the room taken. Blocks come in whole through adopt() or are filled by set(), and
 * pack() copies the live texts into one new block once too much room is stale.
 */
#include "index/searched_texts.h"

#include <algorithm>

namespace zorva::catalog::index::detail {
namespace {

// A block made for changed texts holds at least this many bytes.
constexpr std::size_t CHANGED_BLOCK = std::size_t{64} << 10;

}  // namespace

void SearchedTexts::adopt(std::uint32_t first, std::unique_ptr<std::string> block,
                          const std::vector<std::uint32_t>& ends) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        live_ -= views_[first + i].size();
        // Ends of 3, 3 and 7 give bytes 0 to 2, an empty text and bytes 3 to 6. `views_` must
        // already reach the last of these slots.
        views_[first + i] = std::string_view(block->data() + from, ends[i] - from);
        from = ends[i];
    }
    live_ += block->size();
    held_ += block->capacity();
    blocks_.push_back(std::move(block));
}

void SearchedTexts::set(std::uint32_t slot, std::string_view text) {
    live_ -= views_[slot].size();
    // Emptied before pack() can run, so the replaced text is not copied along.
    views_[slot] = {};
    if (text.empty()) return;
    std::string* last = blocks_.empty() ? nullptr : blocks_.back().get();
    // Appends only where the spare room suffices: a string that reallocated would leave the views
    // into it dangling.
    if (!last || last->capacity() - last->size() < text.size()) {
        // A changed text's old room is given back once the blocks hold more than twice the texts.
        if (held_ > 2 * live_ + CHANGED_BLOCK) pack();
        auto block = std::make_unique<std::string>();
        block->reserve(std::max(CHANGED_BLOCK, text.size()));
        held_ += block->capacity();
        blocks_.push_back(std::move(block));
        last = blocks_.back().get();
    }
    const std::size_t at = last->size();
    last->append(text);
    views_[slot] = std::string_view(last->data() + at, text.size());
    live_ += text.size();
}

void SearchedTexts::pack() {
    auto block = std::make_unique<std::string>();
    block->reserve(live_ + CHANGED_BLOCK);
    std::vector<std::size_t> at(views_.size());
    for (std::size_t i = 0; i < views_.size(); ++i) {
        at[i] = block->size();
        block->append(views_[i]);
    }
    for (std::size_t i = 0; i < views_.size(); ++i) views_[i] = std::string_view(block->data() + at[i], views_[i].size());
    // The old blocks go only now, after the texts have been copied out of them and the views
    // moved.
    blocks_.clear();
    held_ = block->capacity();
    blocks_.push_back(std::move(block));
}

std::size_t SearchedTexts::memory_bytes() const {
    std::size_t bytes = views_.capacity() * sizeof(std::string_view) + blocks_.capacity() * sizeof(void*);
    for (const auto& b : blocks_) bytes += sizeof(std::string) + b->capacity();
    return bytes;
}

}  // namespace zorva::catalog::index::detail
