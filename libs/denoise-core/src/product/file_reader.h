#pragma once
// A file read in order through an 8 KiB buffer, with forward skips.

#include <array>
#include <cstdint>
#include <filesystem>

#include "zorva/denoise_core/product/product.h"

namespace zorva::denoise_core::product::detail {

class FileReader final : public ByteReader {
public:
    static Result<FileReader> open(const std::filesystem::path& path);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&&) = delete;
    FileReader(const FileReader&) = delete;
    ~FileReader() override;

    Result<void> read_exact(std::span<std::uint8_t> into) override;
    // Moves `count` bytes on without reading them.
    Result<void> skip(std::uint64_t count);
    // The length of the open file (not of whatever the path names now).
    Result<std::uint64_t> length() const;

private:
    explicit FileReader(int fd) : fd_(fd) {}

    int fd_ = -1;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t at_ = 0, end_ = 0;
};

}  // namespace zorva::denoise_core::product::detail
