#pragma once
// Removing the temporary files that this program's processes left behind when they were
// killed or crashed. A temporary name carries the id of the process that made it; the file
// is stale once that process is gone: no process has the id now, or the one that has it
// started after the file last changed (an id used again).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fsx/calls.h"

namespace zorva::fsx {

// The process id in a temporary name of this program: the writers' ".zorva-{pid}-{n}.tmp", and
// the forms earlier versions left on disk, ".{name}.zorva-{pid}-{n}.tmp" (sidecars) and
// ".{name}.bn-partial-{pid}-{n}" (copies of imports and moves). None for any other name.
std::optional<pid_t> temp_owner(std::string_view name);

// Removes from `folder` the regular files under a temporary name of this program whose
// process is gone; answers the names removed. `names` is the folder's listing when the
// caller has read it already.
std::vector<std::string> sweep_stale(const std::filesystem::path& folder, const FileCalls& calls = FileCalls::system());
std::vector<std::string> sweep_stale(const std::filesystem::path& folder, std::span<const std::string> names,
                                     const FileCalls& calls = FileCalls::system());

}  // namespace zorva::fsx
