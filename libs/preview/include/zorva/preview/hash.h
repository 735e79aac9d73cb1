// The content hash that keys every cache: Hash128 (its text form names files on disk) and a
// streaming hasher through which callers compose keys field by field.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zorva/base/siphash.h"

namespace zorva::preview::hash {

using base::Hash128;

// SipHash-1-3 with 128-bit output under the program's fixed key. Feeding is purely sequential:
// update("ab") then update("c") equals update("abc"); str() puts the length in front of each text.
class Hasher128 {
public:
    Hasher128() noexcept : state_(base::ZORVA_SIP_KEY) {}

    // The text's length in bytes as a little-endian u64, then its UTF-8 bytes.
    Hasher128& str(std::string_view text) noexcept {
        state_.write_u64(text.size());
        state_.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return *this;
    }
    // The value as 8 little-endian bytes.
    Hasher128& u64(std::uint64_t value) noexcept {
        state_.write_u64(value);
        return *this;
    }
    // The bytes as they are, with no length.
    Hasher128& update(std::span<const std::uint8_t> bytes) noexcept {
        state_.write(bytes);
        return *this;
    }

    Hash128 finish() const noexcept { return Hash128{state_.finish()}; }

private:
    base::Hash128Hasher state_;
};

using base::hash_bytes;

}  // namespace zorva::preview::hash

namespace zorva::preview {
using hash::Hash128;
}
