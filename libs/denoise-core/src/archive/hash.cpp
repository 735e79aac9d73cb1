/*
 * Gives a file's SHA-256 digest and the lowercase hex of bytes through the base library, wrapping
 * a failed read's errno in a ReadError.
 */
#include "zorva/denoise_core/archive/hash.h"

#include "zorva/base/sha256.h"

namespace zorva::denoise_core::hash {

std::expected<std::string, ReadError> sha256_file(const std::filesystem::path& path) {
    auto digest = base::sha256_file(path);
    if (!digest) return std::unexpected(ReadError(std::error_code(digest.error().err, std::system_category())));
    return std::move(*digest);
}

std::string hex(std::span<const std::uint8_t> bytes) { return base::hex_lower(bytes); }

}  // namespace zorva::denoise_core::hash
