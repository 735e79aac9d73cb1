#pragma once
// Model files are known by their SHA-256, as 64 lower-case hexadecimal digits.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "zorva/base/error.h"

namespace zorva::denoise_core::hash {

// The system error that stopped a digest: opening the file, or one of its reads.
class ReadError {
public:
    explicit ReadError(std::error_code code) : code_(code) {}

    const std::error_code& code() const noexcept { return code_; }
    base::ErrorKind kind() const noexcept { return base::kind_of_errno(code_.value()); }
    // The system's text ("No such file or directory").
    std::string message() const { return code_.message(); }

    friend bool operator==(const ReadError&, const ReadError&) = default;

private:
    std::error_code code_;
};

static_assert(base::LibraryError<ReadError>);

// The digest of the file's whole content, streamed 1 MiB at a time.
std::expected<std::string, ReadError> sha256_file(const std::filesystem::path& path);

// Two lower-case hexadecimal digits a byte, in order.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace zorva::denoise_core::hash
