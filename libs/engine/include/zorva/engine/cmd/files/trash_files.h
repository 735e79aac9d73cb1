#pragma once
// Which files of photos in Recently Deleted are still a staying photo's file, so that
// emptying Recently Deleted never removes them.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zorva/engine/files/rename/move_fs.h"

namespace zorva::engine::cmd::trash {

// A path as the catalog compares paths: its folder key, folded (one key for every letter
// case and Unicode form of a name).
std::string file_key(std::string_view path);

class StayingFiles {
public:
    explicit StayingFiles(std::span<const std::string> paths);
    // The same key as a staying photo's file, or the same file on the disk (links followed)
    // as a staying photo's file of the same folded name: one file reached by two spellings
    // of its folder.
    bool holds(const std::string& path, rename::MoveFs& disk) const;

private:
    std::unordered_set<std::string> keys_;
    std::unordered_map<std::string, std::vector<std::string>> by_name_;
};

}  // namespace zorva::engine::cmd::trash
