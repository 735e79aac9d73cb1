#pragma once
// A file's bytes held for reading where they stand, with room after them that a parser may
// read past the end: a buffer of their own, or the file mapped into memory, whose pages
// come from the disk as they are first read (a large file is then read while it is parsed,
// and never copied).

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::catalog::store {

class HeldBytes {
public:
    HeldBytes() = default;
    // Holds `bytes`, with `padding` zero bytes after them.
    HeldBytes(std::string bytes, std::size_t padding);
    // Holds a private read-only mapping of `area_size` bytes at `area`, whose first `size`
    // bytes are the file's and the rest zeros.
    static HeldBytes mapped(void* area, std::size_t area_size, std::size_t size);

    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    ~HeldBytes();

    // The file's bytes; the padding follows them.
    std::string_view text() const { return text_; }
    bool is_mapped() const { return area_ != nullptr; }
    // Lets the bytes go now; a large buffer's pages are handed back on the worker pool.
    void release();

private:
    std::string owned_;
    void* area_ = nullptr;
    std::size_t area_size_ = 0;
    std::string_view text_;
};

}  // namespace zorva::catalog::store
