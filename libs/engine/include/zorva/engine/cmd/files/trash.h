#pragma once
// Emptying Recently Deleted: its photos leave the catalog for good and, when asked, their
// original files and XMP sidecars leave the disk, but only files the library can tell are still
// the photos' own. What "library.emptyRecentlyDeleted" plans, checks and deletes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/fsx/io_error.h"

namespace zorva::fsx {
struct FileCalls;
}
namespace zorva::engine {
using fsx::FileCalls;
}

namespace zorva::engine::cmd::trash {

// An original file that emptying may delete.
struct GoneFile {
    std::string path;
    std::optional<std::string> hash;  // the photo's stored hash
    std::uint64_t size = 0;           // its recorded size
    friend bool operator==(const GoneFile&, const GoneFile&) = default;
};

struct Plan {
    std::vector<catalog::model::PhotoId> ids;  // every deleted photo, ascending
    std::vector<GoneFile> gone;  // their files that no kept photo uses, each once
    std::vector<std::pair<std::string, std::uint64_t>> kept;  // kept photos' paths and sizes
    std::unordered_set<std::string> stems;  // the stem keys of the kept paths
};

// The path key of the photo's stem-named sidecar.
std::string stem_key(std::string_view path);

Plan plan(const Session& s);

// Deletes the photo's file or one of its sidecars and nothing else: a path that is neither the
// recorded path nor one of its sidecar names is refused. True when a file was deleted, false
// when there was none.
fsx::IoResult<bool> remove(const FileCalls& calls, const std::string& photo_path, const std::filesystem::path& target);

// Empties Recently Deleted; with `delete_files` also deletes what the checks allow.
Outcome empty(Session& s, bool delete_files);

}  // namespace zorva::engine::cmd::trash
