#pragma once
// Compact texts of shared values that nobody changes once built (develop documents), kept
// by the value's address while one text, or a few written one after another, are made: a
// value met again is copied from its text instead of being written anew. Each entry holds
// its value alive, so no other value can take its address while the text is here.
//
// A text is kept where it was first written when the writer appends straight to a buffer
// the caller shares (`append_text` over a shared buffer, write.h), else in a copy of its own.
// Only compact writers use it: a compact value's bytes do not depend on where it stands.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::json {

class RepeatedTexts {
public:
    // At most this many texts are kept, and at most `MAX_BYTES` of them (the newest stays
    // whatever its size); the oldest go first. A text not kept is only written again.
    static constexpr std::size_t MAX_ENTRIES = 8;
    static constexpr std::size_t MAX_BYTES = std::size_t{64} << 20;

    // The text of the value at `value`, if kept; valid until the next change of its buffer.
    std::optional<std::string_view> find(const void* value) const;
    // Keeps bytes [offset, offset + size) of `buffer` as the text of `value`. The buffer may
    // still change elsewhere (grow at its end), never within those bytes.
    void add(std::shared_ptr<const void> value, std::shared_ptr<const std::string> buffer, std::size_t offset,
             std::size_t size);
    void add(std::shared_ptr<const void> value, std::string text);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }

    // The buffer the writer using these texts appends to, when its caller shares it.
    const std::shared_ptr<std::string>& output() const { return output_; }
    // Sets `output` for one write and puts the previous one back after it.
    class Writing {
    public:
        Writing(RepeatedTexts& texts, std::shared_ptr<std::string> output)
            : texts_(texts), previous_(std::exchange(texts.output_, std::move(output))) {}
        ~Writing() { texts_.output_ = std::move(previous_); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        RepeatedTexts& texts_;
        std::shared_ptr<std::string> previous_;
    };

private:
    struct Entry {
        std::shared_ptr<const void> value;
        std::shared_ptr<const std::string> buffer;
        std::size_t offset = 0, size = 0;
    };
    std::vector<Entry> entries_;
    std::shared_ptr<std::string> output_;
};

}  // namespace zorva::json
