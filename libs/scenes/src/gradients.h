#pragma once
// The lattice gradients of the noise, remembered by their cell's 24-bit hash. A gradient is
// a pure function of that hash, and neighbouring samples meet the same cells again and
// again, so a painter keeps one memo per run of rows instead of one sine and cosine per
// corner. A memo belongs to one thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zorva::scenes {

// The cell hash's state after its multiplication (cell_mix), inline for the noise's corners.
inline std::uint32_t mix_of(std::uint32_t seed, std::int32_t i, std::int32_t j) noexcept {
    std::uint32_t h = (static_cast<std::uint32_t>(i) * 0x8DA6B343u) ^ (static_cast<std::uint32_t>(j) * 0xD8163841u) ^
                      (seed * 0xCB1AB31Fu);
    h ^= h >> 13;
    return h * 0x5BD1E995u;
}

// The cell hash's 24 bits, before their scaling into [0, 1).
inline std::uint32_t cell_bits(std::uint32_t mix) noexcept { return (mix & 0xFFFFFFu) ^ (mix >> 15); }

struct Gradient {
    float c, s;
};

inline Gradient gradient_of(std::uint32_t bits) noexcept {
    const float angle = 6.2831855f * (static_cast<float>(bits) / 16777216.0f);
    return {std::cos(angle), std::sin(angle)};
}

class Gradients {
public:
    Gradients() : slots_(std::make_unique_for_overwrite<Slot[]>(SLOTS)) {
        // All bits set: no 24-bit hash matches an empty slot.
        std::memset(slots_.get(), 0xFF, SLOTS * sizeof(Slot));
    }

    Gradient at(std::uint32_t bits) noexcept {
        Slot& slot = slots_[bits & (SLOTS - 1)];
        if (slot.bits != bits) {
            slot.bits = bits;
            slot.g = gradient_of(bits);
        }
        return slot.g;
    }

private:
    static constexpr std::uint32_t SLOTS = 1u << 15;
    struct Slot {
        std::uint32_t bits;
        Gradient g;
    };
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace zorva::scenes
