#pragma once
// The folder of denoised pictures as a cache: which of its files are pictures, with their
// sizes and times. Usage, eviction and clearing are `Session` methods (session.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorva::engine::denoise {

struct ProductFile {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    std::filesystem::file_time_type modified;
};

// The regular files named "{key}.bndn" in the folder, in the system's order; nothing when the
// folder cannot be read.
std::vector<ProductFile> products_in(const std::filesystem::path& folder);

}  // namespace zorva::engine::denoise
