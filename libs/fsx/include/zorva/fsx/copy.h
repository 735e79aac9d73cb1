#pragma once
// The one way a file's contents are copied to a new file: the bytes, then the original's
// modification time and permission bits.

#include <filesystem>

#include "zorva/fsx/calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

// Copies every byte of `from` into the open, empty file `out`, gives `out` the modification
// time and permission bits of `from` (never its set-user-id bits; a volume that keeps neither
// is no failure), syncs it and drops its cached pages, so that what is read of it next comes
// from the disk. An error names the step ("write the copy") and the system's text, no path:
// the caller names the files.
IoResult<void> copy_into(const FileCalls& calls, const std::filesystem::path& from, int out);

}  // namespace zorva::fsx
