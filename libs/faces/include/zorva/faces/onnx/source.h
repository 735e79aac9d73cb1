#pragma once
// The seekable byte sources the protocol-buffer walker reads: bytes in memory, or a file
// behind an 8,192-byte read buffer. Positions are absolute offsets from the source's start.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "zorva/faces/onnx/error.h"

namespace zorva::faces::onnx {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The total length, measured by seeking to the end; the position is then undefined.
    virtual std::expected<std::uint64_t, ProbeError> measure() = 0;
    virtual std::expected<void, ProbeError> seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const noexcept = 0;
    // The next byte, or -1 at the end of the data.
    virtual std::expected<int, ProbeError> byte() = 0;
    // Fills `out` as far as the data goes: the count read, short only at the end.
    virtual std::expected<std::size_t, ProbeError> read(std::span<std::uint8_t> out) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::expected<std::uint64_t, ProbeError> measure() override;
    std::expected<void, ProbeError> seek(std::uint64_t position) override;
    std::uint64_t position() const noexcept override { return at_; }
    std::expected<int, ProbeError> byte() override;
    std::expected<std::size_t, ProbeError> read(std::span<std::uint8_t> out) override;

    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

class FileSource final : public ByteSource {
public:
    static constexpr std::size_t BUFFER = 8192;

    // Opens the file for reading; a failure is Io.
    static std::expected<std::unique_ptr<FileSource>, ProbeError> open(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::expected<std::uint64_t, ProbeError> measure() override;
    // Drops whatever the buffer held, unless the position lies within it.
    std::expected<void, ProbeError> seek(std::uint64_t position) override;
    std::uint64_t position() const noexcept override { return base_ + at_; }
    std::expected<int, ProbeError> byte() override;
    std::expected<std::size_t, ProbeError> read(std::span<std::uint8_t> out) override;

    // Bytes the system has handed over so far.
    std::uint64_t bytes_read() const noexcept { return bytes_read_; }

private:
    explicit FileSource(int fd);
    std::expected<std::size_t, ProbeError> fill();

    int fd_ = -1;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t base_ = 0;  // file offset of buffer_[0]
    std::size_t at_ = 0;
    std::size_t length_ = 0;
    std::uint64_t bytes_read_ = 0;
};

}  // namespace zorva::faces::onnx
