#pragma once
// The walker's reading of one folder, and of a whole tree ahead of the walk on the worker
// pool. A read only looks: the walk decides alone, in its own order, what counts (limits,
// links claimed, the folder left out), so reading ahead never changes what it gives.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/files/walk.h"

namespace zorva::engine::walk::detail {

struct FolderRead;

// An entry the walk may go on to: not hidden, its type known.
struct Child {
    std::string path;
    std::size_t order = 0;      // its place among the folder's entries as the system gave them
    FolderRead* ahead = nullptr;  // this folder read ahead of the walk, if it was
    std::uint32_t name_at = 0;  // where the name starts in `path`
    // A link to a folder: 1 + its resolved target's place in FolderRead::targets (0 when it
    // can't be resolved); 0 for anything else.
    std::uint32_t target = 0;
    bool folder = false;
    bool link = false;
};

struct FolderRead {
    bool skipped = false;  // the folder left out (nothing else is then set)
    bool opened = false;
    // Every entry up to the end or up to an unreadable one was read; else the read stopped
    // after `entries`, enough only for a walk that may take fewer.
    bool whole = true;
    bool failed = false;         // an entry could not be read after `entries`
    std::size_t entries = 0;     // entries read, "." and ".." aside
    std::vector<Listed> listing; // all of them in the system's order, when a listener wants them
    std::vector<Child> children; // by name
    std::vector<std::string> targets;  // of the links to folders (few: kept apart)
};

// What decides whether a folder is the one left out, resolved once.
class Skip {
public:
    explicit Skip(const std::optional<std::filesystem::path>& skip);
    bool operator()(const std::string& path) const;

private:
    const std::optional<std::filesystem::path>& skip_;
    std::optional<std::filesystem::path> real_;
};

// Reads `path` (no more than `most` entries; `listed`: keep the listing for a listener).
FolderRead read_folder(const std::string& path, std::size_t most, bool listed);

// All links resolved; none when the path cannot be resolved.
std::optional<std::string> real_path(const std::string& path);

// Whether the resolved `path` is `root` or lies below it (both resolved).
bool inside(std::string_view path, std::string_view root);

// The folders below `root` (resolved: `real_root`) read on the worker pool, level by level,
// down to `max_depth` and up to about `max_entries` entries in all; a folder linked twice is
// read under one of its links, and a link out of the root not at all. Each read is reached
// from its parent's Child::ahead; the root's is the first.
std::deque<FolderRead> read_ahead(const std::string& root, const std::string& real_root, const Skip& skip,
                                  std::size_t max_depth, std::size_t max_entries, bool listed);

}  // namespace zorva::engine::walk::detail
