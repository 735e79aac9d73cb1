#pragma once
// Writing whole files so that no reader ever sees half of one: a temporary file
// ".zorva-{pid}-{n}.tmp" in the target's folder, synced, renamed over the target, the
// folder synced. And the opposite promise for new files that must replace nothing:
// write, read back, place under the first free name. Callable from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "zorva/catalog/store/out_stream.h"

namespace zorva::catalog::safe_file {

using fsx::IoError;
using fsx::IoResult;
using store::OutStream;
using store::StreamWriter;

IoResult<void> write_atomic(const std::filesystem::path& target, std::string_view bytes);
IoResult<std::uint64_t> write_atomic_with(const std::filesystem::path& target, const StreamWriter& writer);
// The same steps without any sync, for outputs that can be made again.
IoResult<void> write_atomic_nosync(const std::filesystem::path& target, std::string_view bytes);

// The common step of the three above: answers the bytes written.
IoResult<std::uint64_t> replace_with(const std::filesystem::path& target, bool sync, const StreamWriter& writer);

struct TempFile {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
};
// Writes a temporary file beside `target`; on failure nothing is left behind.
IoResult<TempFile> write_temp(const std::filesystem::path& target, bool sync, const StreamWriter& writer);

// Gives the next candidate path, or none when there are no more.
using NameSource = std::function<std::optional<std::filesystem::path>()>;

// The two system calls that place a new file without replacing anything; tests swap
// them to play volumes without hard links or exclusive renames.
struct PlaceCalls {
    std::function<IoResult<void>(const std::filesystem::path& from, const std::filesystem::path& to)> link;
    std::function<IoResult<void>(const std::filesystem::path& from, const std::filesystem::path& to)> rename_no_replace;
    static PlaceCalls system();
};

// Puts a finished temporary file at `target` without replacing anything there: a hard
// link, else a rename that refuses an existing target, else an exclusive empty placeholder
// that the file then replaces. Answers false when something is at `target` already. After
// a link the temporary file is still there, for the caller to remove.
IoResult<bool> place_no_replace(const std::filesystem::path& temp, const std::filesystem::path& target,
                                const PlaceCalls& calls);

// Writes `bytes` under the first candidate that does not exist, after reading them back
// from a temporary file; answers the path really written. Never replaces a file.
IoResult<std::filesystem::path> write_new_unique(const NameSource& names, std::string_view bytes);
IoResult<std::filesystem::path> write_new_unique(const NameSource& names, std::string_view bytes,
                                                 const PlaceCalls& calls);

// True when both paths exist and are the same file (symbolic links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Syncs a folder's entries; failures are ignored.
void sync_dir(const std::filesystem::path& folder);

}  // namespace zorva::catalog::safe_file
