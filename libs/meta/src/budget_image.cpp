/*
 * Owns one sparse mapping per non-empty image, from `create` through moves to the destructor.
 */
#include "budget_image.h"

#include <cstring>
#include <utility>

#include "zorva/base/large_pages.h"

namespace zorva::meta::detail {

std::optional<BudgetImage> BudgetImage::create(std::uint64_t length) {
    // Zero length yields a valid empty image without mapping anything, distinct from the failures
    // below.
    if (length == 0) return BudgetImage(nullptr, 0, 0);
    if (length > SIZE_MAX) return std::nullopt;
    void* p = base::map_sparse(static_cast<std::size_t>(length));
    if (!p) return std::nullopt;
    return BudgetImage(static_cast<std::uint8_t*>(p), length, length);
}

// Empties the source, so its destructor passes null and zero and the mapping is released once.
BudgetImage::BudgetImage(BudgetImage&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), length_(std::exchange(o.length_, 0)),
      mapped_(std::exchange(o.mapped_, 0)) {}

BudgetImage::~BudgetImage() { base::unmap_sparse(data_, static_cast<std::size_t>(mapped_)); }

void BudgetImage::write(std::uint64_t offset, std::span<const std::uint8_t> from) {
    if (!from.empty()) std::memcpy(data_ + offset, from.data(), from.size());
}

}  // namespace zorva::meta::detail
