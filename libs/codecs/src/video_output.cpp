/*
 * Byte sinks for the video writers, one over a C stdio file and one over a vector. Each writes at
 * its current position and moves it on, so a writer can seek back, overwrite a field and return to
 * the end. Operations on a closed file give an error, except close itself, which may be repeated.
 */
#include "zorva/codecs/video/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "zorva/codecs/video/boxes.h"

namespace zorva::codecs::video {

namespace {

Error errno_error(const char* what) { return io(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

std::expected<std::unique_ptr<FileOutput>, Error> FileOutput::create(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::unexpected(errno_error("cannot create the video file"));
    return std::unique_ptr<FileOutput>(new FileOutput(f));
}

FileOutput::FileOutput(std::FILE* file) : file_(file), buffer_(8192) {
    // Must come before any other use of the stream. The stream works in buffer_ until it is
    // closed, so the buffer has to outlive it.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

FileOutput::~FileOutput() {
    // A failure here goes unreported; call close first to learn of it.
    if (file_) std::fclose(file_);
}

std::expected<void, Error> FileOutput::write(std::span<const std::uint8_t> bytes) {
    if (!file_) return std::unexpected(io("the video file is closed"));
    // An empty span may have a null pointer, so fwrite is skipped for it.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        return std::unexpected(errno_error("cannot write the video file"));
    }
    position_ += bytes.size();
    return {};
}

std::expected<void, Error> FileOutput::seek(std::uint64_t position) {
    if (!file_) return std::unexpected(io("the video file is closed"));
    if (position > static_cast<std::uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
        return std::unexpected(errno_error("cannot seek in the video file"));
    }
    position_ = position;
    return {};
}

std::expected<void, Error> FileOutput::flush() {
    if (!file_) return std::unexpected(io("the video file is closed"));
    // Earlier writes may have reached only the buffer, so an error such as a full disk can first
    // show here.
    if (std::fflush(file_) != 0) return std::unexpected(errno_error("cannot write the video file"));
    return {};
}

std::expected<void, Error> FileOutput::close() {
    if (!file_) return {};
    const int failed = std::fclose(file_);
    // Cleared even when fclose fails: the stream is gone either way, and closing it again would be
    // undefined.
    file_ = nullptr;
    if (failed != 0) return std::unexpected(errno_error("cannot write the video file"));
    return {};
}

std::expected<void, Error> MemoryOutput::write(std::span<const std::uint8_t> bytes) {
    if (position_ > bytes_.size()) bytes_.resize(static_cast<std::size_t>(position_));
    const auto at = static_cast<std::size_t>(position_);
    // Overwrites what is there and appends the rest: with 10 bytes held and position 8, writing 5
    // replaces 2, adds 3 and leaves 13.
    const std::size_t overlap = std::min(bytes.size(), bytes_.size() - at);
    std::copy_n(bytes.begin(), overlap, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    bytes_.insert(bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overlap), bytes.end());
    position_ += bytes.size();
    return {};
}

std::expected<void, Error> MemoryOutput::seek(std::uint64_t position) {
    // The end itself is allowed, so that writing can resume there after a patch.
    if (position > bytes_.size()) return std::unexpected(io("seek past the end"));
    position_ = position;
    return {};
}

}  // namespace zorva::codecs::video
