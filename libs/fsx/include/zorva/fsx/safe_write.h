#pragma once
// Writing whole files so that no reader ever sees half of one: a temporary file beside the
// target (temp_file.h), written, synced, renamed over the target, the folder synced. And the
// opposite promise for new files that must replace nothing: placed only where nothing is.
// Callable from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "zorva/fsx/calls.h"
#include "zorva/fsx/out_stream.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::fsx {

// Replaces `target` with `bytes`. A regular file's permission bits are kept (never its
// set-user-id bits); anything but a regular file at the target is refused (InvalidInput
// "{path} is not a regular file"). On failure the target is as it was and no temporary file
// is left; once renamed, a folder that can't be synced is no failure.
IoResult<void> replace(const std::filesystem::path& target, std::string_view bytes, Sync sync = Sync::Yes,
                       const FileCalls& calls = FileCalls::system());
// The same with the contents streamed through a 1 MiB buffer; answers the bytes written.
IoResult<std::uint64_t> replace_with(const std::filesystem::path& target, const StreamWriter& writer,
                                     Sync sync = Sync::Yes, const FileCalls& calls = FileCalls::system());

// Writes `bytes` as a new file at `target`, placed only when nothing is there then (not even
// a dangling link): false otherwise, with nothing left behind.
IoResult<bool> write_new(const std::filesystem::path& target, std::string_view bytes, Sync sync = Sync::Yes,
                         const FileCalls& calls = FileCalls::system());

// Gives the next candidate path, or none when there are no more.
using NameSource = std::function<std::optional<std::filesystem::path>()>;

// Writes `bytes` under the first candidate that does not exist, after reading them back from
// the synced temporary file ("the written file reads back different (failing drive or
// connection?)" when they differ); answers the path really written. Never replaces a file.
IoResult<std::filesystem::path> write_new_unique(const NameSource& names, std::string_view bytes,
                                                 const FileCalls& calls = FileCalls::system());

}  // namespace zorva::fsx
