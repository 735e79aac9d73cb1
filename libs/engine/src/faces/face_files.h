#pragma once
// What the face index and the searched-photos set share in writing their files: the error
// of a failed call, little-endian integers, and the whole-file rewrite.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::engine::faces_index {

// "{path}: {system text}", of the system error's kind.
base::ErrorCause file_failure(const std::filesystem::path& path, int err);

inline void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline std::uint64_t get_le(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Replaces the file with `bytes` through a temporary file beside it, synced before the
// rename, the folder synced after; `before_rename`, when set, runs just before the rename.
std::expected<void, base::ErrorCause> rewrite_whole(const std::filesystem::path& path, std::string_view bytes,
                                                    const std::function<void()>& before_rename);

}  // namespace zorva::engine::faces_index
