#pragma once
// The temporary files that killed processes of this program left, removed from the folders
// the program visits: the library folder and its photos' folders at the library's opening,
// and every folder a synchronisation or an import lists. (Which files are stale, and their
// removal, is zorva/fsx/sweep.h's.)

#include <filesystem>
#include <future>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "zorva/engine/file_calls.h"
#include "zorva/engine/files/walk.h"

namespace zorva::engine::sweep {

// For a walk's listener: sweeps the listed folder when a name in it is a temporary name of
// this program (a listing without one costs no further call).
void listed(const std::filesystem::path& folder, const std::vector<walk::Listed>& listing,
            const FileCalls& calls = FileCalls::system());

// Sweeps every folder below `root` (within the walker's limits), then each of `folders` alone,
// asking `stop` between those; the paths removed.
std::vector<std::string> tree_and_folders(const std::filesystem::path& root, std::span<const std::filesystem::path> folders,
                                          const std::stop_token& stop);

// tree_and_folders on a thread of its own, which nothing waits for (a folder on a volume that
// no longer answers would hold it); ready once it ended. Without a thread to spare nothing is
// swept and it is ready at once: the next opening sweeps.
std::shared_future<void> start(std::filesystem::path root, std::vector<std::filesystem::path> folders,
                               std::stop_token stop);

}  // namespace zorva::engine::sweep
