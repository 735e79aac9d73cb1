/*
 * Makes widget ids by hashing a parent id, a kind byte and a salt with SipHash, so the same path
 * of salts gives the same id in each frame. of() starts from parent 0, with() from an existing id.
 */
#include "zorva/ui/kit/id.h"

#include <array>
#include <cstring>
#include <span>

#include "zorva/base/siphash.h"

namespace zorva::ui::kit {
namespace {

std::uint64_t hash(std::uint64_t parent, std::uint8_t kind, std::span<const std::uint8_t> salt) {
    base::SipHasher<1, 3, 64> h(base::ZORVA_SIP_KEY);
    std::array<std::uint8_t, 9> head;
    std::memcpy(head.data(), &parent, 8);
    // The kind keeps a number and an eight-byte string with the same bytes apart.
    head[8] = kind;
    h.write(head);
    h.write(salt);
    const std::uint64_t v = h.finish()[0];
    return v == 0 ? 1 : v;  // 0 is no id
}

std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

Id Id::of(std::string_view salt) { return Id(hash(0, 's', bytes(salt))); }
Id Id::of(std::uint64_t salt) { return Id(hash(0, 'n', {reinterpret_cast<const std::uint8_t*>(&salt), 8})); }
Id Id::with(std::string_view salt) const { return Id(hash(value_, 's', bytes(salt))); }
Id Id::with(std::uint64_t salt) const { return Id(hash(value_, 'n', {reinterpret_cast<const std::uint8_t*>(&salt), 8})); }

}  // namespace zorva::ui::kit
