/*
 * Remembers the JSON text of recently written values, so that the same object can be given its
 * text again. Values are told apart by address, not by content. Each entry shares ownership of its
 * value, so an address cannot be reused by another object while its entry stands.
 */
#include "zorva/json/repeated_texts.h"

#include <utility>

namespace zorva::json {

// The view points into the entry's buffer and may dangle once a later add() drops that entry.
std::optional<std::string_view> RepeatedTexts::find(const void* value) const {
    for (const auto& e : entries_)
        if (e.value.get() == value) return std::string_view(*e.buffer).substr(e.offset, e.size);
    return std::nullopt;
}

void RepeatedTexts::add(std::shared_ptr<const void> value, std::shared_ptr<const std::string> buffer,
                        std::size_t offset, std::size_t size) {
    std::size_t bytes = size;
    // Newest last; drop from the front while over either bound.
    std::size_t keep_from = entries_.size();
    // The added one counts the new entry. A text larger than MAX_BYTES pushes out all the others
    // but is still stored itself.
    while (keep_from > 0 && entries_.size() - keep_from + 1 < MAX_ENTRIES &&
           bytes + entries_[keep_from - 1].size <= MAX_BYTES) {
        bytes += entries_[keep_from - 1].size;
        --keep_from;
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(keep_from));
    entries_.push_back({std::move(value), std::move(buffer), offset, size});
}

void RepeatedTexts::add(std::shared_ptr<const void> value, std::string text) {
    // Taken first, because the text is moved away in the call below.
    const std::size_t size = text.size();
    add(std::move(value), std::make_shared<const std::string>(std::move(text)), 0, size);
}

}  // namespace zorva::json
