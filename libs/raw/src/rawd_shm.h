// Descriptors and shared mappings of the helper's memory files, on both sides of the socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zorva::raw::rawd {

// A descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The length of a memory file; -1 when it cannot be read.
std::int64_t length(int fd);
// Grows a memory file to at least `size` bytes.
bool grow(int fd, std::size_t size);

// A shared mapping of a whole memory file, made again only when the file has grown past it.
class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { reset(); }

    // Maps the file so that at least `size` bytes are covered; false when the file is shorter
    // or it cannot be mapped.
    bool cover(int fd, std::size_t size, bool writable);
    void reset();
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool writable_ = false;
};

}  // namespace zorva::raw::rawd
