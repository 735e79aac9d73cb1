/*
 * Tells whether a path leads to a file in a given set, first by path key and then by asking the
 * disk about paths with the same folded file name.
 */
#include "zorva/engine/cmd/files/trash_files.h"

#include <filesystem>

#include "zorva/engine/files/missing.h"
#include "zorva/catalog/query/text.h"

namespace zorva::engine::cmd::trash {
namespace {

std::string folded_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    // "/a/B.jpg" is reduced to "B.jpg" before folding; a path without a slash is folded whole.
    return catalog::query::fold_text(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string file_key(std::string_view path) { return engine::missing::path_key(path); }

StayingFiles::StayingFiles(std::span<const std::string> paths) {
    for (const auto& path : paths) {
        keys_.insert(file_key(path));
        // Files in different folders can share a name, so a name leads to a list of paths.
        by_name_[folded_name(path)].push_back(path);
    }
}

bool StayingFiles::holds(const std::string& path, rename::MoveFs& disk) const {
    if (keys_.contains(file_key(path))) return true;
    const auto named = by_name_.find(folded_name(path));
    if (named == by_name_.end()) return false;
    for (const auto& staying : named->second)
        if (disk.same_file(path, staying)) return true;
    return false;
}

}  // namespace zorva::engine::cmd::trash
