#include "budget_image.h"

#include <cstring>
#include <utility>
#include <sys/mman.h>

namespace zorva::meta::detail {

std::optional<BudgetImage> BudgetImage::create(std::uint64_t length) {
    if (length == 0) return BudgetImage(nullptr, 0, 0);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_NORESERVE
    flags |= MAP_NORESERVE;
#endif
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) return std::nullopt;
    return BudgetImage(static_cast<std::uint8_t*>(p), length, length);
}

BudgetImage::BudgetImage(BudgetImage&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), length_(std::exchange(o.length_, 0)),
      mapped_(std::exchange(o.mapped_, 0)) {}

BudgetImage::~BudgetImage() {
    if (data_) munmap(data_, mapped_);
}

void BudgetImage::write(std::uint64_t offset, std::span<const std::uint8_t> from) {
    if (!from.empty()) std::memcpy(data_ + offset, from.data(), from.size());
}

}  // namespace zorva::meta::detail
