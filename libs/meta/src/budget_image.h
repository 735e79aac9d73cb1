#pragma once
// A file-sized image of zeros whose pages are committed only when written: an anonymous
// private mapping. Unwritten pages read as zeros and cost no memory.

#include <cstdint>
#include <optional>
#include <span>

namespace zorva::meta::detail {

class BudgetImage {
public:
    // None when the address space cannot be had.
    static std::optional<BudgetImage> create(std::uint64_t length);
    BudgetImage(BudgetImage&& o) noexcept;
    BudgetImage& operator=(BudgetImage&&) = delete;
    BudgetImage(const BudgetImage&) = delete;
    ~BudgetImage();

    std::span<const std::uint8_t> bytes() const { return {data_, length_}; }
    // Copies `from` to `offset`; the caller keeps it inside the image.
    void write(std::uint64_t offset, std::span<const std::uint8_t> from);

private:
    BudgetImage(std::uint8_t* data, std::uint64_t length, std::uint64_t mapped)
        : data_(data), length_(length), mapped_(mapped) {}

    std::uint8_t* data_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t mapped_ = 0;
};

}  // namespace zorva::meta::detail
