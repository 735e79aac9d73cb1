#pragma once
// The folder of denoised pictures as a cache: which of its files count as pictures (only the
// names are looked at, never the contents) and the order in which eviction deletes them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace zorva::engine::denoise {

inline constexpr const char* PRODUCT_EXTENSION = ".bndn";

struct ProductFile {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    // None when it could not be read: such a picture counts as made at the epoch.
    std::optional<std::chrono::system_clock::time_point> modified;
};

// The regular files named "*.bndn" in `folder` (a link, a folder or "*.BNDN" is none), in the
// system's order; empty when the folder cannot be read.
std::vector<ProductFile> products_in(const std::filesystem::path& folder);

// Unprotected pictures before protected ones, the least recently modified first in each;
// stable.
void eviction_order(std::vector<ProductFile>& pictures, const std::set<std::filesystem::path>& protected_paths);

}  // namespace zorva::engine::denoise
