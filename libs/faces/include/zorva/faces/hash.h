#pragma once
// The digest by which face models are recognised and copies checked.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "zorva/faces/onnx/error.h"

namespace zorva::faces::hash {

// The SHA-256 of the file's whole content as 64 lower-case hexadecimal digits; a failed open
// or read is the model reader's Io error.
std::expected<std::string, onnx::ProbeError> sha256_file(const std::filesystem::path& path);

// Every byte as two lower-case hexadecimal digits.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace zorva::faces::hash
