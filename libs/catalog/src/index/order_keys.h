#pragma once
// The kept orders made from one another at a build: every order but the name's breaks its
// ties by the name and then the id, which is the name's order itself, and the capture date
// breaks its ties by the import date first. So the name's order, sorted stably by a key
// alone, is the key's order; the capture date's is the import date's sorted stably by it.
// A date text is packed into one integer whose order is the text's, from the bits in which
// any two of them differ.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "query/key_words.h"

namespace zorva::catalog::index::detail {

// The slots in `order`, sorted stably by `key[slot]`.
std::vector<std::uint32_t> stably_by(const std::vector<std::uint32_t>& order, const std::vector<std::uint64_t>& key);

// Texts, or none, by slot, taken as their leading bytes and their length.
class TextKeys {
public:
    explicit TextKeys(std::size_t slots);
    // The text of the slot; null: none, which comes before every text.
    void set(std::size_t slot, const std::string* text);
    // The file name of the slot, as the sort compares it.
    void set_name(std::size_t slot, std::string_view name);
    // One integer per slot in the texts' order (bytes compared unsigned, a prefix first); none
    // when a text is longer than the bytes kept or the texts differ in more bits than a word
    // holds.
    std::optional<std::vector<std::uint64_t>> packed() const;
    // The same over the slots of several, one after another.
    static std::optional<std::vector<std::uint64_t>> packed(const std::vector<const TextKeys*>& parts);

private:
    // Whether held, then the text's words (query/key_words.h); all 0 when none.
    static constexpr std::size_t WORDS = 1 + query::detail::TEXT_WORDS;
    std::vector<std::uint64_t> rows_;
    std::uint64_t too_long_ = 0;
};

}  // namespace zorva::catalog::index::detail
