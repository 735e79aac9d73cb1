#pragma once
// The SHA-256 of a file, streamed through one 1 MiB buffer, as 64 lower-case hexadecimal
// digits: the one digest routine of the program. Model downloads and model folders compare
// these texts byte for byte, so the form never changes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zorva::base {

// Where a digest of a file failed: the step and the system's error number.
struct Sha256Failure {
    enum class Step : std::uint8_t { Open, Read };
    Step step = Step::Open;
    int err = 0;
};

// The digest of the file's whole content; never holds more than 1 MiB of it.
std::expected<std::string, Sha256Failure> sha256_file(const std::filesystem::path& path);

// Every byte as two lower-case hexadecimal digits, in order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace zorva::base
