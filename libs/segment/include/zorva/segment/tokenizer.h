#pragma once
// The byte-level BPE tokenizer of the text encoder: a short description of what to select
// becomes 32 token ids and their attention mask. Built once from the model folder's
// "vocab.json" and "merges.txt", then only read (encode may run on any thread).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorva/segment/error.h"

namespace zorva::segment::tokenizer {

inline constexpr std::uint32_t START_ID = 49406;
// Also the padding id and the id of a symbol the vocabulary lacks.
inline constexpr std::uint32_t END_ID = 49407;
inline constexpr std::size_t CONTEXT = 32;

using Vocabulary = std::unordered_map<std::string, std::uint32_t>;

struct Encoded {
    std::vector<std::uint32_t> ids;  // CONTEXT entries
    std::vector<bool> mask;          // CONTEXT entries, true for a real token
};

class Tokenizer {
public:
    // Reads "vocab.json" and "merges.txt" from the model folder.
    static std::expected<Tokenizer, Error> load(const std::filesystem::path& folder);
    // Cannot fail: merge lines that do not fit are skipped.
    Tokenizer(Vocabulary vocabulary, std::string_view merges);

    Encoded encode(std::string_view text) const;

    // The words the text splits into after normalisation, as UTF-8.
    static std::vector<std::string> words(std::string_view text);

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept;
    };

    // The ids of one word's final symbols, appended to `out`.
    void encode_word(const std::string& word, std::vector<std::uint32_t>& out) const;

    std::array<std::string, 256> bytes_;
    Vocabulary vocabulary_;
    std::unordered_map<std::pair<std::string, std::string>, std::uint32_t, PairHash> ranks_;
};

}  // namespace zorva::segment::tokenizer
