#pragma once
// A file's bytes held for reading where they stand, in a buffer of their own with room after
// them that a parser may read past the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::catalog::store {

class HeldBytes {
public:
    HeldBytes() = default;
    // Holds `bytes`, with `padding` zero bytes after them.
    HeldBytes(std::string bytes, std::size_t padding);

    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    ~HeldBytes();

    // The file's bytes; the padding follows them.
    std::string_view text() const { return text_; }
    // Lets the bytes go now; a large buffer's pages are handed back on the worker pool.
    void release();

private:
    std::string owned_;
    std::string_view text_;
};

}  // namespace zorva::catalog::store
