/*
 * Turns the alternative held in a merge error into text for people and into a coarse kind for
 * callers, each worked out separately from the same variant.
 */
#include "zorva/merge/error.h"

#include <fmt/format.h>

namespace zorva::merge {

std::string MergeError::message() const {
    // std::visit needs an overload for each alternative, so a new one without a match here fails
    // to compile.
    struct Text {
        std::string operator()(const TooFewPhotos& e) const {
            return fmt::format("{} photo(s) selected; at least {} are needed", e.selected, e.needed);
        }
        std::string operator()(const HdrMerge& e) const { return e.message; }
        std::string operator()(const Read& e) const { return "could not read a photo: " + e.message; }
        std::string operator()(const Stitch& e) const { return e.message; }
        std::string operator()(const Cancelled&) const { return "cancelled"; }
        std::string operator()(const Write& e) const { return "could not write the result: " + e.message; }
    };
    return std::visit(Text{}, value_);
}

base::ErrorKind MergeError::kind() const noexcept {
    // A stored kind wins over the alternative, even for Cancelled.
    if (kind_) return *kind_;
    if (std::holds_alternative<Cancelled>(value_)) return base::ErrorKind::Cancelled;
    if (std::holds_alternative<Read>(value_)) return base::ErrorKind::Malformed;
    if (std::holds_alternative<Write>(value_)) return base::ErrorKind::Io;
    // TooFewPhotos, HdrMerge and Stitch end here, as would a new alternative, with no compile
    // error.
    return base::ErrorKind::Invalid;
}

}  // namespace zorva::merge
