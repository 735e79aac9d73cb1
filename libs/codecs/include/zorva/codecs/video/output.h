// The seekable byte sink the video writers write to, and its two forms: a buffered file and
// memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::video {

class Output {
public:
    virtual ~Output() = default;
    virtual std::expected<void, Error> write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::expected<void, Error> seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::expected<void, Error> flush() = 0;
};

// A new file (replaced if present), written through an 8 KiB buffer; closed when destroyed.
class FileOutput final : public Output {
public:
    static std::expected<std::unique_ptr<FileOutput>, Error> create(const std::filesystem::path& path);
    ~FileOutput() override;
    std::expected<void, Error> write(std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    std::expected<void, Error> flush() override;
    // Flushes and closes; the file's last write errors show here.
    std::expected<void, Error> close();

private:
    explicit FileOutput(std::FILE* file);
    std::FILE* file_;
    std::uint64_t position_ = 0;
    std::vector<char> buffer_;
};

class MemoryOutput final : public Output {
public:
    std::expected<void, Error> write(std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    std::expected<void, Error> flush() override { return {}; }
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace zorva::codecs::video
