#pragma once
// Reading a named file whole, and writing one where nobody else can plant a link.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

// Whether the last component of a path may be a link to the file.
enum class Links : std::uint8_t { Follow, Refuse };

inline constexpr std::string_view NOT_REGULAR = "not a regular file";

// The bytes of a regular file (a link to one is followed unless refused) of at most `cap`
// bytes. A FIFO, device or folder, and a refused link, give NOT_REGULAR (InvalidInput)
// without waiting on it; a larger file "{size} bytes is more than the {cap} this file may
// hold"; system errors name no path.
IoResult<std::string> read_regular(const std::filesystem::path& path, std::uint64_t cap,
                                   Links links = Links::Follow);
// The same, as bytes.
IoResult<std::vector<std::uint8_t>> read_regular_bytes(const std::filesystem::path& path, std::uint64_t cap,
                                                       Links links = Links::Follow);

// A folder of this process's own (mode 0700) in the system's temporary folder, made on the
// first call; the same folder for every later call.
IoResult<std::filesystem::path> private_temp_dir();

// Writes the bytes as a new file (mode 0600), never through a link: what was at the path is
// removed first (only a file or link, never a folder) and the file is created exclusively.
IoResult<void> write_fresh(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zorva::fsx
