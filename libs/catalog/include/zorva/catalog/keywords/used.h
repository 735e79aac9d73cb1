#pragma once
// The keyword texts on a library's photos, counted once and kept with the folded and
// lower-cased forms the lookups and suggestions compare, so those need not walk every
// photo nor fold every text again on each call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/library_view.h"

namespace zorva::catalog::keywords {

struct UsedKeyword {
    std::string text;    // exactly as stored on the photos
    std::uint64_t count = 0;
    std::string folded;  // query::fold_text
    std::string lower;   // key_of
};

struct UsedKeywords {
    // Each distinct text on counted photos, in the order a walk by ascending photo id
    // first meets it.
    std::vector<UsedKeyword> first_seen;
    // Positions in `first_seen`, in byte order of the text.
    std::vector<std::size_t> by_text;
};

UsedKeywords used_keywords(PhotoWalk photos);

// Whether the path is the ancestor or under it, both given folded.
bool is_under_folded(std::string_view path, std::string_view ancestor);

}  // namespace zorva::catalog::keywords
