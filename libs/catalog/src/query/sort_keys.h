#pragma once
// The browser's sort computed on compact keys. Each photo's order is spelled as a row of
// 64-bit words (the sort value, then the tie-breaks: import date, lowered name, id), taken
// once as the photo is added. The bits that differ between any two rows are then packed
// into as few words as they fill, and the photos are sorted by radix on those; a text keeps
// only its first 24 bytes and a length word, so where two long texts agree on those, their
// photos fall back on Sort::order() itself. The result is exactly the order of order().

#include <array>
#include <cstdint>
#include <vector>

#include "zorva/base/large_pages.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/query/sort.h"

namespace zorva::catalog::query::detail {

class SortKeys {
public:
    // `expected`: about how many photos will be added (room is set aside for them).
    SortKeys(const Sort& sort, std::size_t expected);

    // Asks for the fields add() reads, some photos before adding them: the record first,
    // the texts it points to a few photos later.
    void fetch_record(const model::Photo& photo) const;
    void fetch_texts(const model::Photo& photo) const;

    // The photo stays alive and unchanged until arrangement() returns.
    void add(const model::Photo& photo);
    std::size_t size() const { return photos_.size(); }
    const model::Photo* photo(std::size_t i) const { return photos_[i]; }
    // The id of the photo added i-th.
    model::PhotoId id(std::size_t i) const { return model::PhotoId{rows_[(i + 1) * width_ - 1] ^ flip_}; }

    // The order of the added photos: the first in order is the photo added result[0]-th.
    base::ScratchVec<std::uint32_t> arrangement() const;

private:
    enum class Part : std::uint8_t { Captured, Imported, Edited, Name, Rating, FileSize, Random, Id };

    const Sort& sort_;
    std::vector<Part> parts_;
    static constexpr std::size_t MAX_WIDTH = 16;

    std::size_t width_ = 0;  // words in a row
    std::vector<std::size_t> length_words_;  // the columns holding a text's length
    std::uint64_t flip_ = 0;  // inverts every word of a descending order
    base::ScratchVec<std::uint64_t> rows_;
    base::ScratchVec<const model::Photo*> photos_;
    std::array<std::uint64_t, MAX_WIDTH> differ_{};  // per column: the bits in which some row differs from the first
    std::array<bool, MAX_WIDTH> long_text_{};  // per length word: some text is longer than its kept bytes

    friend class Packed;
};

}  // namespace zorva::catalog::query::detail
