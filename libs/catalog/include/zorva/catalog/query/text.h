#pragma once
// Text folding and the free-text search of the browser filter.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/catalog/model/compact_text.h"

namespace zorva::catalog::query {

// The one folding of every search, keyword and name comparison of the catalog:
// canonical composition (NFC), then full Unicode lower-casing.
std::string fold_text(std::string_view text);

// The texts of one photo that a search word is looked for in, in search order.
struct PhotoText {
    std::string_view file_name;
    std::string_view title;
    std::string_view caption;
    std::string_view camera;
    std::string_view lens;
    std::string_view location;
    std::string_view format;
    std::span<const model::CompactText> keywords;
};

// Whether the already folded word occurs in the folded form of any of the texts.
bool text_matches(const PhotoText& photo, std::string_view folded_word);

// The kind of merge result a file name marks: "hdr", "panorama" or "hdrPanorama"
// for a stem ending in "-hdr", "-pano" or "-hdr-pano" (ASCII case ignored, trailing
// blanks, hyphens and digits dropped first).
std::optional<std::string_view> merged_kind(std::string_view file_name);

}  // namespace zorva::catalog::query
