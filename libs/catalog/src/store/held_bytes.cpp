/*
 * Holds a file's bytes in an owned string with zero padding behind them, while text_ shows only
 * the bytes before the padding. The view must point into this object's own string, so construction
 * and both moves set it again. The base Store's read_in_place and read_stream are built here on
 * read(), passing on its errors and its empty result.
 */
#include "zorva/catalog/store/held_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "store/file_io.h"
#include "zorva/catalog/store/store.h"

namespace zorva::catalog::store {

HeldBytes::HeldBytes(std::string bytes, std::size_t padding) : owned_(std::move(bytes)) {
    const std::size_t size = owned_.size();
    // Growing fills the padding with zeros and may move the buffer, so the view is taken
    // afterwards: 5 bytes with padding 64 make a string of 69 and a view of 5.
    owned_.resize(size + padding);
    text_ = std::string_view(owned_.data(), size);
}

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : owned_(std::move(other.owned_)), text_(std::exchange(other.text_, {})) {
    // A short string's bytes live inside the object: the view follows them.
    text_ = std::string_view(owned_.data(), text_.size());
}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        release();
        // Taken before the move, since the moved string's own size would include the padding.
        const std::size_t size = other.text_.size();
        owned_ = std::move(other.owned_);
        text_ = std::string_view(owned_.data(), size);
        other.text_ = {};
    }
    return *this;
}

HeldBytes::~HeldBytes() { release(); }

void HeldBytes::release() {
    if (owned_.capacity() > 0) file_io::release(owned_);
    text_ = {};
}

IoResult<std::optional<HeldBytes>> Store::read_in_place(std::string_view name, std::size_t padding) {
    auto bytes = read(name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!bytes->has_value()) return std::optional<HeldBytes>{};
    return std::optional<HeldBytes>(HeldBytes(std::move(**bytes), padding));
}

namespace {

class HeldStream final : public InStream {
public:
    explicit HeldStream(std::string bytes) : bytes_(std::move(bytes)) {}
    IoResult<std::size_t> read(char* into, std::size_t size) override {
        // at_ never passes the end, so the subtraction cannot wrap. Ten bytes read four at a time
        // give 4, 4, 2 and then 0, which marks the end.
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

}  // namespace

IoResult<std::optional<std::unique_ptr<InStream>>> Store::read_stream(std::string_view name) {
    auto bytes = read(name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!bytes->has_value()) return std::optional<std::unique_ptr<InStream>>{};
    return std::optional<std::unique_ptr<InStream>>(std::make_unique<HeldStream>(std::move(**bytes)));
}

}  // namespace zorva::catalog::store
