#pragma once
// What an operation changed about one photo. Views that depend on some aspects test
// the changes since they were built against those bits plus PRESENCE, which every
// whole-photo change (added, removed, deleted, restored, made local, re-read) carries.

#include <cstdint>

namespace zorva::catalog {

struct Aspects {
    std::uint16_t bits = 0;

    static constexpr std::uint16_t RATING = 0x0001;
    static constexpr std::uint16_t FLAG = 0x0002;
    static constexpr std::uint16_t LABEL = 0x0004;
    static constexpr std::uint16_t DEVELOP = 0x0008;
    static constexpr std::uint16_t META = 0x0010;
    static constexpr std::uint16_t CAPTURED = 0x0020;
    static constexpr std::uint16_t FILE = 0x0040;
    static constexpr std::uint16_t ANALYSIS = 0x0080;
    static constexpr std::uint16_t PRESENCE = 0x0100;
    static constexpr std::uint16_t ALL = 0xFFFF;

    constexpr bool empty() const { return bits == 0; }
    constexpr bool any(std::uint16_t mask) const { return (bits & mask) != 0; }
    constexpr Aspects& operator|=(Aspects o) {
        bits = static_cast<std::uint16_t>(bits | o.bits);
        return *this;
    }
    friend constexpr Aspects operator|(Aspects a, Aspects b) { return a |= b; }
    friend constexpr bool operator==(Aspects, Aspects) = default;
};

}  // namespace zorva::catalog
