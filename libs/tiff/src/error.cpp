#include "zorva/tiff/error.h"

#include <fmt/format.h>

namespace zorva::tiff {

std::string TiffError::message() const {
    switch (kind) {
        case Kind::BadHeader: return "not a TIFF stream (bad header)";
        case Kind::Truncated: return fmt::format("data truncated at offset {}", position);
        case Kind::Invalid: return fmt::format("invalid TIFF structure: {}", text);
        case Kind::Limit: return fmt::format("resource limit exceeded: {}", text);
        case Kind::MissingTag: return fmt::format("missing required tag {}", tag);
    }
    return {};
}

}  // namespace zorva::tiff
