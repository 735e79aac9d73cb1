/*
 * Maps a TIFF failure to a general error kind and a readable message; reason_ decides which of
 * position_, text_ and tag_ goes into the text.
 */
#include "zorva/tiff/error.h"

#include <fmt/format.h>

namespace zorva::tiff {

base::ErrorKind TiffError::kind() const noexcept {
    return reason_ == Kind::Limit ? base::ErrorKind::TooLarge : base::ErrorKind::Malformed;
}

std::string TiffError::message() const {
    switch (reason_) {
        case Kind::BadHeader: return "not a TIFF stream (bad header)";
        case Kind::Truncated: return fmt::format("data truncated at offset {}", position_);
        case Kind::Invalid: return fmt::format("invalid TIFF structure: {}", text_);
        case Kind::Limit: return fmt::format("resource limit exceeded: {}", text_);
        case Kind::MissingTag: return fmt::format("missing required tag {}", tag_);
    }
    // Each case above returns, so only a reason_ outside them gets here.
    return {};
}

}  // namespace zorva::tiff
