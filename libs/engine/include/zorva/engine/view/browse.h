#pragma once
// A folder on disk browsed in place, outside the library, and whether the photos of its
// subfolders are shown too.
//
// JSON: {"path": text, "subfolders": boolean}; both keys optional (empty path, false),
// other keys skipped, a repeated key refused; also the array [path, subfolders].

#include <string>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::engine::view {

struct Browse {
    std::string path;
    bool subfolders = false;
    friend bool operator==(const Browse&, const Browse&) = default;
};

constexpr auto json_record(std::type_identity<Browse>) {
    return json::record("Browse", json::field("path", &Browse::path), json::field("subfolders", &Browse::subfolders));
}

// `Browse { path: "/a", subfolders: true }`, the path quoted: differs whenever the value does.
std::string debug_text(const Browse& browse);

}  // namespace zorva::engine::view
