/*
 * Adapts the base library's SHA-256 and hex helpers, turning a failed file digest into an I/O
 * ProbeError that carries its `err`.
 */
#include "zorva/faces/hash.h"

#include "zorva/base/sha256.h"

namespace zorva::faces::hash {

std::expected<std::string, onnx::ProbeError> sha256_file(const std::filesystem::path& path) {
    auto digest = base::sha256_file(path);
    if (!digest) return std::unexpected(onnx::ProbeError::io(digest.error().err));
    return std::move(*digest);
}

std::string hex(std::span<const std::uint8_t> bytes) { return base::hex_lower(bytes); }

}  // namespace zorva::faces::hash
