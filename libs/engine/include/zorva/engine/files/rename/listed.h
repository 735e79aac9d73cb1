#pragma once
// Whether paths are there, for planning names and finding sidecars: each folder asked about
// is listed once and answers where its listing can tell (a name listed exactly as asked, or one
// certainly absent); the disk is asked otherwise (other letter case, unusual or reserved names,
// folders that cannot be listed). Only for planning: the moves never replace a file, so one
// that came after the listing is refused then.

#include <filesystem>
#include <set>
#include <string>

#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/files/sync_listing.h"

namespace zorva::engine::rename {

class ListedPaths {
public:
    explicit ListedPaths(MoveFs& disk) : disk_(disk) {}
    bool exists(const std::filesystem::path& path);
    // Whether the listing shows that nothing is at the path; false where it cannot tell.
    bool absent(const std::filesystem::path& path);

private:
    sync::Answer answer(const std::filesystem::path& path);

    MoveFs& disk_;
    std::set<std::string, std::less<>> tried_;  // folders listed, or whose listing failed
    std::string last_folder_;                    // of the last question
    sync::Listing listing_;
};

}  // namespace zorva::engine::rename
