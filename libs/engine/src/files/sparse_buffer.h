#pragma once
// A zero-filled buffer as long as a file, in an anonymous mapping: only the pages read into
// cost memory. Parts of a file are read into it where they lie, so that readers of whole files
// (a TIFF's structure, an embedded preview) follow its offsets without the file read whole.

#include <sys/mman.h>

#include <cstdint>
#include <span>

namespace zorva::engine::files::detail {

class SparseBuffer {
public:
    explicit SparseBuffer(std::uint64_t length) : length_(length) {
        if (length == 0) return;
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) data_ = static_cast<std::uint8_t*>(p);
    }
    ~SparseBuffer() {
        if (data_) ::munmap(data_, length_);
    }
    SparseBuffer(const SparseBuffer&) = delete;
    SparseBuffer& operator=(const SparseBuffer&) = delete;
    bool ok() const { return length_ == 0 || data_; }
    std::uint8_t* data() { return data_; }
    std::span<const std::uint8_t> bytes() const { return {data_, static_cast<std::size_t>(length_)}; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint64_t length_;
};

}  // namespace zorva::engine::files::detail
