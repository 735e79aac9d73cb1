#pragma once
// The photo files an import takes from the paths it was given: folders walked for supported
// files, files taken as given.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/engine/walk.h"

namespace zorva::engine::import {

struct Expanded {
    // The system's own bytes, so that each names its file (a name that is not text is refused
    // later, with its bytes shown); the first of each kept.
    std::vector<std::string> files;
    bool truncated = false;          // a walk stopped at a limit
};

// Each source in order: the one equal to `skip` left out, a folder walked (with `skip`, the
// limits and `noting` as the listener) for supported files outside package folders such as
// "X.photoslibrary", anything else added as given. A walk cut short is logged.
Expanded expand_noting(std::span<const std::filesystem::path> sources, const std::optional<std::filesystem::path>& skip,
                       std::size_t max_depth, std::size_t max_entries, const walk::Listener& noting);

}  // namespace zorva::engine::import
