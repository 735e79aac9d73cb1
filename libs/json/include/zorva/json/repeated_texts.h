#pragma once
// Compact texts of shared values that nobody changes once built (develop documents), kept
// by the value's address while one text, or a few written one after another, are made: a
// value met again is copied from its text instead of being written anew. Each entry holds
// its value alive, so no other value can take its address while the text is here.
//
// Only compact writers use it: a compact value's bytes do not depend on where it stands.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zorva::json {

class RepeatedTexts {
public:
    // At most this many texts are kept, and at most `MAX_BYTES` of them (the newest stays
    // whatever its size); the oldest go first. A text not kept is only written again.
    static constexpr std::size_t MAX_ENTRIES = 8;
    static constexpr std::size_t MAX_BYTES = std::size_t{64} << 20;

    // The text of the value at `value`, if kept.
    const std::string* find(const void* value) const;
    // Keeps `text` as the text of `value`; returns the kept text.
    const std::string& add(std::shared_ptr<const void> value, std::string text);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::shared_ptr<const void> value;
        std::string text;
    };
    std::vector<Entry> entries_;
};

}  // namespace zorva::json
