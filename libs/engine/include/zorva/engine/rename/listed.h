#pragma once
// Whether paths are there, for planning names: each folder asked about is listed once and
// answers where its listing can tell (a name certainly absent); the disk is asked otherwise
// (listed names, other letter case, unusual or reserved names, folders that cannot be listed).
// Only for planning: the moves never replace a file, so one that came after the listing is
// refused then.

#include <filesystem>
#include <set>
#include <string>

#include "zorva/engine/rename/move_fs.h"
#include "zorva/engine/sync_listing.h"

namespace zorva::engine::rename {

class ListedPaths {
public:
    explicit ListedPaths(MoveFs& disk) : disk_(disk) {}
    bool exists(const std::filesystem::path& path);

private:
    MoveFs& disk_;
    std::set<std::string, std::less<>> tried_;  // folders listed, or whose listing failed
    sync::Listing listing_;
};

}  // namespace zorva::engine::rename
