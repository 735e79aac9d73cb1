#include "zorva/catalog/store/held_bytes.h"

#include <sys/mman.h>

#include <utility>

#include "store/file_io.h"
#include "zorva/catalog/store/store.h"

namespace zorva::catalog::store {

HeldBytes::HeldBytes(std::string bytes, std::size_t padding) : owned_(std::move(bytes)) {
    const std::size_t size = owned_.size();
    owned_.resize(size + padding);
    text_ = std::string_view(owned_.data(), size);
}

HeldBytes HeldBytes::mapped(void* area, std::size_t area_size, std::size_t size) {
    HeldBytes out;
    out.area_ = area;
    out.area_size_ = area_size;
    out.text_ = std::string_view(static_cast<const char*>(area), size);
    return out;
}

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : owned_(std::move(other.owned_)), area_(std::exchange(other.area_, nullptr)),
      area_size_(std::exchange(other.area_size_, 0)), text_(std::exchange(other.text_, {})) {
    // A short string's bytes live inside the object: the view follows them.
    if (!area_) text_ = std::string_view(owned_.data(), text_.size());
}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        release();
        const std::size_t size = other.text_.size();
        owned_ = std::move(other.owned_);
        area_ = std::exchange(other.area_, nullptr);
        area_size_ = std::exchange(other.area_size_, 0);
        text_ = area_ ? std::exchange(other.text_, {}) : std::string_view(owned_.data(), size);
        other.text_ = {};
    }
    return *this;
}

HeldBytes::~HeldBytes() { release(); }

void HeldBytes::release() {
    if (area_) {
        file_io::drop_pages(area_, area_size_);
        ::munmap(area_, area_size_);
    }
    area_ = nullptr;
    area_size_ = 0;
    if (owned_.capacity() > 0) file_io::release(owned_);
    text_ = {};
}

IoResult<std::optional<HeldBytes>> Store::read_in_place(std::string_view name, std::size_t padding) {
    auto bytes = read(name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!bytes->has_value()) return std::optional<HeldBytes>{};
    return std::optional<HeldBytes>(HeldBytes(std::move(**bytes), padding));
}

}  // namespace zorva::catalog::store
