#pragma once
// A file name split at its last "." into stem and extension, as the tokens read it.

#include <string_view>

namespace zorva::naming {

struct NameParts {
    std::string_view stem;
    std::string_view ext;  // without the dot; empty when there is none
};

// A name whose only "." starts it, or that has none, is all stem.
inline NameParts split_file_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace zorva::naming
