#include "zorva/json/repeated_texts.h"

#include <algorithm>
#include <utility>

namespace zorva::json {

const std::string* RepeatedTexts::find(const void* value) const {
    for (const auto& e : entries_)
        if (e.value.get() == value) return &e.text;
    return nullptr;
}

const std::string& RepeatedTexts::add(std::shared_ptr<const void> value, std::string text) {
    std::size_t bytes = text.size();
    // Newest last; drop from the front while over either bound.
    std::size_t keep_from = entries_.size();
    while (keep_from > 0 && entries_.size() - keep_from + 1 < MAX_ENTRIES &&
           bytes + entries_[keep_from - 1].text.size() <= MAX_BYTES) {
        bytes += entries_[keep_from - 1].text.size();
        --keep_from;
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(keep_from));
    entries_.push_back({std::move(value), std::move(text)});
    return entries_.back().text;
}

}  // namespace zorva::json
