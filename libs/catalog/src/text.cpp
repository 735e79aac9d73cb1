/*
 * Folds text for searching, looks for a word in a photo's texts and keywords, and tells from a
 * file name what kind of merge made it. The search word must come already folded.
 */
#include "zorva/catalog/query/text.h"

#include "query/folded_search.h"
#include "zorva/base/unicode.h"

namespace zorva::catalog::query {

std::string fold_text(std::string_view text) { return base::to_lower(base::nfc(text)); }

bool detail::text_matches(const PhotoText& photo, const Needle& folded_word) {
    const auto hit = [&](std::string_view text) { return contains_folded(text, folded_word); };
    for (std::string_view text :
         {photo.file_name, photo.title, photo.caption, photo.camera, photo.lens, photo.location, photo.format})
        if (hit(text)) return true;
    for (const auto& keyword : photo.keywords)
        if (hit(keyword)) return true;
    return false;
}

bool text_matches(const PhotoText& photo, std::string_view folded_word) {
    return detail::text_matches(photo, detail::Needle(std::string(folded_word)));
}

// "IMG_2-HDR 3.jpg" loses its extension, is lower-cased and sheds "3" and the space, leaving
// "img_2-hdr", so the kind is "hdr". A stem of nothing but digits, spaces and dashes has no kind.
std::optional<std::string_view> merged_kind(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    std::string stem(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
    if (stem.empty()) return std::nullopt;
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Numbering added to a merge result's name ("-2", " 3") is not part of its kind.
    while (!stem.empty()) {
        const char c = stem.back();
        if (c != ' ' && c != '-' && !(c >= '0' && c <= '9')) break;
        if (stem.size() == 1) return std::nullopt;
        stem.pop_back();
    }
    const std::string_view s = stem;
    // Tested before "-pano", which such a stem ends with too and which would call it a plain
    // panorama.
    if (s.ends_with("-hdr-pano")) return "hdrPanorama";
    if (s.ends_with("-hdr")) return "hdr";
    if (s.ends_with("-pano")) return "panorama";
    return std::nullopt;
}

}  // namespace zorva::catalog::query
