#pragma once
// The exclusive rename with paths taken from an open folder (AT_FDCWD: the current one).

#include <filesystem>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

IoResult<void> rename_no_replace_at(int folder_fd, const std::filesystem::path& source,
                                    const std::filesystem::path& target);

}  // namespace zorva::fsx
