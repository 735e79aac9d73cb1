#pragma once
// The photo files an import takes from the paths it was given: folders walked for supported
// files, files taken as given.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "zorva/engine/files/walk.h"

namespace zorva::engine::import {

// What a walk passed over and why, for the user to see.
struct Skipped {
    std::string path;  // as text
    std::string reason;
    friend bool operator==(const Skipped&, const Skipped&) = default;
};

struct Expanded {
    // The system's own bytes, so that each names its file (a name that is not text is refused
    // later, with its bytes shown); the first of each kept.
    std::vector<std::string> files;
    bool truncated = false;          // a walk stopped at a limit
    std::vector<Skipped> skipped;    // links to folders outside the chosen folder, in walk order
};

// The same expansion one source at a time, so that an import can begin on its first files
// before it has looked at the last source: together the calls give exactly the files (and
// the truncation) that `expand_noting` gives for all the sources.
class SourceExpander {
public:
    // `several`: more than one source will come, so a file met twice is left out again.
    SourceExpander(std::optional<std::filesystem::path> skip, std::size_t max_depth, std::size_t max_entries,
                   walk::Listener noting, bool several);
    // Appends the files of one more source to `out`; their number.
    std::size_t next(const std::filesystem::path& source, std::vector<std::string>& out);
    bool truncated() const { return truncated_; }
    // What the walks so far passed over; each is also logged.
    std::vector<Skipped>& skipped() { return skipped_; }

private:
    std::optional<std::filesystem::path> skip_;
    std::size_t max_depth_, max_entries_;
    walk::Listener noting_;
    bool several_;
    bool truncated_ = false;
    std::vector<Skipped> skipped_;
    std::unordered_set<std::string> seen_;
};

// Each source in order: the one equal to `skip` left out, a folder walked (with `skip`, the
// limits and `noting` as the listener) for supported files outside package folders such as
// "X.photoslibrary", anything else added as given. A walk cut short is logged, and so is
// every link it did not follow out of the chosen folder.
Expanded expand_noting(std::span<const std::filesystem::path> sources, const std::optional<std::filesystem::path>& skip,
                       std::size_t max_depth, std::size_t max_entries, const walk::Listener& noting);

}  // namespace zorva::engine::import
