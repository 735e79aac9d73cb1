#pragma once
// The names and constants of the library folder's catalog files.

#include <cstdint>
#include <string_view>

namespace zorva::catalog::journal {

inline constexpr std::string_view SNAP_FILE = "catalog.snap";
inline constexpr std::string_view LOG_FILE = "catalog.log";
inline constexpr std::string_view FORMAT_TAG = "brennil-catalog";
// Snapshots of this version and older are read; older ones are rewritten in it.
inline constexpr std::uint32_t FORMAT_VERSION = 9;
// A snapshot's number must stay below this.
inline constexpr std::uint64_t SEQ_LIMIT = std::uint64_t{1} << 63;

}  // namespace zorva::catalog::journal
