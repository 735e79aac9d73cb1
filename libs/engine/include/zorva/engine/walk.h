#pragma once
// The folder walker every feature that gathers files from a folder tree uses.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace zorva::engine::walk {

// Folders more than this many levels below the start are not opened.
inline constexpr std::size_t MAX_DEPTH = 31;
// The walk stops after this many entries.
inline constexpr std::size_t MAX_ENTRIES = 1'000'000;

struct Walked {
    std::vector<std::filesystem::path> files;  // kept by the caller's test, in walk order
    bool cut_short = false;                    // MAX_ENTRIES was reached
};

// Depth first: each folder's entries, those beginning with "." left out, in ascending byte
// order of their names, a folder's contents before its next sibling. The walk stays inside
// the named tree: a link to a folder is never followed, and a link to a file counts as a
// file only when that file lies inside the tree too. An entry whose kind can't be read, a
// folder that can't be read and a link that can't be resolved are passed over.
Walked walk(const std::filesystem::path& start, const std::function<bool(const std::filesystem::path&)>& keep);

}  // namespace zorva::engine::walk
